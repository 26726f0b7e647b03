/*
 * Sends one mail over SMTP on a plain socket. SendSmtpMail checks the addresses, picks a server
 * (the given one or the mail exchanger of the recipient's domain), connects, waits for the 220
 * greeting and hands an SmtpSession to converse. converse walks through EHLO or HELO, an optional
 * AUTH LOGIN, MAIL FROM, RCPT TO, DATA, the headers and body, and the closing dot, moving the
 * optional progress window one area per step. When files are given, the body is multipart with
 * base64 attachments. Each command is one line sent, then a full reply read and checked against
 * its expected code by ReadSmtpReply.
 */
#include "crashreport/send/SmtpClient.h"

#include "crashreport/send/MailText.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/system/ReporterText.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"
#include "crashreport/toolkit/files/QelCrypt.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// Caps the reply text: a server that keeps sending continuation lines past this makes the read
// fail instead of growing the buffer without end.
constexpr std::size_t maxReply = 64 * 1024;
// 57 input bytes encode to exactly 76 base64 characters, the MIME line length, so each piece
// becomes one encoded line.
constexpr std::size_t base64Piece = 57;

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// The final line of a complete reply; empty while more is to come.
std::string finalReplyLine(const std::string& text) {
    // A complete line whose fourth character is '-' continues the reply, and any other complete
    // line ends it. For example, "250-SIZE\r\n250 OK\r\n" yields "250 OK"; text without a final
    // newline yields empty, so the caller reads on.
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            return {};
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() < 4 || line[3] != '-') {
            // An empty final line becomes a single space, so the caller still sees the reply as
            // complete.
            return line.empty() ? std::string(" ") : line;
        }
        start = end + 1;
    }
}

void nextArea(const TSmtpRequest& request) {
    if (request.progress) {
        request.progress->nextArea();
    }
}

void setPosition(const TSmtpRequest& request, int position) {
    if (request.progress) {
        request.progress->setPosition(position);
    }
}

// One SMTP session on a connected socket.
class SmtpSession {
public:
    // Holds references only: the request and the socket must outlive the session.
    SmtpSession(const TSmtpRequest& request, TNetSocket& socket)
        : request_(request), socket_(socket) {}

    bool command(const std::string& text, const char* code, std::string* reply = nullptr) {
        return send(text + "\r\n") && expect(code, reply);
    }
    bool send(const std::string& text) { return SendText(socket_, text, request_.timeouts.sendMs); }
    // The deadline is computed only after WaitUntilTaken succeeds, so replyMs counts from then.
    bool expect(const char* code, std::string* reply = nullptr) {
        return WaitUntilTaken(socket_, request_.timeouts.sendMs) &&
               ReadSmtpReply(socket_.fd(), code, NetClockMs() + request_.timeouts.replyMs, reply);
    }
    bool quit() { return command("QUIT", "221"); }

private:
    const TSmtpRequest& request_;
    TNetSocket& socket_;
};

bool greet(SmtpSession& session, const std::string& computer, bool& authLogin) {
    std::string reply;
    // EHLO comes first since only its reply lists extensions; a refused EHLO falls back to HELO,
    // with AUTH LOGIN taken as not offered.
    if (session.command("EHLO " + computer, "250", &reply)) {
        authLogin = AnnouncesAuthLogin(reply);
        return true;
    }
    authLogin = false;
    return session.command("HELO " + computer, "250");
}

bool authenticate(SmtpSession& session, const TSmtpRequest& request, bool authLogin) {
    // No account and no password means no login; otherwise the server must have announced AUTH
    // LOGIN, and account and password go out base64-encoded, answered by 334 until the final 235.
    if (request.account.empty() && request.password.empty()) {
        return true;
    }
    return authLogin && session.command("AUTH LOGIN", "334") &&
           session.command(Base64Encode(request.account), "334") &&
           session.command(Base64Encode(request.password), "235");
}

bool addressRecipients(SmtpSession& session, const std::vector<std::string>& recipients) {
    bool accepted = false;
    for (const std::string& recipient : recipients) {
        // The command stands before || so every recipient is addressed even after one was
        // accepted; the result is true when at least one was.
        accepted = session.command("RCPT TO:" + AngleAddress(recipient, false), "250") || accepted;
    }
    return accepted;
}

std::string displayList(const std::vector<std::string>& addresses) {
    std::string list;
    for (const std::string& address : addresses) {
        list += (list.empty() ? "" : ", ") + AngleAddress(address, true);
    }
    return list;
}

std::string headerBlock(const TSmtpRequest& request, const std::vector<std::string>& recipients) {
    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Date and Message-ID come from the same instant.
    return "To: " + ToLatin1(displayList(recipients)) +
           "\r\nFrom: " + ToLatin1(AngleAddress(request.sender, true)) +
           "\r\nSubject: " + EncodeMailSubject(request.subject) +
           "\r\nDate: " + MailDate(std::chrono::system_clock::to_time_t(now)) +
           "\r\nMessage-ID: " + MailMessageId(micros) + "\r\n";
}

bool sendMimeAttachment(SmtpSession& session, const TSmtpRequest& request, const TSendFile& file) {
    // The progress area is opened first, so a file that cannot be opened still advances the areas
    // before false is returned.
    nextArea(request);
    std::ifstream input(file.path, std::ios::binary);
    if (!input) {
        return false;
    }
    const std::string name = ToLatin1(file.sendAsName);
    if (!session.send(std::string("\r\n--") + mailBoundary +
                      "\r\nContent-Type: " + AttachmentType(file.sendAsName) + "; name=\"" + name +
                      "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: "
                      "attachment; filename=\"" +
                      name + "\"\r\n\r\n")) {
        return false;
    }
    const std::uint64_t size = FileSizeOf(file.path);
    std::uint64_t done = 0;
    char piece[base64Piece];
    // The last short piece makes read fail, but gcount still holds its bytes, so they are sent;
    // the loop ends on the read that yields nothing.
    while (input.read(piece, base64Piece) || input.gcount() > 0) {
        const auto count = std::size_t(input.gcount());
        if (!session.send(Base64EncodeBuf(piece, count) + "\r\n")) {
            return false;
        }
        done += count;
        // Progress is in thousandths of the file: 570 of 2000 bytes gives 285. An empty file
        // reports 1000, and min holds a file that grew since FileSizeOf at 1000.
        setPosition(request, size ? int(std::min<std::uint64_t>(1000, done * 1000 / size)) : 1000);
    }
    // Only a read that ran to the end of the file counts as success.
    return input.eof();
}

bool sendContent(SmtpSession& session, const TSmtpRequest& request,
                 const std::vector<std::string>& recipients) {
    if (!session.send(headerBlock(request, recipients))) {
        return false;
    }
    nextArea(request);
    const std::string body = StuffedMailBody(ToLatin1(request.body));
    if (request.files.empty()) {
        // Without files, the header block is followed by a blank line and the body.
        return session.send("\r\n" + body);
    }
    const std::string boundary = mailBoundary;
    if (!session.send("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary +
                      "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n--" +
                      boundary +
                      "\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                      body + "\r\n")) {
        return false;
    }
    for (const TSendFile& file : request.files) {
        // An unreadable file is skipped, not a failure; a readable one that fails to send aborts
        // the mail.
        if (IsReadableFile(file.path) && !sendMimeAttachment(session, request, file)) {
            return false;
        }
    }
    return session.send("--" + boundary + "--\r\n");
}

// The dialogue after the greeting; false sends QUIT. Each step first moves the progress
// window into its own area.
bool converse(SmtpSession& session, const TSmtpRequest& request,
              const std::vector<std::string>& recipients, bool& sent) {
    nextArea(request);
    const std::string computer =
        request.computerName.empty() ? GetComputerName() : request.computerName;
    bool authLogin = false;
    if (!greet(session, computer, authLogin)) {
        return false;
    }
    nextArea(request);
    if (!authenticate(session, request, authLogin)) {
        return false;
    }
    nextArea(request);
    if (!session.command("MAIL FROM:" + AngleAddress(request.sender, false), "250")) {
        return false;
    }
    nextArea(request);
    if (!addressRecipients(session, recipients)) {
        return false;
    }
    nextArea(request);
    // A mail without subject and body is never sent: the transaction is reset, and sent only tells
    // whether QUIT was accepted.
    if (request.subject.empty() && request.body.empty()) {
        if (!session.command("RSET", "250")) {
            return false;
        }
        sent = session.quit();
        return true;
    }
    if (!session.command("DATA", "354")) {
        return false;
    }
    nextArea(request);
    if (!sendContent(session, request, recipients)) {
        return false;
    }
    nextArea(request);
    // command appends CRLF, so this sends CRLF.CRLF, the end of the data.
    if (!session.command("\r\n.", "250")) {
        return false;
    }
    nextArea(request);
    // The 250 to the data hands the mail over for delivery: a QUIT refused or a server gone
    // after it cannot take it back, and a second try would deliver it twice.
    session.quit();
    sent = true;
    return true;
}

} // namespace

bool ReadSmtpReply(int socket, const char* code, std::int64_t deadlineMs, std::string* reply) {
    std::string text;
    std::string last;
    // Reads up to 1024 bytes at a time until the closing line arrives; text over maxReply or a
    // failed or timed-out receive gives false.
    while ((last = finalReplyLine(text)).empty()) {
        if (text.size() > maxReply || !ReceiveSome(socket, text, 1024, deadlineMs)) {
            return false;
        }
    }
    if (reply) {
        *reply = text;
    }
    // The code is checked against both the start of the whole reply and its final line.
    return StartsWith(code, text) && StartsWith(code, last);
}

bool AnnouncesAuthLogin(const std::string& ehloReply) {
    std::istringstream lines(ehloReply);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 4) {
            continue;
        }
        // Drops the code and separator, as in "250-" or "250 "; '=' and '\r' become spaces, so
        // "AUTH=LOGIN" splits into two tokens like "AUTH LOGIN".
        std::string words = line.substr(4);
        for (char& c : words) {
            if (c == '=' || c == '\r') {
                c = ' ';
            }
        }
        std::istringstream tokens(words);
        std::string token;
        // The line's first word must be AUTH; LOGIN may be any later mechanism, as in "AUTH PLAIN
        // LOGIN".
        if (!(tokens >> token) || !SameTextFolded(token, "AUTH")) {
            continue;
        }
        while (tokens >> token) {
            if (SameTextFolded(token, "LOGIN")) {
                return true;
            }
        }
    }
    return false;
}

bool SendSmtpMail(const TSmtpRequest& request) {
    const std::vector<std::string> recipients = SplitAddresses(request.recipients);
    // An address with a line break would smuggle commands into the dialogue.
    if (recipients.empty() || hasLineBreak(request.sender) || hasLineBreak(request.recipients)) {
        return false;
    }
    std::string server = request.server;
    // Without a server, the mail goes straight to the mail exchanger of the first recipient's
    // domain; a failed lookup ends the send.
    if (server.empty()) {
        nextArea(request);
        server = LookupMxHost(recipients.front(), request.dns);
        if (server.empty()) {
            return false;
        }
    }
    TNetSocket socket;
    if (!ConnectTcp(server, request.port, request.progress, request.timeouts, socket)) {
        return false;
    }
    SmtpSession session(request, socket);
    // A missing 220 greeting still gets a QUIT before giving up.
    if (!session.expect("220")) {
        session.quit();
        return false;
    }
    bool sent = false;
    if (!converse(session, request, recipients, sent)) {
        session.quit();
        return false;
    }
    // converse returns true with sent false only on the empty-mail path when QUIT was refused.
    return sent;
}
