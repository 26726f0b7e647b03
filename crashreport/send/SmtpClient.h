#pragma once

#include "crashreport/send/DnsMx.h"
#include "crashreport/send/NetSocket.h"

#include <cstdint>
#include <string>
#include <vector>

class ProgressAlert;

// One file of a send: where it is, the name it is sent as and its upload form field.
struct TSendFile {
    std::string path;
    std::string sendAsName;
    std::string fieldName;
};

// One mail. An empty server sends as the program's own mail server, straight to the mail
// exchanger of the (single) recipient's domain.
struct TSmtpRequest {
    std::string sender;
    std::string recipients;
    std::string server;
    std::uint16_t port = 25;
    std::string account;
    std::string password;
    std::string subject;
    std::string body;
    std::vector<TSendFile> files;
    ProgressAlert* progress = nullptr;
    TNetTimeouts timeouts;
    TDnsConfig dns;
    std::string computerName; // empty: this computer's
};

// Reads one reply, all lines of it, within the time-out; true when it carries the code.
bool ReadSmtpReply(int socket, const char* code, std::int64_t deadlineMs,
                   std::string* reply = nullptr);
// True when one line of an EHLO reply announces AUTH with the LOGIN mechanism, in any of the
// forms "AUTH LOGIN", "AUTH PLAIN LOGIN" or "AUTH=LOGIN".
bool AnnouncesAuthLogin(const std::string& ehloReply);
// True once the server took the mail's data (its QUIT is then sent but not needed); a mail
// without subject and body, true when its RSET and QUIT were accepted.
bool SendSmtpMail(const TSmtpRequest& request);
