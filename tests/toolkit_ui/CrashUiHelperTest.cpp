/*
 * Tests the crash-UI helper process and the packet channel to it. The helper is started under an
 * Xvfb server. A ProgressAlert backed by HelperProgressView sends its updates over the channel,
 * and the test checks the resulting windows by title. An assistant run in the helper is driven
 * with xdotool keys and its entered values are checked in the answer. Further tests cover the
 * helper exiting when its peer dies, start-up failures, and ReadCrashUiPacket rejecting malformed
 * or truncated input.
 */
#include "CrashUiStart.h"
#include "X11TestTools.h"
#include "XvfbServer.h"
#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/channel/HelperProgressView.h"

#include <QProcess>
#include <QThread>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The third field of /proc/<pid>/stat is the process state. The process counts as gone if the file
// cannot be read or the state is Z, a zombie that has not been reaped yet.
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return !(stat >> pidText >> name >> state) || state == "Z";
}

} // namespace

TEST(CrashUiHelper, ShowsUpdatesFromTwoThreadsAndClosesPleaseWait) {
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    // Selects Qt's xcb platform so that the helper draws on the X server started above.
    const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    std::string why;
    auto helper = startFromWorker(CRASH_UI_HELPER, why);
    ASSERT_TRUE(helper) << why;

    auto owned = std::make_unique<ProgressAlert>("Sending the bug report", "",
                                                 std::make_shared<HelperProgressView>(helper));
    ProgressAlert& alert = *owned;
    alert.addArea("Collecting", 1000);
    alert.addArea("Compressing", 1000);
    ASSERT_TRUE(alert.show(true));
    EXPECT_TRUE(waitFor([] { return !windowsNamed("Sending the bug report").empty(); }));
    // The helper itself refuses a second window while one is shown.
    const auto again = helper->request({CrashUiMessage::ProgressShow, {"x", "1", "", "t"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->front(), "0");

    // Two threads update the same alert at once. The final title set after both join must be the
    // one that appears.
    std::thread a([&] {
        for (int p = 0; p <= 1000; p += 10) {
            alert.setPosition(p);
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 50; ++i) {
            alert.setTitle(i % 2 ? "Sending the bug report" : "Sending");
        }
        alert.nextArea();
    });
    a.join();
    b.join();
    alert.setTitle("Almost done");
    EXPECT_TRUE(waitFor([] { return !windowsNamed("Almost done").empty(); }));
    alert.close();
    EXPECT_TRUE(waitFor([] { return windowsNamed("Almost done").empty(); }));

    const pid_t pid = helper->pid();
    // The alert goes first because it holds the helper through its view. Dropping the helper then
    // closes the socket.
    owned.reset();
    helper.reset();
    EXPECT_TRUE(waitFor([pid] { return processGone(pid); }))
        << "the helper quits when its socket closes";
}

TEST(CrashUiHelper, RunsAnAssistantAndAnswersWhatWasEntered) {
    XvfbServer xvfb("640x480x24");
    ASSERT_TRUE(xvfb.running());
    const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    std::string why;
    auto helper = startFromWorker(CRASH_UI_HELPER, why);
    ASSERT_TRUE(helper) << why;
    AssistantAnswer answer;
    // RunAssistantInHelper blocks until the helper answers, so it runs on its own thread while
    // this thread types into the pages.
    std::thread handling([&] {
        answer = RunAssistantInHelper(*helper, {"Bug report", {"DetailsForm", "ContactForm"}, {}},
                                      nullptr);
    });
    ASSERT_TRUE(waitFor([] { return !windowsNamed("Bug report").empty(); }));
    const std::string firstPage = windowsNamed("Bug report");
    // Without a window manager the keys go to the window under the pointer. The page starts
    // in the memo; past the last item Tab comes to Continue.
    QProcess::execute("xdotool", {"mousemove", "320", "240", "type", "it broke"});
    QProcess::execute("xdotool", {"key", "Tab", "Return"});
    // Each page is a window of its own.
    ASSERT_TRUE(waitFor([&] {
        const std::string page = windowsNamed("Bug report");
        return !page.empty() && page != firstPage;
    }));
    QThread::msleep(300);
    QProcess::execute("xdotool", {"mousemove", "320", "240", "key", "Escape"});
    handling.join();
    EXPECT_EQ(answer.modalResult, 3) << "Escape cancels the second page";
    ASSERT_FALSE(answer.items.empty());
    EXPECT_EQ(answer.items[0].page, "DetailsForm");
    // The first page was left with Continue, and its memo holds the typed text.
    EXPECT_EQ(answer.items[0].pageResult, 1);
    EXPECT_EQ(answer.items[0].item, "DetailsMemo");
    EXPECT_EQ(answer.items[0].value, "it broke");
}

TEST(CrashUiHelper, ExitsWhenTheFailingProcessDies) {
    const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    // A stand-in failing process: it starts the helper on a socket pair and waits to be killed.
    QProcess parent;
    // Python is taken from TAMBERLY_PYTHON, or /usr/bin/python3 by default. The script hands the
    // helper one end of a socket pair as descriptor 9, prints the helper's pid and then sleeps.
    parent.start(qEnvironmentVariable("TAMBERLY_PYTHON", "/usr/bin/python3"), {"-c", R"(
import os, socket, struct, subprocess, sys, time
ours, theirs = socket.socketpair()
os.dup2(theirs.fileno(), 9, inheritable=True)
helper = subprocess.Popen([sys.argv[1], '--crash-ui', '9', '0'], pass_fds=(9,))
head = ours.recv(5)
assert head == struct.pack('<I', 1) + b'\x01', head
print(helper.pid, flush=True)
time.sleep(600)
)",
                                                                               CRASH_UI_HELPER});
    // Waits up to 60 s for the pid line. On failure, the script's error output is shown.
    ASSERT_TRUE(parent.waitForReadyRead(60000)) << parent.readAllStandardError().toStdString();
    const pid_t helperPid = parent.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(helperPid, 0);
    EXPECT_FALSE(processGone(helperPid));
    // Killing the parent closes its end of the socket pair, which is what the helper must notice.
    kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    parent.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return processGone(helperPid); }));
}

TEST(CrashUiHelper, FailsToStartWithoutTheProgramOrADisplay) {
    std::string why;
    // The failure reason names the program that could not be started.
    EXPECT_FALSE(startFromWorker("/nonexistent/tamberly", why));
    EXPECT_NE(why.find("/nonexistent/tamberly"), std::string::npos) << why;

    // With all three display variables cleared the helper cannot open a window, and the reason
    // says it "did not start".
    const ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    const ScopedEnv display("DISPLAY", nullptr);
    const ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    why.clear();
    EXPECT_FALSE(startFromWorker(CRASH_UI_HELPER, why));
    EXPECT_NE(why.find("did not start"), std::string::npos) << why;

    // Without a helper the alert shows nothing and every update is harmless.
    ProgressAlert alert("t", "", std::make_shared<HelperProgressView>(nullptr));
    EXPECT_FALSE(alert.show(true));
    alert.setPosition(10);
    alert.close();
}

TEST(CrashUiChannel, RejectsMessagesThatDoNotFit) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // An empty middle field must survive the round trip as well.
    ASSERT_TRUE(WriteCrashUiPacket(fds[0], {CrashUiMessage::ProgressText, {"a", "", "long"}}));
    const auto packet = ReadCrashUiPacket(fds[1]);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type, CrashUiMessage::ProgressText);
    EXPECT_EQ(packet->fields, (std::vector<std::string>{"a", "", "long"}));

    const std::string bad[] = {
        std::string("\xFF\xFF\xFF\x7F", 4),           // beyond the size limit
        std::string("\x06\0\0\0\x0C\x09\0\0\0x", 10), // a field longer than the message
        std::string("\0\0\0\0", 4),                   // no type byte
    };
    // Each malformed input gets a fresh socket pair, so bytes left over from one cannot affect the
    // next read.
    for (const std::string& bytes : bad) {
        ASSERT_EQ(write(fds[0], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        EXPECT_FALSE(ReadCrashUiPacket(fds[1]));
        close(fds[0]);
        close(fds[1]);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    }
    // With the writing end closed, the reader reaches end of file and returns no packet.
    close(fds[0]);
    EXPECT_FALSE(ReadCrashUiPacket(fds[1])) << "the peer is gone";
    close(fds[1]);
}
