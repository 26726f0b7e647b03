/*
 * Tests the HTTP upload, the socket layer beneath it, the mailto sender, the network sender's
 * progress and the send list that packs attachments into archives. NetStandIn runs a local server
 * or proxy that records each request as JSON: its request line, headers in order, fields, files as
 * hex and byte counts. LoopbackListener gives raw listening sockets for the socket-level cases.
 * upload() builds a direct request to a local port with a 2.5 s reply limit and an openPage hook
 * that records each page instead of opening it.
 */
#include "LoopbackListener.h"
#include "NetStandIn.h"
#include "ProgressRecorder.h"
#include "TestTools.h"
#include "crashreport/send/HttpUpload.h"
#include "crashreport/send/MailtoSender.h"
#include "crashreport/send/NetSocket.h"
#include "crashreport/send/SendList.h"

#include <QJsonArray>
#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string q(const QJsonValue& value) {
    return value.toString().toStdString();
}

std::string headerOf(const QJsonObject& request, const std::string& name) {
    for (const QJsonValue& pair : request["headers"].toArray()) {
        if (q(pair.toArray()[0]) == name) {
            return q(pair.toArray()[1]);
        }
    }
    return "<none>";
}

class UploadTest : public TempFolderTest {
protected:
    THttpRequest upload(std::uint16_t port) {
        THttpRequest request;
        request.server = "http://127.0.0.1/bugs/upload.php";
        request.port = port;
        request.systemProxy = false;
        request.timeouts.replyMs = 2500;
        request.openPage = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        return request;
    }
    std::vector<std::string> opened;
};

} // namespace

// A multipart body with a 3000-byte binary file, a missing file and an empty file. The missing
// file is left out and the empty one arrives with no bytes. The header order and values are fixed.
TEST_F(UploadTest, FormArrivesByteForByte) {
    NetStandIn server(root_, {"http"});
    std::string binary;
    for (int i = 0; i < 3000; ++i) {
        // The bytes cycle through the values 0 to 250, zero and line breaks included, so any
        // change in transit shows in the hex.
        binary += char(i % 251);
    }
    std::ofstream(root_ + "/report.zip", std::ios::binary) << binary;
    std::ofstream(root_ + "/empty.txt", std::ios::binary);
    THttpRequest request = upload(server.port());
    request.sender = "qelExcept <crash@sender.test>";
    request.account = "uploader";
    // The body field contains a CRLF followed by --, like the start of a boundary, and must come
    // back unchanged.
    request.fields = {{"MailSubject", "Bug \"1\""}, {"MailBody", "line 1\r\n--x\r\nline 3"}};
    request.files = {{root_ + "/report.zip", "bugreport.zip", "BugReport"},
                     {root_ + "/missing.png", "screenShot.png", "ScreenShot"},
                     {root_ + "/empty.txt", "empty.txt", "Extra"}};
    ASSERT_TRUE(HttpUpload(request));

    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    const QJsonObject& got = records[0];
    EXPECT_EQ(q(got["request_line"]), "POST /bugs/upload.php HTTP/1.1");
    std::vector<std::string> names;
    for (const QJsonValue& pair : got["headers"].toArray()) {
        names.push_back(q(pair.toArray()[0]));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Connection", "Pragma", "User-Agent",
                                               "Content-Type", "Content-Length", "From",
                                               "Authorization"}));
    EXPECT_EQ(headerOf(got, "Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(headerOf(got, "User-Agent"), "qelExcept/3.0");
    // From keeps only the angle-bracketed address of sender.
    EXPECT_EQ(headerOf(got, "From"), "<crash@sender.test>");
    EXPECT_EQ(headerOf(got, "Authorization"), "Basic dXBsb2FkZXI6"); // "uploader:"
    // Exactly the announced length arrived, and it begins with the first boundary.
    EXPECT_EQ(got["body_length"].toInt(), got["length"].toInt());
    EXPECT_EQ(q(got["body_starts"]), "--");
    const QJsonArray fields = got["fields"].toArray();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(q(fields[1].toArray()[1]), "line 1\r\n--x\r\nline 3");
    const QJsonArray files = got["files"].toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(q(files[0].toObject()["name"]), "BugReport");
    EXPECT_EQ(q(files[0].toObject()["filename"]), "bugreport.zip");
    EXPECT_EQ(q(files[0].toObject()["hex"]),
              QByteArray::fromStdString(binary).toHex().toStdString());
    // The empty file travels with no content; the missing screenshot is not among the files at
    // all.
    EXPECT_EQ(q(files[1].toObject()["hex"]), "");
}

TEST_F(UploadTest, ReplyDecidesTheOutcome) {
    struct Case {
        const char* reply;
        bool success;
        std::vector<std::string> opened;
    };
    // 200 succeeds. A 302 succeeds and opens its target only when that target is an https address.
    // 500 fails. Both forms of a 100 followed by 200 succeed. A stalled reply and an endless
    // stream of 100s fail within the 2.5 s reply limit, and every case ends under 4 s.
    const std::vector<Case> cases = {
        {"200", true, {}},
        {"302=https://bugs.example.test/thanks?id=7",
         true,
         {"https://bugs.example.test/thanks?id=7"}},
        {"302=file:///etc/passwd", true, {}},
        {"302=javascript:alert(1)", true, {}},
        {"500", false, {}},
        {"100+200", true, {}},
        {"100/200", true, {}},
        {"stall", false, {}},
        {"100-flood", false, {}},
    };
    for (const Case& c : cases) {
        NetStandIn server(root_, {"http", "--reply", c.reply});
        opened.clear();
        THttpRequest request = upload(server.port());
        request.fields = {{"a", "b"}};
        const std::int64_t start = NetClockMs();
        EXPECT_EQ(HttpUpload(request), c.success) << c.reply;
        EXPECT_LT(NetClockMs() - start, 4000) << c.reply;
        EXPECT_EQ(opened, c.opened) << c.reply;
        const auto records = server.records();
        ASSERT_EQ(records.size(), 1u) << c.reply;
        // No account is set, so no Authorization header goes out.
        EXPECT_EQ(headerOf(records[0], "Authorization"), "<none>");
    }
}

// Through a proxy the request line carries the full http address with its port, and Host names the
// target server. A server text that is empty, has no path or has no host fails.
TEST_F(UploadTest, ProxyGetsTheWholeAddressAndBadServerTextsFail) {
    NetStandIn proxy(root_, {"http"});
    THttpRequest request = upload(80);
    request.server = "upload.invalid/bugs/upload.php";
    request.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    ASSERT_TRUE(HttpUpload(request));
    const auto records = proxy.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(q(records[0]["request_line"]),
              "POST http://upload.invalid:80/bugs/upload.php HTTP/1.1");
    EXPECT_EQ(headerOf(records[0], "Host"), "upload.invalid:80");

    for (const char* server : {"", "http://no-path", "/only/path"}) {
        THttpRequest bad = upload(proxy.port());
        bad.server = server;
        EXPECT_FALSE(HttpUpload(bad)) << server;
    }
}

TEST_F(UploadTest, SocketsFailCleanly) {
    TNetSocket socket;
    const TNetTimeouts timeouts{2000, 2000, 2000};
    // An empty host name cannot connect.
    EXPECT_FALSE(ConnectTcp("", 80, nullptr, timeouts, socket));
    // A port nobody listens on is refused at once.
    const LoopbackListener loopback = listenOnLoopback(1);
    ASSERT_NE(loopback.port, 0);
    const int probe = loopback.fd;
    const std::uint16_t port = loopback.port;

    // A peer that reads slowly gets every byte; one that hangs up fails the send, and the
    // process survives it.
    ASSERT_TRUE(ConnectTcp("127.0.0.1", port, nullptr, timeouts, socket));
    const int peer = accept(probe, nullptr, nullptr);
    // 200000 bytes, more than the socket buffers hold, so SendText must keep writing while the
    // reader drains 700 bytes at a time.
    const std::string text(200000, 'x');
    std::string received;
    std::thread reader([&] {
        char buffer[700];
        for (ssize_t n;
             received.size() < text.size() && (n = read(peer, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, std::size_t(n));
        }
    });
    EXPECT_TRUE(SendText(socket.fd(), text, 2000));
    reader.join();
    EXPECT_EQ(received, text);
    close(peer);
    close(probe);
    bool sendFailed = false;
    // Up to 50 tries, because the first sends after the peer closes can still land in local
    // buffers.
    for (int i = 0; i < 50 && !sendFailed; ++i) {
        sendFailed = !SendText(socket.fd(), std::string(5000, 'y'), 2000);
    }
    EXPECT_TRUE(sendFailed);
    const std::int64_t start = NetClockMs();
    // probe is closed, so the port now refuses connections, and the connect must fail in well
    // under a second instead of waiting out its 2 s limit.
    EXPECT_FALSE(ConnectTcp("127.0.0.1", port, nullptr, timeouts, socket));
    EXPECT_LT(NetClockMs() - start, 1000);
    // htonl gives network byte order, the form the resolved address is compared in.
    EXPECT_EQ(ResolveHostAddress("127.0.0.2"), htonl(0x7F000002));
    // A missing file counts as size 0.
    EXPECT_EQ(FileSizeOf(root_ + "/none"), 0u);
}

TEST_F(UploadTest, SlowReaderEndsTheUploadAtTheLowSpeedLimit) {
    const LoopbackListener loopback = listenOnLoopback(1);
    ASSERT_NE(loopback.port, 0);
    const int small = 4096; // inherited by the accepted peer: a small window
    setsockopt(loopback.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::ofstream(root_ + "/big.bin", std::ios::binary) << std::string(16 << 20, 'z');
    // 10 KB/s, never stalled long enough for the stall limit, and gone after 30 s at the latest.
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        const int fd = accept(loopback.fd, nullptr, nullptr);
        char buffer[1024];
        for (int i = 0; i < 300 && !stop && read(fd, buffer, sizeof buffer) > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close(fd);
    });
    THttpRequest request = upload(loopback.port);
    request.files = {{root_ + "/big.bin", "big.bin", "BugReport"}};
    // The upload must move 128 KB within each 1000 ms. The 16 MB file through a 4 KB window read
    // at the peer's pace cannot keep that up, so HttpUpload fails long before the peer's 300 reads
    // are done.
    request.timeouts.lowSpeedBytes = 128 * 1024;
    request.timeouts.lowSpeedMs = 1000;
    const std::int64_t start = NetClockMs();
    EXPECT_FALSE(HttpUpload(request));
    EXPECT_LT(NetClockMs() - start, 20000) << "ended long before the peer went away";
    // stop ends the peer's loop early so the join does not wait out the remaining reads.
    stop = true;
    peer.join();

    // Waiting between sends (for a reply, say) never counts against the peer.
    TNetSocket socket;
    ASSERT_TRUE(ConnectTcp("127.0.0.1", loopback.port, nullptr, request.timeouts, socket));
    const int quick = accept(loopback.fd, nullptr, nullptr);
    // Three short sends 600 ms apart with almost no bytes. Each must succeed, because idle time
    // between sends does not count toward the low-speed limit.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SendText(socket, "EHLO tamberly\r\n", 2000)) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    close(quick);
    close(loopback.fd);
}

// A megabyte queued at once, taken at 200 KB/s: the reply time starts when the server has
// taken the last byte, not when it went into the local queue.
TEST_F(UploadTest, SlowHealthyLinkGetsItsReplyTimeAfterTheLastByteIsTaken) {
    NetStandIn server(root_, {"http", "--read-rate", "200000"});
    const std::string bytes(1 << 20, 'r');
    std::ofstream(root_ + "/report.bin", std::ios::binary) << bytes;
    THttpRequest request = upload(server.port());
    request.files = {{root_ + "/report.bin", "report.bin", "BugReport"}};
    EXPECT_TRUE(HttpUpload(request));
    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    // Hex doubles the length: two characters per byte.
    EXPECT_EQ(records[0]["files"].toArray()[0].toObject()["hex"].toString().size(),
              2 * bytes.size());
}

// The handler's verdict counts, not its start: xdg-open's 3 is "no method available"; one that
// keeps running (a mail program in its window) was started.
TEST_F(UploadTest, MailtoGoesToTheDesktopHandler) {
    // A fake xdg-open placed first on PATH plays each handler verdict in turn: exit 0 after
    // recording the URL, exit 3, exit 4, and one that keeps running.
    const std::string bin = root_ + "/bin";
    std::filesystem::create_directory(bin);
    const std::string oldPath = getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // Writes to a temporary name and then renames it, so the read below never sees a half-written
    // URL.
    const std::string recordUrl = "printf '%s' \"$1\" > \"" + root_ + "/url.tmp\"\nmv \"" + root_ +
                                  "/url.tmp\" \"" + root_ + "/url\"\n";
    const std::pair<std::string, TOpenResult> cases[] = {
        {recordUrl, TOpenResult::Opened},
        {"exit 3\n", TOpenResult::NoHandler},
        {"exit 4\n", TOpenResult::Failed},
        {"exec sleep 30\n", TOpenResult::Opened},
    };
    for (const auto& [script, result] : cases) {
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << script;
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        // The recipients are split at ';' and the entry with a display name and a query part is
        // left out; the rest join with commas. Subject and body are percent-encoded: space %20, &
        // %26, CR LF %0D%0A, % %25 and " %22.
        EXPECT_EQ(SendMailto("a@x.test; Eve <b@y.test?cc=c@z.test>; c@z.test", "Bug & crash",
                             "l1\r\n50% \"done\""),
                  result)
            << script;
    }
    // Restored before the read so later tests use the real PATH.
    setenv("PATH", oldPath.c_str(), 1);
    std::string url;
    std::ifstream(root_ + "/url") >> url;
    EXPECT_EQ(url,
              "mailto:a@x.test,c@z.test?subject=Bug%20%26%20crash&body=l1%0D%0A50%25%20%22done%22");
}

TEST_F(UploadTest, NetworkSenderWalksTheUploadsAreas) {
    NetStandIn server(root_, {"http"});
    std::ofstream(root_ + "/report.txt") << "report";
    RecordedProgress progress;
    TNetworkSend send;
    send.channel = TNetworkChannel::Http;
    send.server = "127.0.0.1/upload";
    send.port = server.port();
    send.fields = {{"MailSubject", "Bug"}};
    send.files = {{root_ + "/report.txt", "bugreport.txt", "BugReport"},
                  {root_ + "/none.png", "screenShot.png", "ScreenShot"}};
    send.progress = &progress.alert;
    send.texts = progress.texts;
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    ASSERT_TRUE(SendViaNetwork(send));
    EXPECT_EQ(progress.alert.area(), 6);
    EXPECT_EQ(progress.recorder->texts(),
              (std::vector<std::string>{"Conn", "Field", "Att", "Final"}));
    ASSERT_EQ(server.records().size(), 1u);
}

TEST_F(UploadTest, SystemProxyUnlessTheHostIsExempt) {
    NetStandIn proxy(root_, {"http"});
    NetStandIn direct(root_, {"http"});
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port()) + "/").c_str(), 1);
    THttpRequest request = upload(direct.port());
    request.systemProxy = true;
    request.server = "localhost/via-proxy";
    EXPECT_TRUE(HttpUpload(request));
    setenv("no_proxy", "example.test,.localdomain,127.0.0.1", 1);
    request.server = "127.0.0.1/direct";
    EXPECT_TRUE(HttpUpload(request));
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    ASSERT_EQ(proxy.records().size(), 1u);
    EXPECT_EQ(q(proxy.records()[0]["request_line"]),
              "POST http://localhost:" + std::to_string(direct.port()) + "/via-proxy HTTP/1.1");
    ASSERT_EQ(direct.records().size(), 1u);
    EXPECT_EQ(q(direct.records()[0]["request_line"]), "POST /direct HTTP/1.1");
}

// A listener with backlog 0 that never accepts: once the kernel's queue is full, a connect hangs
// until its 400 ms limit, checked here as 350 to 2000 ms. There are up to four tries because the
// first ones may complete into the queue.
TEST(NetSocket, ConnectGivesUpAfterItsTimeLimit) {
    // A listener that never accepts: once its queue is full, further handshakes go unanswered.
    const LoopbackListener loopback = listenOnLoopback(0);
    ASSERT_NE(loopback.port, 0);
    const int listener = loopback.fd;
    const TNetTimeouts timeouts{400, 400, 400};
    std::vector<TNetSocket> queued(4);
    bool timedOut = false;
    for (TNetSocket& socket : queued) {
        const std::int64_t start = NetClockMs();
        if (!ConnectTcp("127.0.0.1", loopback.port, nullptr, timeouts, socket)) {
            const std::int64_t took = NetClockMs() - start;
            EXPECT_GE(took, 350);
            EXPECT_LT(took, 2000);
            timedOut = true;
            break;
        }
    }
    EXPECT_TRUE(timedOut);
    close(listener);
}

// Attachments whose zip names match without regard to case go into one archive in the send folder,
// sent under the first one's zip name and field. One with no zip name goes as it is. Missing files
// are skipped, and a zip name leading out of the folder creates nothing.
TEST_F(UploadTest, AttachmentsSharingAZipNameTravelAsOneArchive) {
    std::ofstream(root_ + "/report.txt") << "the report";
    std::ofstream(root_ + "/log.txt") << "a log";
    std::ofstream(root_ + "/shot.png") << "picture";
    const std::string folder = root_ + "/send";
    std::filesystem::create_directory(folder);
    const std::vector<TQEAttachment> attachments = {
        {root_ + "/report.txt", "bugreport.txt", "bugreport.zip", "BugReport"},
        {root_ + "/shot.png", "screenShot.png", "", "ScreenShot"},
        {root_ + "/log.txt", "log.txt", "BugReport.ZIP", "log"},
        {root_ + "/missing.txt", "missing.txt", "bugreport.zip", "x"},
        {root_ + "/missing.txt", "missing.txt", "../../lost.zip", "y"}};
    const std::vector<TSendFile> list = PrepareSendList(attachments, folder);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path, folder + "/bugreport.zip");
    EXPECT_EQ(list[0].sendAsName, "bugreport.zip");
    EXPECT_EQ(list[0].fieldName, "BugReport");
    EXPECT_EQ(list[1].path, root_ + "/shot.png");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/../lost.zip"));

    // Checked by tools of others: unzip's test and Python's zipfile after the upload.
    EXPECT_EQ(RunCommand("unzip -tq '" + list[0].path + "'"),
              "No errors detected in compressed data of " + list[0].path + ".");
    NetStandIn server(root_, {"http"});
    THttpRequest request = upload(server.port());
    request.files = list;
    ASSERT_TRUE(HttpUpload(request));
    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    const QJsonArray files = records[0]["files"].toArray();
    ASSERT_EQ(files.size(), 2);
    const std::string uploaded = root_ + "/uploaded.zip";
    // The uploaded hex is turned back into bytes so Python's zipfile tests the archive exactly as
    // the server received it.
    std::ofstream(uploaded, std::ios::binary)
        << QByteArray::fromHex(files[0].toObject()["hex"].toString().toLatin1()).toStdString();
    EXPECT_EQ(
        RunCommand("/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                   "print(z.testzip(), [(n, z.read(n).decode()) for n in z.namelist()])\" '" +
                   uploaded + "'"),
        "None [('bugreport.txt', 'the report'), ('log.txt', 'a log')]");
}

// A name too long for the system or a file that cannot be read is left out: never an
// exception out of a sending thread.
TEST_F(UploadTest, UnreadableAttachmentsAreLeftOut) {
    // Three files that cannot be opened: a 5000-character name, a mode-0 file and a path through a
    // missing 300-character folder. Root can still read the mode-0 file, hence one file in that
    // case. The upload succeeds either way and the body matches its announced length.
    std::ofstream(root_ + "/locked.txt") << "secret";
    chmod((root_ + "/locked.txt").c_str(), 0);
    const bool runsAsRoot = geteuid() == 0;
    const std::string tooLong = root_ + "/" + std::string(5000, 'n');
    NetStandIn server(root_, {"http"});
    THttpRequest request = upload(server.port());
    request.fields = {{"a", "b"}};
    request.files = {{tooLong, "long.txt", "Long"},
                     {root_ + "/locked.txt", "locked.txt", "Locked"},
                     {root_ + "/" + std::string(300, 'x') + "/y", "deep.txt", "Deep"}};
    bool sent = false;
    EXPECT_NO_THROW(sent = HttpUpload(request));
    EXPECT_TRUE(sent);
    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["files"].toArray().size(), runsAsRoot ? 1 : 0);
    EXPECT_EQ(records[0]["body_length"].toInt(), records[0]["length"].toInt());
}
