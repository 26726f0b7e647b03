#include "NetStandIn.h"
#include "ProgressRecorder.h"
#include "TestTools.h"
#include "crashreport/send/DnsMx.h"
#include "crashreport/send/HttpUpload.h"
#include "crashreport/send/NetworkSender.h"
#include "crashreport/send/SmtpClient.h"

#include <QJsonArray>
#include <fstream>

namespace {

std::string hexOf(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

std::string q(const QJsonValue& value) {
    return value.toString().toStdString();
}

std::vector<std::string> strings(const QJsonValue& value) {
    std::vector<std::string> list;
    for (const QJsonValue& item : value.toArray()) {
        list.push_back(q(item));
    }
    return list;
}

class SendersTest : public TempFolderTest {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // 600 bytes of i × 7 mod 256; since 7 is odd, every byte value appears, including zero, CR and
    // LF. For example i = 37 gives 259 mod 256 = 3.
    std::string allBytes() const {
        std::string bytes;
        for (int i = 0; i < 600; ++i) {
            bytes += char(i * 7 % 256);
        }
        return bytes;
    }
    // The baseline request. Its computer name "builder" is what the scripted cases expect in "EHLO
    // builder".
    TSmtpRequest mail(std::uint16_t port) const {
        TSmtpRequest request;
        request.sender = "qelExcept <crash@sender.test>";
        request.recipients = "support@receiver.test";
        request.server = "127.0.0.1";
        request.port = port;
        request.subject = "Bug report";
        request.body = "report";
        request.timeouts.replyMs = 1500;
        request.computerName = "builder";
        return request;
    }
};

} // namespace

TEST_F(SendersTest, MailWithAttachmentsArrivesUnchanged) {
    NetStandIn server(root_, {"smtp"});
    ASSERT_NE(server.port(), 0);
    // The attachment starts with the PNG signature.
    const std::string png = "\x89PNG\r\n\x1a\n" + allBytes().substr(0, 100);
    TSmtpRequest request = mail(server.port());
    // Recipients separated by ";" reach the RCPT commands as bare addresses and the To header as
    // the list the expectation shows.
    request.recipients = "one@receiver.test; Two <two@receiver.test>";
    request.subject = "Crash \xC3\xA9t\xC3\xA9 ?=_";
    // Lines that start with a dot, and a final bare dot, must survive the transfer unchanged.
    request.body = ".\r\n..x\r\n.x\r\nd\xC3\xA9j\xC3\xA0 vu\r\n.";
    request.files = {{writeFile("data.bin", allBytes()), "data.bin", ""},
                     {writeFile("s.png", png), "screenShot.PNG", ""},
                     {root_ + "/missing.txt", "missing.txt", ""}};
    ASSERT_TRUE(SendSmtpMail(request));

    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    const QJsonObject& got = records[0];
    EXPECT_EQ(q(got["mail_from"]), "crash@sender.test");
    EXPECT_EQ(strings(got["rcpt"]),
              (std::vector<std::string>{"one@receiver.test", "two@receiver.test"}));
    EXPECT_EQ(q(got["to"]), "<one@receiver.test>, Two <two@receiver.test>");
    EXPECT_EQ(q(got["from"]), "qelExcept <crash@sender.test>");
    EXPECT_EQ(q(got["subject"]), "Crash \xC3\xA9t\xC3\xA9 ?=_");
    // The line break before the next boundary belongs to the text part.
    EXPECT_EQ(q(got["text"]), request.body + "\r\n");
    EXPECT_EQ(q(got["charset"]), "iso-8859-1");
    // The recorded date from index 19 on must be the zero UTC offset.
    EXPECT_EQ(q(got["date"]).substr(19), "+00:00");
    // The message id is 15 uppercase hex digits followed by "@qelExcept".
    EXPECT_TRUE(QRegularExpression("^<[0-9A-F]{15}@qelExcept>$")
                    .match(got["message_id"].toString())
                    .hasMatch());
    const QJsonArray attachments = got["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(q(attachments[0].toObject()["name"]), "data.bin");
    EXPECT_EQ(q(attachments[0].toObject()["type"]), "application/octet-stream");
    EXPECT_EQ(q(attachments[0].toObject()["hex"]), hexOf(allBytes()));
    // The content type follows the sent name's extension, here ".PNG" in capitals.
    EXPECT_EQ(q(attachments[1].toObject()["type"]), "image/png");
    EXPECT_EQ(q(attachments[1].toObject()["hex"]), hexOf(png));
}

TEST_F(SendersTest, AuthLoginWithAndWithoutPlainOffered) {
    for (const bool noPlain : {false, true}) {
        QStringList arguments{"smtp", "--auth", "reporter:s3cret"};
        if (noPlain) {
            arguments << "--no-plain";
        }
        NetStandIn server(root_, arguments);
        TSmtpRequest request = mail(server.port());
        request.account = "reporter";
        request.password = "s3cret";
        ASSERT_TRUE(SendSmtpMail(request)) << noPlain;
        const auto records = server.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(q(records[0]["login"]), "reporter");
        EXPECT_EQ(q(records[0]["text"]), "report\r\n");

        // A wrong password must make the send fail.
        request.password = "wrong";
        EXPECT_FALSE(SendSmtpMail(request));
    }
}

TEST_F(SendersTest, ScriptedSmtpDialogues) {
    struct Case {
        const char* name;
        // Replies are separated by "|", and each answers the next step. "\n" joins the lines of a
        // multi-line reply, "close" closes the connection and "stall" never answers.
        const char* replies;
        bool withAccount;
        bool emptyMail;
        bool sent;
        // "<data>" stands for the mail content sent after DATA.
        std::vector<std::string> commands; // the commands the server saw, from the first
    };
    // From the rows: a refused EHLO falls back to HELO, which cannot log in. A mail with no
    // subject and no body sends RSET instead of DATA. A refused QUIT fails the empty mail, but not
    // a mail whose data was accepted. A 421 greeting is answered only with QUIT.
    const std::vector<Case> cases = {
        {"HELO after a refused EHLO",
         "220 hi|502 no|250 ok|250 ok|250 ok|354 go|250 ok|221 bye",
         false,
         false,
         true,
         {"EHLO builder", "HELO builder", "MAIL FROM:<crash@sender.test>",
          "RCPT TO:<support@receiver.test>", "DATA", "<data>", "QUIT"}},
        {"HELO cannot log in",
         "220 hi|502 no|250 ok|221 bye",
         true,
         false,
         false,
         {"EHLO builder", "HELO builder", "QUIT"}},
        {"multi-line EHLO with AUTH=LOGIN, password refused",
         "220 hi|250-host\\n250-AUTH=LOGIN\\n250 OK|334 VXNlcm5hbWU6|334 UGFzc3dvcmQ6|535 no|221 "
         "bye",
         true,
         false,
         false,
         {"EHLO builder", "AUTH LOGIN", "dXNlcg==", "cGFzcw==", "QUIT"}},
        {"every recipient refused",
         "220 hi|250 ok|250 ok|550 no|221 bye",
         false,
         false,
         false,
         {"EHLO builder", "MAIL FROM:<crash@sender.test>", "RCPT TO:<support@receiver.test>",
          "QUIT"}},
        {"empty mail resets",
         "220 hi|250 ok|250 ok|250 ok|250 ok|221 bye",
         false,
         true,
         true,
         {"EHLO builder", "MAIL FROM:<crash@sender.test>", "RCPT TO:<support@receiver.test>",
          "RSET", "QUIT"}},
        {"empty mail, QUIT refused",
         "220 hi|250 ok|250 ok|250 ok|250 ok|500 no",
         false,
         true,
         false,
         {"EHLO builder", "MAIL FROM:<crash@sender.test>", "RCPT TO:<support@receiver.test>",
          "RSET", "QUIT"}},
        {"data accepted, QUIT refused",
         "220 hi|250 ok|250 ok|250 ok|354 go|250 ok|500 no",
         false,
         false,
         true,
         {"EHLO builder", "MAIL FROM:<crash@sender.test>", "RCPT TO:<support@receiver.test>",
          "DATA", "<data>", "QUIT"}},
        {"data accepted, then closed",
         "220 hi|250 ok|250 ok|250 ok|354 go|250 ok|close",
         false,
         false,
         true,
         {"EHLO builder", "MAIL FROM:<crash@sender.test>", "RCPT TO:<support@receiver.test>",
          "DATA", "<data>", "QUIT"}},
        {"greeting 421", "421 busy|221 bye", false, false, false, {"QUIT"}},
        {"data refused",
         "220 hi|250 ok|250 ok|250 ok|354 go|452 full|221 bye",
         false,
         false,
         false,
         {"EHLO builder", "MAIL FROM:<crash@sender.test>", "RCPT TO:<support@receiver.test>",
          "DATA", "<data>", "QUIT"}},
        {"closed after EHLO", "220 hi|close", false, false, false, {"EHLO builder"}},
    };
    for (const Case& c : cases) {
        NetStandIn server(root_, {"script", "--replies", c.replies});
        TSmtpRequest request = mail(server.port());
        if (c.withAccount) {
            request.account = "user";
            request.password = "pass";
        }
        if (c.emptyMail) {
            request.subject.clear();
            request.body.clear();
        }
        EXPECT_EQ(SendSmtpMail(request), c.sent) << c.name;
        const auto records = server.records();
        // Each case uses one connection, so exactly one record is expected.
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(strings(records[0]["commands"]), c.commands) << c.name;
    }
}

TEST_F(SendersTest, SilentServerFailsWithinTheReplyTime) {
    NetStandIn server(root_, {"script", "--replies", "220 hi|stall"});
    TSmtpRequest request = mail(server.port());
    // The server greets and then stalls; with an 800 ms reply time the send must fail well within
    // 3 s.
    request.timeouts.replyMs = 800;
    const std::int64_t start = NetClockMs();
    EXPECT_FALSE(SendSmtpMail(request));
    EXPECT_LT(NetClockMs() - start, 3000);
}

// A megabyte queued at once, taken at 200 KB/s: the reply to the end of the data has its
// whole time once the server has taken the last byte.
TEST_F(SendersTest, SlowHealthyLinkGetsItsReplyTimeAfterTheLastByteIsTaken) {
    NetStandIn server(root_, {"script", "--read-rate", "200000", "--replies",
                              "220 hi|250 ok|250 ok|250 ok|354 go|250 ok|221 bye"});
    TSmtpRequest request = mail(server.port());
    // 1 << 20 = 1048576 bytes read at 200000 bytes per second take about 5.2 s, more than twice
    // the 2500 ms reply time, so the send succeeds only if the reply timer starts after the last
    // byte is taken.
    request.body = std::string(1 << 20, 'r');
    request.timeouts.replyMs = 2500;
    EXPECT_TRUE(SendSmtpMail(request));
    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(strings(records[0]["commands"]).back(), "QUIT");
}

TEST_F(SendersTest, OwnServerMailsEachRecipientsExchanger) {
    NetStandIn dns(root_, {"dns", "--mx", "one.test=127.0.0.1", "--mx", "b.c.test=127.0.0.1"});
    NetStandIn smtp(root_, {"smtp"});
    TNetworkSend send;
    send.channel = TNetworkChannel::Smtp;
    send.port = smtp.port();
    send.sender = "crash@sender.test";
    send.recipients = "a@one.test;b@x.a.b.c.test";
    send.subject = "Bug";
    send.body = "report";
    send.timeouts.replyMs = 2000;
    send.dns.servers = {"127.0.0.1"};
    send.dns.port = dns.port();
    send.dns.replyMs = 1000;
    RecordedProgress progress;
    send.progress = &progress.alert;
    // The recorded progress texts show each mail passing MX lookup, connect, authentication, mail
    // and final steps.
    send.texts = progress.texts;
    ASSERT_TRUE(SendViaNetwork(send));
    // Each mail walks through its own twelve areas after the first one of the send.
    EXPECT_EQ(progress.alert.area(), 24);
    const std::vector<std::string> oneMail = {"MX", "Conn", "Auth", "Mail", "Final"};
    std::vector<std::string> twoMails = oneMail;
    twoMails.insert(twoMails.end(), oneMail.begin(), oneMail.end());
    EXPECT_EQ(progress.recorder->texts(), twoMails);

    // Each recipient gets its own mail, with only that recipient in RCPT.
    const auto mails = smtp.records(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(strings(mails[0]["rcpt"]), std::vector<std::string>{"a@one.test"});
    EXPECT_EQ(strings(mails[1]["rcpt"]), std::vector<std::string>{"b@x.a.b.c.test"});
    // The second domain has no exchanger of its own: its last three labels are asked next.
    const auto queries = dns.records(3);
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(q(queries[0]["name"]), "one.test");
    EXPECT_EQ(q(queries[1]["name"]), "x.a.b.c.test");
    EXPECT_EQ(q(queries[2]["name"]), "b.c.test");
    // Every query carries the same record type and flags.
    for (const QJsonObject& query : queries) {
        EXPECT_EQ(query["type"].toInt(), 15);
        EXPECT_EQ(query["flags"].toInt(), 0x0100);
    }
    // The two queries of one send use different ids.
    EXPECT_NE(queries[0]["id"].toInt(), queries[1]["id"].toInt());
}

TEST_F(SendersTest, ForgedOrBrokenDnsRepliesAreRejected) {
    // "strays": forged answers and failures from another port or with a wrong id, and garbage,
    // come first; only the checked reply behind them counts.
    // "stray-flood": wrong ids without pause, which must not hold the lookup past its limit.
    for (const char* reply :
         {"good", "strays", "stray-flood", "loop", "outside", "wrong-id", "wrong-question"}) {
        NetStandIn dns(root_, {"dns", "--mx", "one.test=mx.one.test", "--reply", reply});
        TDnsConfig config;
        config.servers = {"127.0.0.1"};
        config.port = dns.port();
        config.replyMs = 500;
        // Only "good" and "strays" may give a host; every other reply must be rejected, and each
        // lookup must finish within 3 s despite floods or loops.
        const bool answered = std::string(reply) == "good" || std::string(reply) == "strays";
        const std::string expected = answered ? "mx.one.test" : "";
        const std::int64_t start = NetClockMs();
        EXPECT_EQ(LookupMxHost("Support <a@one.test>", config), expected) << reply;
        EXPECT_LT(NetClockMs() - start, 3000) << reply;
    }
}

// A checked failure answer ends the wait for its server: a missing name costs no time limit,
// neither for the domain nor for its last three labels asked next.
TEST_F(SendersTest, FailureAnswersEndTheLookupAtOnce) {
    for (const char* reply : {"nxdomain", "servfail", "refused"}) {
        NetStandIn dns(root_, {"dns", "--reply", reply});
        TDnsConfig config;
        config.servers = {"127.0.0.1"};
        config.port = dns.port();
        const std::int64_t start = NetClockMs();
        EXPECT_EQ(LookupMxHost("a@x.a.b.c.test", config), "") << reply;
        EXPECT_LT(NetClockMs() - start, 1000) << reply;
        // Each failure answer ends its query at once: the domain and then its last three labels
        // are asked, and both finish within 1000 ms.
        EXPECT_EQ(dns.records(2).size(), 2u) << reply;
    }
}

TEST(DnsReply, CompressionIsBoundedAndTheFirstExchangeWins) {
    const std::vector<std::uint8_t> query = BuildDnsQuery(0x1234, "mail.test", dnsTypeMx);
    // A 12-byte header, "mail.test" as length-prefixed labels plus a closing zero (1 + 4 + 1 + 4 +
    // 1 = 11), and 4 bytes of type and class. The header starts with the id 0x1234.
    ASSERT_EQ(query.size(), 12u + 11u + 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(query.begin(), query.begin() + 12),
              (std::vector<std::uint8_t>{0x12, 0x34, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}));

    // Two answers: "b" (preference 20) first, then "a.mail.test" (10) through a pointer.
    std::vector<std::uint8_t> reply = query;
    // These header bytes make the query read as a reply carrying the answers appended below.
    reply[2] = 0x81;
    reply[3] = 0x80;
    reply[7] = 2;
    // Each answer's name and host end in a compression pointer to offset 12, where the question
    // name starts, so "b" plus the pointer reads as "b.mail.test".
    const std::vector<std::uint8_t> answers = {
        0xC0, 12, 0, 15, 0, 1, 0, 0, 0, 60, 0, 6, 0, 20, 1, 'b', 0xC0, 12,
        0xC0, 12, 0, 15, 0, 1, 0, 0, 0, 60, 0, 6, 0, 10, 1, 'a', 0xC0, 12};
    reply.insert(reply.end(), answers.begin(), answers.end());
    TDnsAnswer answer;
    ASSERT_TRUE(ReadDnsReply(reply.data(), reply.size(), 0x1234, "mail.test", dnsTypeMx, answer));
    // The hosts come back in reply order, not sorted by preference: "b" at 20 stays ahead of "a"
    // at 10.
    EXPECT_EQ(answer.answers, (std::vector<std::string>{"b.mail.test", "a.mail.test"}));

    // Cut anywhere, the reply is refused without reading past its end.
    for (std::size_t size = 0; size < reply.size(); ++size) {
        // Every prefix shorter than the whole reply, from zero bytes up, must be refused.
        std::vector<std::uint8_t> cut(reply.begin(), reply.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(ReadDnsReply(cut.data(), cut.size(), 0x1234, "mail.test", dnsTypeMx, answer))
            << size;
    }
    // A label that is no host name part.
    std::vector<std::uint8_t> odd = reply;
    // Index 15 of the answers is the "b" label byte, now replaced by a space.
    odd[query.size() + 15] = ' ';
    EXPECT_FALSE(ReadDnsReply(odd.data(), odd.size(), 0x1234, "mail.test", dnsTypeMx, answer));
    // A failure code answers without names, whatever records follow; a name too long to be
    // one is never asked.
    std::vector<std::uint8_t> failed = reply;
    failed[3] = 0x83;
    EXPECT_TRUE(ReadDnsReply(failed.data(), failed.size(), 0x1234, "mail.test", dnsTypeMx, answer));
    EXPECT_TRUE(answer.answers.empty());
    // A 64-character label exceeds the 63-byte label limit of DNS, so no query is built.
    EXPECT_TRUE(BuildDnsQuery(1, std::string(64, 'a') + ".test", dnsTypeMx).empty());
}

TEST_F(SendersTest, ResolverConfigurationLists) {
    const std::string path =
        writeFile("resolv.conf", "# comment\nnameserver 10.0.0.1\n"
                                 "search lan\nnameserver ::1\n"
                                 "nameserver 10.0.0.2 \nnameserver 10.0.0.1\n");
    EXPECT_EQ(SystemDnsConfig(path).servers, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    // A missing file gives no servers.
    EXPECT_TRUE(SystemDnsConfig(root_ + "/none").servers.empty());
}

TEST_F(SendersTest, WithoutNameServersTheRootIsWalkedDown) {
    NetStandIn dns(root_, {"dns", "--mx", "one.test=mx.one.test", "--referrals", "2"});
    TDnsConfig config;
    config.port = dns.port();
    config.replyMs = 1000;
    config.rootServers = {"127.0.0.1"};
    EXPECT_EQ(LookupMxHost("a@one.test", config), "mx.one.test");
    const auto queries = dns.records(4);
    ASSERT_EQ(queries.size(), 4u);
    // The walk sends three queries of type 2 before the final query of type 15.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queries[std::size_t(i)]["type"].toInt(), 2) << i;
    }
    EXPECT_EQ(queries[3]["type"].toInt(), 15);
}

TEST_F(SendersTest, LineBreaksInAddressesNeverReachTheServer) {
    NetStandIn server(root_, {"script", "--replies", "220 hi|221 bye"});
    TSmtpRequest request = mail(server.port());
    // A CR LF in the sender must stop the mail before the command reaches the server; the
    // recipient and the HTTP sender below are checked the same way.
    request.sender = "a@b.test>\r\nRCPT TO:<victim@c.test";
    EXPECT_FALSE(SendSmtpMail(request));
    request = mail(server.port());
    request.recipients = "x@y.test\r\nDATA";
    EXPECT_FALSE(SendSmtpMail(request));
    THttpRequest upload;
    upload.server = "127.0.0.1/u";
    upload.port = server.port();
    upload.systemProxy = false;
    upload.sender = "a@b.test\r\nX-Injected: 1";
    EXPECT_FALSE(HttpUpload(upload));
    EXPECT_TRUE(server.records(1, 1).empty());
}
