/*
 * Sends form fields and files to a web server as one multipart/form-data POST over a TCP socket,
 * then reads the reply. HttpUpload finds where to connect: directly, through a given proxy, or
 * through the environment's proxy. It measures the body first so that Content-Length is exact. It
 * then sends the header, the fields, each file in pieces and the closing boundary, moving the
 * progress alert to its next area between stages. The reply's status decides success, and a 302 to
 * a web address is handed to openPage or the desktop's opener.
 */
#include "crashreport/send/HttpUpload.h"

#include "crashreport/send/DesktopOpen.h"
#include "crashreport/send/MailText.h"
#include "crashreport/system/ReporterText.h"
#include "crashreport/toolkit/files/QelCrypt.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Files go out in pieces of this size, each followed by a progress update.
constexpr std::size_t filePiece = 1024;
// The reply's head is read up to this many bytes.
constexpr std::size_t maxReply = 5120;

struct Target {
    std::string host;      // what the Host line names
    std::string connectTo; // name or address to connect to
    std::uint16_t port = 0;
    std::string path;
    // The path alone for a direct connection, the whole http address through a proxy.
    std::string requestTarget;
};

// A readable file with its part head and the size sent for it; file points into request.files,
// which must outlive the list.
struct FilePart {
    const TSendFile* file;
    std::string head;
    std::uint64_t size;
};

void nextArea(const THttpRequest& request) {
    if (request.progress) {
        request.progress->nextArea();
    }
}

// The lower-case variable wins unless it is unset or empty; then the upper-case one is used, and
// neither gives empty text.
std::string environmentValue(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (!value || !*value) {
        value = std::getenv(upper);
    }
    return value ? value : "";
}

// Splits "name:number"; false when there is no port.
bool splitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    // The last colon splits, so "host:8080" gives host and 8080. Text without a colon, with
    // nothing after the last colon, or with a non-digit there gives false with host set to the
    // whole text; a number of 0 or above 65535 also gives false.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789", colon + 1) != std::string::npos) {
        host = text;
        return false;
    }
    const unsigned long number = std::strtoul(text.c_str() + colon + 1, nullptr, 10);
    host = text.substr(0, colon);
    port = std::uint16_t(number);
    return number > 0 && number < 65536;
}

bool exemptFromProxy(const std::string& host) {
    const std::string list = environmentValue("no_proxy", "NO_PROXY");
    for (const std::string& entry : SplitAddresses(list)) {
        const std::string domain = entry.front() == '.' ? entry.substr(1) : entry;
        if (entry == "*" || SameTextFolded(host, domain) ||
            (host.size() > domain.size() &&
             SameTextFolded(RightChars(host, int(domain.size() + 1)), "." + domain))) {
            return true;
        }
    }
    return false;
}

bool resolveTarget(const THttpRequest& request, Target& target) {
    std::string server = request.server;
    const auto scheme = server.find("://");
    if (scheme != std::string::npos) {
        server.erase(0, scheme + 3);
    }
    const auto slash = server.find('/');
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    const std::string hostPart = server.substr(0, slash);
    target.path = server.substr(slash);
    std::string hostName;
    std::uint16_t ownPort = request.port;
    const bool hasOwnPort = splitHostPort(hostPart, hostName, ownPort);
    // The Host line keeps a written port, else adds the request's port, e.g. "example.org:80".
    target.host = hasOwnPort ? hostPart : hostPart + ":" + std::to_string(request.port);
    std::string proxy = request.proxy;
    if (request.systemProxy) {
        // With systemProxy, the environment's proxy replaces request.proxy unless no_proxy exempts
        // the host.
        proxy = exemptFromProxy(hostName) ? "" : GetHttpProxy(GetInternetProxy());
    }
    target.requestTarget = target.path;
    target.port = request.port;
    if (proxy.empty()) {
        target.connectTo = hostName;
        // A port in the server text is used only for a direct connection; through a proxy the
        // connection goes to the proxy's own port, or to request.port when the proxy text names
        // none.
        target.port = ownPort;
        return true;
    }
    // A forward proxy needs the whole address of the page.
    target.requestTarget = "http://" + target.host + target.path;
    splitHostPort(proxy, target.connectTo, target.port);
    return !target.connectTo.empty();
}

std::vector<FilePart> existingFiles(const std::vector<TSendFile>& files) {
    std::vector<FilePart> parts;
    for (const TSendFile& file : files) {
        // Unreadable files are left out of the body; each size is measured here once, and sendFile
        // sends exactly that many bytes.
        if (IsReadableFile(file.path)) {
            parts.push_back({&file,
                             std::string("\r\n--") + mailBoundary +
                                 "\r\nContent-Disposition: form-data; name=\"" + file.fieldName +
                                 "\"; filename=\"" + file.sendAsName +
                                 "\"\r\nContent-Type: application/octet-stream\r\n\r\n",
                             FileSizeOf(file.path)});
        }
    }
    return parts;
}

std::string requestHeader(const THttpRequest& request, const Target& target,
                          std::uint64_t contentLength) {
    // The header lines each end in CR LF; the blank line that closes the block is the leading CR
    // LF of the body's first part, which HttpUpload leaves out of the length.
    std::string header = "POST " + target.requestTarget + " HTTP/1.1\r\nHost: " + target.host +
                         "\r\nConnection: close\r\nPragma: no-cache\r\nUser-Agent: "
                         "qelExcept/3.0\r\nContent-Type: multipart/form-data; boundary=" +
                         mailBoundary + "\r\nContent-Length: " + std::to_string(contentLength) +
                         "\r\n";
    if (!request.sender.empty()) {
        header += "From: " + AngleAddress(request.sender, false) + "\r\n";
    }
    if (!request.account.empty() || !request.password.empty()) {
        // Basic authorization is account:password in Base64, sent when either one is set.
        header += "Authorization: Basic " + Base64Encode(request.account + ":" + request.password) +
                  "\r\n";
    }
    return header;
}

// Sends exactly the size measured before, so the announced length stays true.
bool sendFile(const THttpRequest& request, TNetSocket& socket, const FilePart& part) {
    nextArea(request);
    std::ifstream input(part.file->path, std::ios::binary);
    if (!input || !SendText(socket, part.head, request.timeouts.sendMs)) {
        return false;
    }
    char piece[filePiece];
    std::uint64_t done = 0;
    // A file that shrank since it was measured fails the read and so the upload; one that grew is
    // cut at the measured size.
    while (done < part.size) {
        const auto wanted = std::size_t(std::min<std::uint64_t>(filePiece, part.size - done));
        if (!input.read(piece, std::streamsize(wanted)) ||
            !SendText(socket, std::string_view(piece, wanted), request.timeouts.sendMs)) {
            return false;
        }
        done += wanted;
        if (request.progress) {
            // The position runs from 0 to 1000 within the file's area; e.g. 512 of 2048 bytes
            // gives 250. The loop never runs for an empty file, so the size is never zero here.
            request.progress->setPosition(int(done * 1000 / part.size));
        }
    }
    return true;
}

std::string secondWord(const std::string& text) {
    const auto start = text.find(' ');
    if (start == std::string::npos) {
        return {};
    }
    const auto end = text.find_first_of(" \r\n", start + 1);
    // The code of a status line, e.g. "HTTP/1.1 302 Found" gives "302".
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::string headerValue(const std::string& reply, const std::string& name) {
    const auto headerEnd = reply.find("\r\n\r\n");
    std::size_t at = reply.find("\r\n");
    // Each line after the status line, up to the blank line, is checked for "name:" at its start,
    // and the rest of the line is trimmed.
    while (at != std::string::npos && at < headerEnd) {
        const auto end = reply.find("\r\n", at + 2);
        const std::string line = reply.substr(at + 2, end - at - 2);
        if (StartsWithText(name + ":", line)) {
            return TrimmedText(line.substr(name.size() + 1));
        }
        at = end;
    }
    return {};
}

bool isWebAddress(const std::string& url) {
    // Only an http or https address without blanks, quotes or line breaks is passed on to be
    // opened.
    return (StartsWithText("http://", url) || StartsWithText("https://", url)) &&
           url.find_first_of(" \t\r\n\"'") == std::string::npos;
}

bool openHttpReplyPage(const THttpRequest& request, const std::string& reply) {
    const std::string status = secondWord(reply);
    // Any status other than 200 or 302 fails the upload.
    if (status != "302") {
        return status == "200";
    }
    const std::string location = headerValue(reply, "Location");
    if (!isWebAddress(location)) {
        std::string shown = location;
        for (char& c : shown) {
            // Control characters are shown as '?', so the server's text cannot start lines or
            // terminal sequences of its own on stderr.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                c = '?';
            }
        }
        std::fprintf(stderr, "qelExcept: the upload server's page \"%s\" is not opened.\n",
                     shown.c_str());
        // The upload itself still counts as done.
        return true;
    }
    if (request.openPage) {
        request.openPage(location);
    } else {
        // The page is a courtesy: the upload does not wait for the browser.
        OpenWithDesktop(location, std::chrono::milliseconds(0));
    }
    return true;
}

// Reads until a whole header block is there (or the peer stops); false when nothing came.
bool readReplyHead(int socket, std::string& reply, std::int64_t deadline) {
    // Reading stops at a blank line, at maxReply bytes, or when ReceiveSome gets nothing more
    // before the deadline.
    while (reply.find("\r\n\r\n") == std::string::npos && reply.size() < maxReply &&
           ReceiveSome(socket, reply, maxReply, deadline)) {
    }
    return !reply.empty();
}

bool readHttpReply(const THttpRequest& request, int socket) {
    std::string reply;
    const std::int64_t deadline = NetClockMs() + request.timeouts.replyMs;
    // Interim heads sent without pause do not hold the upload past its reply limit: every read
    // stops at the deadline, and what came before it is finite.
    while (readReplyHead(socket, reply, deadline)) {
        // An interim 100 head is dropped with its blank line, and the next head is read after what
        // remains.
        if (secondWord(reply) != "100") {
            return openHttpReplyPage(request, reply);
        }
        const auto end = reply.find("\r\n\r\n");
        reply.erase(0, end == std::string::npos ? std::string::npos : end + 4);
    }
    return false;
}

} // namespace

std::string GetInternetProxy() {
    return environmentValue("http_proxy", "HTTP_PROXY");
}

std::string GetHttpProxy(const std::string& text) {
    std::string proxy = text;
    const auto entry = proxy.find("http=");
    if (entry != std::string::npos) {
        proxy = proxy.substr(entry + 5);
        proxy = proxy.substr(0, proxy.find(' '));
    }
    const auto scheme = proxy.find("://");
    if (scheme != std::string::npos) {
        proxy.erase(0, scheme + 3);
    }
    return proxy.substr(0, proxy.find('/'));
}

std::string FormFieldText(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string text;
    for (const auto& [name, value] : fields) {
        // Each field is its own part, led by CR LF and the boundary line; HttpUpload adds the
        // closing boundary.
        text += std::string("\r\n--") + mailBoundary +
                "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
    }
    return text;
}

bool HttpUpload(const THttpRequest& request) {
    Target target;
    // A line break in the sender would add header lines of its own.
    if (request.sender.find_first_of("\r\n") != std::string::npos ||
        !resolveTarget(request, target)) {
        return false;
    }
    const std::string fieldText = FormFieldText(request.fields);
    const std::vector<FilePart> files = existingFiles(request.files);
    const std::string closing = std::string("\r\n--") + mailBoundary + "--\r\n";
    // The length is summed from the same texts and measured sizes that are later sent, so
    // Content-Length matches the body.
    std::uint64_t length = fieldText.size() + closing.size();
    for (const FilePart& part : files) {
        length += part.head.size() + part.size;
    }
    // The first line break after the header lines ends the header block.
    length -= 2;

    TNetSocket socket;
    // The connection, the header and every body stage each end the upload at their first failure.
    if (!ConnectTcp(target.connectTo, target.port, request.progress, request.timeouts, socket)) {
        return false;
    }
    if (!SendText(socket, requestHeader(request, target, length), request.timeouts.sendMs)) {
        return false;
    }
    nextArea(request);
    if (!SendText(socket, fieldText, request.timeouts.sendMs)) {
        return false;
    }
    for (const FilePart& part : files) {
        if (!sendFile(request, socket, part)) {
            return false;
        }
    }
    nextArea(request);
    if (!SendText(socket, closing, request.timeouts.sendMs)) {
        return false;
    }
    nextArea(request);
    // The reply is read only after WaitUntilTaken succeeds; the upload succeeds on a 200 or on a
    // 302.
    return WaitUntilTaken(socket, request.timeouts.sendMs) && readHttpReply(request, socket.fd());
}
