#pragma once

#include "crashreport/send/DnsMx.h"
#include "crashreport/send/NetSocket.h"
#include "crashreport/send/SmtpClient.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class ProgressAlert;
class TIQESettings;

// The progress texts of a send.
struct TSendTexts {
    std::string mxLook;
    std::string connect;
    std::string auth;
    std::string sendMail;
    std::string fields;
    std::string sendAttachment;
    std::string final;
};
TSendTexts SendTextsOf(const TIQESettings& settings);

enum class TNetworkChannel { Http, Smtp };

// What the send driver hands the network sender: the report's mail values, its form fields and
// the prepared files. Smtp with an empty server mails each recipient's exchanger itself.
struct TNetworkSend {
    TNetworkChannel channel = TNetworkChannel::Smtp;
    std::string server;
    std::uint16_t port = 25;
    std::string account;
    std::string password;
    std::string sender;
    std::string recipients;
    std::string subject;
    std::string body;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<TSendFile> files;
    ProgressAlert* progress = nullptr;
    TSendTexts texts;
    TNetTimeouts timeouts;
    TDnsConfig dns = SystemDnsConfig();
    // Opens the page an upload server redirects to (HTTP); the desktop's handler when empty.
    std::function<bool(const std::string&)> openPage;
};

bool SendViaNetwork(const TNetworkSend& send);
