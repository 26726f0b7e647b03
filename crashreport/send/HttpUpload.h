#pragma once

#include "crashreport/send/NetSocket.h"
#include "crashreport/send/SmtpClient.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class ProgressAlert;

// One upload of a report as a multipart form.
struct THttpRequest {
    std::string server; // [scheme://]host[:port]/path
    std::uint16_t port = 80;
    std::string account;
    std::string password;
    std::string sender;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<TSendFile> files;
    ProgressAlert* progress = nullptr;
    TNetTimeouts timeouts;
    // With the system proxy, unless the no_proxy environment exempts the host; else proxy
    // ("host:port", empty for none).
    bool systemProxy = true;
    std::string proxy;
    // Opens the page a redirect names; the desktop's handler unless a test puts its own.
    std::function<bool(const std::string&)> openPage;
};

// The system's proxy setting (the http_proxy environment), empty when none.
std::string GetInternetProxy();
// The HTTP entry of a proxy text: the "http=" item of a per-protocol list, without a scheme.
std::string GetHttpProxy(const std::string& text);
// The form's field text: per field CRLF, "--" boundary, its disposition, an empty line, the
// value.
std::string FormFieldText(const std::vector<std::pair<std::string, std::string>>& fields);
bool HttpUpload(const THttpRequest& request);
