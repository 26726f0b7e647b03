/*
 * Tests the bug-report send driver, SendBugReport, with its channels replaced by a recorder. The
 * recorder logs each channel call and answers with preset results, and a box host only collects
 * the messages it is given. Most cases build a fresh exception object with a mail address, a
 * subject template and a report file in the test's temporary root, then check several things: the
 * order in which the network, MAPI and mailto channels are tried and fall through, what the box is
 * told, what happens to the report file, automatic saving, background sends at process end, and
 * uploads read by a loopback server. XDG_RUNTIME_DIR points at the temporary root during each test
 * and is restored afterwards.
 */
#include "crashreport/send/SendBugReport.h"

#include "LoopbackListener.h"
#include "NetStandIn.h"
#include "ReportFixture.h"
#include "TestTools.h"
#include "crashreport/ReporterServices.h"
#include "crashreport/box/BoxActions.h"
#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/box/ShowExceptionBox.h"
#include "crashreport/flow/ProgramRestart.h"
#include "crashreport/report/BugReportFile.h"
#include "crashreport/report/ReportTempFolder.h"
#include "crashreport/system/ReporterSystem.h"

#include <QJsonArray>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records what the driver asks of each channel; each answers as the test says.
struct ChannelRecorder {
    // One entry per channel call, in call order: "http <server>", "smtp <server>:<port>", "mapi"
    // or "mailto <to> <subject>". NoBox can append "message" here too, so tests compare the whole
    // sequence.
    std::vector<std::string> calls;
    // Every network request as the driver built it, so tests can inspect its fields and files
    // after the send.
    std::vector<TNetworkSend> network;
    // Every result starts as a failure, so a channel a test does not set up fails and the driver
    // moves on to the next one.
    bool networkResult = false;
    TMapiResult mapiResult = TMapiResult::Failed;
    TOpenResult mailtoResult = TOpenResult::Failed;
    // Runs inside the network channel after the call is recorded and before its result is
    // returned, so a test can change the report file while a send is under way.
    std::function<void()> duringNetwork; // what else happens while the network channel runs

    // The lambdas capture this, so the recorder must outlive the channels handed to the services;
    // the fixture member does.
    TSendChannels channels() {
        TSendChannels c;
        c.network = [this](const TNetworkSend& send) {
            // For SMTP the port is appended; the own-server case has an empty server and port 25,
            // which gives "smtp :25".
            calls.push_back(send.channel == TNetworkChannel::Http
                                ? "http " + send.server
                                : "smtp " + send.server + ":" + std::to_string(send.port));
            network.push_back(send);
            if (duringNetwork) {
                duringNetwork();
            }
            return networkResult;
        };
        c.mapi = [this](const std::string&, const std::string&, const std::string&,
                        const std::vector<TSendFile>&, bool) {
            calls.push_back("mapi");
            return mapiResult;
        };
        c.mailto = [this](const std::string& to, const std::string& subject, const std::string&) {
            calls.push_back("mailto " + to + " " + subject);
            return mailtoResult;
        };
        // The internet check always succeeds, so no case fails before a channel is tried.
        c.internet = [] { return true; };
        return c;
    }
};

// A box that is never shown; it keeps the messages the driver sends it.
class NoBox : public IExceptionBoxHost {
public:
    // Reports the box as opened without showing anything; nextEvent hands back a default event.
    bool open(const ExceptionBoxContent&) override { return true; }
    void setReport(const std::string&, const std::vector<ReportSection>&) override {}
    TBoxEvent nextEvent() override { return {}; }
    void actionDone(int, bool) override {}
    void close() override { closed = true; }
    void showDetails() override {}
    void leaveTopmost() override {}
    // Besides keeping the text, it can mark the moment of the message among the channel calls,
    // which shows whether the message comes before or after the mail program is opened.
    void showError(const std::string& text) override {
        errors.push_back(text);
        if (log) {
            log->push_back("message");
        }
    }
    // Behaves as if the user chose no file.
    std::string chooseSaveFile(const std::string&, const std::string&, bool) override { return ""; }
    void copyToClipboard(const std::string&) override {}

    std::vector<std::string> errors;
    bool closed = false;
    std::vector<std::string>* log = nullptr; // the messages among the channels' calls
};

class SendDriverTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The previous value is saved so TearDown can restore it; an unset variable is kept as an
        // empty string.
        oldRuntime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        // Anything the code under test derives from XDG_RUNTIME_DIR now lands inside the test's
        // own temporary root.
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        exception_ = TIQEException::Create(*fixture_.settings_, fixture_.Request());
        exception_->SetMailAddr("bugs@example.test");
        // The expectations below show %exceptClass% becoming "std::runtime_error", so the subject
        // reads "bug in std::runtime_error".
        exception_->SetMailSubj("bug in %exceptClass%");
        exception_->SetBugRepFile(root_ + "/reports.txt");
        // Attaching the report file is off by default; the tests that need the file sent switch it
        // on.
        exception_->SetAttachBugRepFile(false);
        // Tests that need slow or real channels call Set again with their own set.
        services_.send.channels.Set(recorder_.channels());
    }
    void TearDown() override {
        // The exception is released first, while the environment still points at the test root.
        exception_.reset();
        // An empty saved value means there was nothing to put back, so the variable is removed.
        if (oldRuntime_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        }
        TempFolderTest::TearDown();
    }
    // Sends the current report with no screenshot and false as the sixth argument, which the
    // background test sets to true; it returns SendBugReport's result.
    bool send(bool silent) {
        return SendBugReport(services_.send, exception_->BugReport(true), nullptr, box_, exception_,
                             false, silent);
    }

    ReporterServices services_;
    // No plugins and no thread list keep the generated report small.
    ReportFixture fixture_{SettingsStream().Short("Plugins", "").Bool("ListThreads", false)};
    std::shared_ptr<TIQEException> exception_;
    ChannelRecorder recorder_;
    std::shared_ptr<NoBox> box_ = std::make_shared<NoBox>();
    std::string oldRuntime_;
};

} // namespace

// Line breaks go only after full stops at index 20 or later that are outside the last ten
// characters. In the second input the first stop is at index 22, so the following space becomes
// "\r\n". In the third, "Short." has its stop at 5 and the other stop is at 37 of 40 characters,
// so neither breaks.
TEST(BoxMessage, BreaksOnlyInsideLongMessages) {
    const std::string shortOne = "Bad thing. Then more";
    EXPECT_EQ(PrepareBoxMessage(shortOne), shortOne) << "under 30 characters";
    EXPECT_EQ(PrepareBoxMessage("The first part is long. The second part. End is near."),
              "The first part is long.\r\nThe second part.\r\nEnd is near.");
    EXPECT_EQ(PrepareBoxMessage("Short. The rest goes on and on and on. x"),
              "Short. The rest goes on and on and on. x")
        << "full stops before 20 and in the last ten stay";
}

TEST_F(SendDriverTest, ChannelsAreTriedInOrderAndFallThrough) {
    struct Case {
        const char* name;
        std::function<void(TIQEException&)> set;
        bool networkResult;
        bool silent;
        std::vector<std::string> calls;
        // Expected number of box messages.
        std::size_t messages; // one says what happened, not silent
    };
    // In these cases a silent send stops after MAPI without trying mailto and shows no message. A
    // case that sets upload via HTTP without an HTTP server reaches neither network channel, even
    // with an SMTP client configured.
    const std::vector<Case> cases = {
        {"http without server: no SMTP",
         [](TIQEException& e) {
             e.SetUploadViaHttp(true);
             e.SetMailAsSmtpClient(true);
             e.SetSmtpServer("127.0.0.1");
         },
         true,
         false,
         {"mapi", "mailto bugs@example.test bug in std::runtime_error"},
         1},
        {"http",
         [](TIQEException& e) {
             e.SetUploadViaHttp(true);
             e.SetHttpServer("127.0.0.1/up");
         },
         true,
         false,
         {"http 127.0.0.1/up"},
         0},
        {"own server", [](TIQEException& e) { e.SetMailAsSmtpServer(true); }, false, false,
         std::vector<std::string>{"smtp :25", "mapi",
                                  "mailto bugs@example.test bug in std::runtime_error"},
         1},
        {"client",
         [](TIQEException& e) {
             e.SetMailAsSmtpClient(true);
             e.SetSmtpServer("127.0.0.1");
             e.SetSmtpPort(2525);
         },
         false,
         true,
         {"smtp 127.0.0.1:2525", "mapi"},
         0},
        {"silent with nothing", [](TIQEException&) {}, false, true, {"mapi"}, 0},
    };
    // A fresh exception per case keeps one case's settings out of the next; MAPI and mailto are
    // enabled in every case.
    for (const Case& c : cases) {
        exception_ = TIQEException::Create(*fixture_.settings_, fixture_.Request());
        exception_->SetMailAddr("bugs@example.test");
        exception_->SetMailSubj("bug in %exceptClass%");
        exception_->SetBugRepFile(root_ + "/reports.txt");
        exception_->SetMailViaMapi(true);
        exception_->SetMailViaMailto(true);
        c.set(*exception_);
        recorder_.calls.clear();
        recorder_.networkResult = c.networkResult;
        box_->errors.clear();
        const bool sent = send(c.silent);
        EXPECT_EQ(recorder_.calls, c.calls) << c.name;
        // A send counts only when the single call was a network channel that succeeded. The "http"
        // case gives one call and true. "silent with nothing" also makes one call, but it is
        // "mapi" with a false network result, so it does not count.
        EXPECT_EQ(sent, c.calls.size() == 1 && c.networkResult) << c.name;
        EXPECT_EQ(box_->errors.size(), c.messages) << c.name;
        // The exception's own sent flag must agree with the return value.
        EXPECT_EQ(exception_->Sent(), sent) << c.name;
    }
}

TEST_F(SendDriverTest, MailFieldsAndAttachmentsInOrderZippedByName) {
    exception_->SetUploadViaHttp(true);
    exception_->SetHttpServer("127.0.0.1/up");
    exception_->SetMailBody("%exceptMsg%");
    // Both zip names are the same, so the screenshot joins the report in one archive holding
    // bugreport.txt and screenshot.png.
    exception_->SetBugRepZip("report.zip");
    exception_->SetScrShotZip("report.zip");
    exception_->SetScrShotDepth(24);
    std::ofstream(root_ + "/extra.txt") << "extra";
    exception_->AddAttachs()->Add(root_ + "/extra.txt", "extra.txt", "", "Extra");
    // A 4000-character path is still listed as an attachment, in the order it was added.
    exception_->AddAttachs()->Add(root_ + "/" + std::string(4000, 'n'), "long.txt", "", "Long");
    auto shot = NVBitmap::create(4, 3);
    recorder_.networkResult = true;
    ASSERT_TRUE(SendBugReport(services_.send, exception_->BugReport(true), shot, box_, exception_,
                              false, false));
    ASSERT_EQ(recorder_.network.size(), 1u);
    const TNetworkSend& send = recorder_.network[0];
    // With no sender set, the sender is "qelExcept" followed by the mail address in angle
    // brackets; the upload test shows a set MailFrom used instead.
    EXPECT_EQ(send.sender, "qelExcept <bugs@example.test>");
    EXPECT_EQ(send.subject, "bug in std::runtime_error");
    // The mail fields follow in this fixed order; %exceptMsg% in the body is replaced by the
    // exception message.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"MailFrom", "qelExcept <bugs@example.test>"},
        {"MailSubject", "bug in std::runtime_error"},
        {"MailBody", "first line second line"},
        {"MailAddr", "bugs@example.test"}};
    EXPECT_EQ(send.fields, fields);
    ASSERT_EQ(send.files.size(), 3u);
    EXPECT_EQ(send.files[0].sendAsName, "report.zip");
    EXPECT_EQ(send.files[0].fieldName, "BugReport");
    EXPECT_EQ(send.files[1].fieldName, "Extra");
    EXPECT_EQ(send.files[2].fieldName, "Long");
    const std::string zip = send.files[0].path;
    // The archive must pass unzip's integrity test, and Python's zipfile must list exactly the two
    // expected members.
    EXPECT_NE(RunCommand("unzip -t " + zip).find("No errors detected"), std::string::npos);
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import zipfile,sys; "
                         "print(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))\" " +
                         zip),
              "bugreport.txt screenshot.png");
    EXPECT_FALSE(std::filesystem::exists(GetReportTempFolder() + "screenShot.png"))
        << "the screenshot's temporary file goes after the send";
}

TEST_F(SendDriverTest, SentReportFileIsDeletedOnlyAfterACopiedSend) {
    exception_->SetUploadViaHttp(true);
    exception_->SetHttpServer("127.0.0.1/up");
    exception_->SetAttachBugRepFile(true);
    // The file is created with the process's default permissions; the first send must leave it in
    // place, and the message says this is because others may read it.
    std::ofstream(root_ + "/reports.txt") << "older report\r\n";
    recorder_.networkResult = true;
    EXPECT_TRUE(send(true));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/reports.txt")) << "others may read it: no copy";
    // Once only the owner can read and write it, the file may be removed, but only after a send
    // that succeeded.
    std::filesystem::permissions(root_ + "/reports.txt", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
    recorder_.networkResult = false;
    send(true);
    EXPECT_TRUE(std::filesystem::exists(root_ + "/reports.txt")) << "not sent: kept";
    recorder_.networkResult = true;
    EXPECT_TRUE(send(true));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/reports.txt"));
    // The copy the send carried holds the earlier reports and the current one after them.
    const std::string carried = ReadFile(recorder_.network.back().files.at(0).path);
    // The carried copy starts with the earlier report and also contains the current report's
    // exception message.
    EXPECT_EQ(carried.rfind("older report\r\n", 0), 0u) << carried;
    EXPECT_NE(carried.find(GetHeaderValue(exception_->BugReport(true), "exception message")),
              std::string::npos)
        << carried;
}

TEST_F(SendDriverTest, AutomaticSaveRules) {
    struct Case {
        // The rows show that automatic saving writes only when autoSave is on. With
        // autoSaveIfNotSent it writes only once sending is over and the report was not sent;
        // without it, it writes even before sending ends.
        bool autoSave, ifNotSent, sendingOver, sent;
        bool saved;
    };
    const std::vector<Case> cases = {
        {true, false, false, false, true},  {true, true, false, false, false},
        {true, true, true, false, true},    {true, true, true, true, false},
        {false, false, true, false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string file = root_ + "/auto" + std::to_string(index++) + ".txt";
        exception_ = TIQEException::Create(*fixture_.settings_, fixture_.Request());
        exception_->SetBugRepFile(file);
        exception_->SetAutoSave(c.autoSave);
        exception_->SetAutoSaveIfNotSent(c.ifNotSent);
        if (c.sent) {
            exception_->MarkSent();
        }
        AutoSaveBugReport(*exception_, c.sendingOver);
        // index was already incremented for the file name, so the message gives the case number
        // counted from 1.
        EXPECT_EQ(std::filesystem::exists(file), c.saved) << index;
        if (c.saved) {
            std::filesystem::remove(file);
            // The second call, even with sending over, must write nothing: a report is saved
            // automatically at most once per exception.
            AutoSaveBugReport(*exception_, true);
            EXPECT_FALSE(std::filesystem::exists(file)) << "only once";
        }
    }
}

TEST_F(SendDriverTest, BackgroundSendIsAwaitedByClose) {
    exception_->SetUploadViaHttp(true);
    exception_->SetHttpServer("127.0.0.1/up");
    std::atomic<bool> finished = false;
    TSendChannels slow = recorder_.channels();
    // The slow channel needs 300 ms, so a background send is still running when the process tries
    // to end or a short wait gives up.
    slow.network = [&](const TNetworkSend&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
        return true;
    };
    services_.send.channels.Set(slow);
    // Each end in a child process: close waits for the send and ends with 1; restart starts
    // a new copy (here this test program running no test) and ends with 2.
    for (const auto& [action, exitCode] : {std::pair{10, 1}, std::pair{9, 2}}) {
        // Each action ends the process, so it runs in a forked child and only the parent checks
        // the exit code. The child's finished flag is its own copy.
        const pid_t child = fork();
        if (child == 0) {
            char program[] = "crashreport_tests";
            char noTest[] = "--gtest_filter=-*";
            char* arguments[] = {program, noTest, nullptr};
            // The recorded command line carries a filter that excludes every test, so a restart
            // launches this program without running any tests.
            RecordProgramCommandLine(2, arguments);
            SendBugReport(services_.send, "report", nullptr, box_, exception_, true, true);
            RunBoxAction(*exception_, action, box_, services_.box);
            _exit(finished ? 3 : 4); // never reached
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), exitCode) << action;
    }
    // In the parent the background send returns true at once; waiting for the send thread then
    // lets the slow channel finish.
    EXPECT_TRUE(SendBugReport(services_.send, "report", nullptr, box_, exception_, true, true));
    exception_->WaitForSendThread();
    EXPECT_TRUE(finished);

    // A send that outlasts the limit is left to end with the process.
    finished = false;
    SendBugReport(services_.send, "report", nullptr, box_, exception_, true, true);
    // 50 ms is shorter than the channel's 300 ms, so the wait gives up; the next wait finds no
    // thread left and returns true.
    EXPECT_FALSE(exception_->WaitForSendThread(std::chrono::milliseconds(50)));
    EXPECT_TRUE(exception_->WaitForSendThread(std::chrono::milliseconds(50))) << "none left";
    // The slow lambda captures finished by reference, so the test polls for up to 3000 × 10 ms, 30
    // seconds, until the abandoned send has finished and no longer touches it.
    for (int i = 0; i < 3000 && !finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(finished);
}

// The whole road of an upload: the driver's fields and files as a real server on loopback
// reads them.
TEST_F(SendDriverTest, UploadCarriesTheMailFieldsAndTheReport) {
    services_.send.channels.Set(SystemSendChannels());
    NetStandIn server(root_, {"http"});
    exception_->SetUploadViaHttp(true);
    exception_->SetHttpServer("http://127.0.0.1/bugs/upload.php");
    exception_->SetHttpPort(server.port());
    exception_->SetMailFrom("Pat <pat@example.test>");
    exception_->SetMailBody("see attachment");
    exception_->AddFields()->SetContent("Version", "3.0");
    const std::string report = exception_->BugReport(true);
    ASSERT_TRUE(SendBugReport(services_.send, report, nullptr, box_, exception_, false, true));
    const auto records = server.records();
    ASSERT_EQ(records.size(), 1u);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const QJsonValue& field : records[0]["fields"].toArray()) {
        fields.emplace_back(field.toArray()[0].toString().toStdString(),
                            field.toArray()[1].toString().toStdString());
    }
    // Added fields come before the mail fields, and the set MailFrom replaces the default sender.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Version", "3.0"},
        {"MailFrom", "Pat <pat@example.test>"},
        {"MailSubject", "bug in std::runtime_error"},
        {"MailBody", "see attachment"},
        {"MailAddr", "bugs@example.test"}};
    EXPECT_EQ(fields, expected);
    const QJsonArray files = records[0]["files"].toArray();
    // Without a zip name or attachments, the report travels alone as field "BugReport", file
    // "bugreport.txt".
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject()["name"].toString(), "BugReport");
    EXPECT_EQ(files[0].toObject()["filename"].toString(), "bugreport.txt");
    const QByteArray sent = QByteArray::fromHex(files[0].toObject()["hex"].toString().toLatin1());
    EXPECT_NE(sent.toStdString().find(GetHeaderValue(report, "exception message")),
              std::string::npos);
}

// Opening the mail program delivers nothing: the report file keeps every report, the current
// one added, the report does not count as sent, and one message says what really happened and
// where the file is.
TEST_F(SendDriverTest, MailProgramEndsKeepTheReportFileAndTellTheTruth) {
    const std::string file = root_ + "/reports.txt";
    struct Case {
        TMapiResult mapi;
        TOpenResult mailto;
        std::string message; // before the file's path
        bool handedOver;
    };
    const std::vector<Case> cases = {
        {TMapiResult::Opened, TOpenResult::Failed,
         "Your mail program was opened with a new mail, and the bug report was offered to it as "
         "an attachment.",
         true},
        {TMapiResult::Failed, TOpenResult::Opened,
         "Your mail program was opened with a new mail, without the bug report", true},
        {TMapiResult::NoMailProgram, TOpenResult::NoHandler,
         "Sorry, sending the bug report didn't work.\n\nNo mail program was found", false},
        {TMapiResult::Failed, TOpenResult::Failed, "Sorry, sending the bug report didn't work.",
         false},
    };
    for (const Case& c : cases) {
        // Each case starts from one older report, with permissions limited to the owner, attaching
        // and deleting switched on, and both mail-program channels enabled.
        std::ofstream(file, std::ios::trunc) << "older report\r\n\r\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
        exception_ = TIQEException::Create(*fixture_.settings_, fixture_.Request());
        exception_->SetMailAddr("bugs@example.test");
        exception_->SetMailSubj("bug in %exceptClass%");
        exception_->SetBugRepFile(file);
        exception_->SetAttachBugRepFile(true);
        exception_->SetDelBugRepFile(true);
        exception_->SetMailViaMapi(true);
        exception_->SetMailViaMailto(true);
        recorder_.calls.clear();
        recorder_.mapiResult = c.mapi;
        recorder_.mailtoResult = c.mailto;
        box_->errors.clear();
        // The return value is true whenever a mail program was opened, even though nothing counts
        // as sent.
        EXPECT_EQ(send(false), c.handedOver) << c.message;
        // Once MAPI has opened the mail program, mailto is never tried; any other MAPI result
        // falls through to mailto.
        const std::vector<std::string> calls =
            c.mapi == TMapiResult::Opened
                ? std::vector<std::string>{"mapi"}
                : std::vector<std::string>{"mapi",
                                           "mailto bugs@example.test bug in std::runtime_error"};
        EXPECT_EQ(recorder_.calls, calls) << c.message;
        EXPECT_FALSE(exception_->Sent()) << c.message;
        const std::string kept = ReadFile(file);
        EXPECT_EQ(kept.rfind("older report", 0), 0u) << c.message;
        EXPECT_NE(kept.find(GetHeaderValue(exception_->BugReport(true), "exception message")),
                  std::string::npos)
            << c.message;
        ASSERT_EQ(box_->errors.size(), 1u) << c.message;
        const std::string& told = box_->errors[0];
        EXPECT_EQ(told.rfind(c.message, 0), 0u) << told;
        // The message names the report file after a blank line.
        EXPECT_NE(told.find("\n\n" + file), std::string::npos) << told;
    }
}

// A report the mail program gets as the attachment is no delivery either: no message claims
// that it went out, and without a path to name none is made up.
TEST(SendMessages, NameTheFileOnlyWhenThereIsOne) {
    // With an empty path no line break is added, so no path line appears.
    EXPECT_EQ(MailWithReportText("").find("\n"), std::string::npos);
    EXPECT_NE(ReportNotAttachedText("").find("could not be saved"), std::string::npos);
    EXPECT_NE(ReportNotAttachedText("/r/bugreport.txt").find("/r/bugreport.txt"),
              std::string::npos);
}

// Only a confirmed delivery takes reports out of the file, and only those it carried.
TEST_F(SendDriverTest, ADeliveryRemovesOnlyTheReportsItCarried) {
    const std::string file = root_ + "/reports.txt";
    // Each report ends with a blank line and carries its own date/time line.
    const std::string older = "date/time : 1\r\nolder report\r\n\r\n";
    const std::string newer = "date/time : 2\r\nnewer report\r\n\r\n";
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        const char* zip;  // the report's zip name
        std::string left; // "" : the file is gone
    };
    // The expected leftovers show the rules. The carried reports are removed when they still stand
    // at the start of the file, and anything appended after them stays. A file rewritten so it no
    // longer starts with them is left as rewritten. When the report's archive cannot be made, the
    // file is left as it was before the send.
    const std::vector<Case> cases = {
        {"unchanged", {}, "", ""},
        {"a report added during the send", [&] { std::ofstream(file, std::ios::app) << newer; }, "",
         newer},
        {"the file rewritten during the send",
         [&] { std::ofstream(file, std::ios::trunc) << newer << older; }, "", newer + older},
        {"the report's archive could not be made", {}, "planted.zip", older},
    };
    // A directory with the zip's name in the temporary folder makes the archive impossible to
    // create; only the case that names planted.zip uses it.
    std::filesystem::create_directories(GetReportTempFolder() + "planted.zip");
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::trunc) << older;
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
        exception_ = TIQEException::Create(*fixture_.settings_, fixture_.Request());
        exception_->SetBugRepFile(file);
        exception_->SetUploadViaHttp(true);
        exception_->SetHttpServer("127.0.0.1/up");
        exception_->SetAttachBugRepFile(true);
        exception_->SetDelBugRepFile(true);
        exception_->SetBugRepZip(c.zip);
        exception_->AddAttachs()->Add(root_ + "/extra.txt", "extra.txt", "", "Extra");
        std::ofstream(root_ + "/extra.txt") << "extra";
        // Appending the current report makes the file hold the older report followed by the
        // current one before the send.
        ASSERT_TRUE(SaveBugReportFile("", exception_->BugReport(true), *exception_, true));
        const std::string beforeSend = ReadFile(file);
        recorder_.networkResult = true;
        recorder_.duringNetwork = c.meanwhile;
        EXPECT_TRUE(send(true)) << c.name;
        EXPECT_TRUE(exception_->Sent()) << c.name;
        if (c.left.empty()) {
            EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        } else if (std::string(c.zip).empty()) {
            // In the "unchanged" case the file is gone instead.
            EXPECT_EQ(ReadFile(file), c.left) << c.name;
        } else {
            EXPECT_EQ(ReadFile(file), beforeSend) << c.name;
        }
    }
}

// An upload server that takes the request and never answers: the failure is told with what the
// mail program did, and the reports stay.
TEST_F(SendDriverTest, StalledUploadIsShownAndTheReportsStay) {
    // A loopback listener that never answers makes the HTTP upload wait for a reply.
    const LoopbackListener stalled = listenOnLoopback(4, SOCK_CLOEXEC);
    ASSERT_NE(stalled.port, 0);
    TSendChannels channels = recorder_.channels();
    // The network channel is the real sender, so it records no call; MAPI and mailto stay
    // recorded.
    channels.network = SendViaNetwork;
    // A 300 ms reply limit makes the stalled upload fail quickly.
    channels.timeouts.replyMs = 300;
    services_.send.channels.Set(channels);
    const std::string file = root_ + "/reports.txt";
    std::ofstream(file) << "older report\r\n\r\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    exception_->SetUploadViaHttp(true);
    exception_->SetHttpServer("http://127.0.0.1/bugs/upload.php");
    exception_->SetHttpPort(stalled.port);
    exception_->SetAttachBugRepFile(true);
    exception_->SetDelBugRepFile(true);
    exception_->SetMailViaMapi(true);
    exception_->SetMailViaMailto(true);
    recorder_.mailtoResult = TOpenResult::Opened;
    box_->log = &recorder_.calls;
    // The call returns true because mailto opened the mail program, though the upload failed and
    // nothing counts as sent.
    EXPECT_TRUE(send(false));
    ::close(stalled.fd);
    EXPECT_EQ(recorder_.calls,
              (std::vector<std::string>{
                  "mapi", "mailto bugs@example.test bug in std::runtime_error", "message"}))
        << "what happened is told once it is known";
    // The message starts with the failed upload's URL, then the report-file text naming the file.
    EXPECT_EQ(box_->errors[0].rfind("The bug report could not be uploaded to "
                                    "http://127.0.0.1/bugs/upload.php.\n\n" +
                                        ReportNotAttachedText(file),
                                    0),
              0u)
        << box_->errors[0];
    EXPECT_FALSE(exception_->Sent());
    EXPECT_EQ(ReadFile(file).rfind("older report", 0), 0u) << "the reports stay";
}
