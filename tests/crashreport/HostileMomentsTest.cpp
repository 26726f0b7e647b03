// The crash reporter at hostile moments: no display, files planted by another user, signals
// sent from outside, a second fault while the box is up, a fault of the reporter itself.
#include "CrasherRun.h"
#include "TestTools.h"
#include "XvfbServer.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user that planted files are handed to; chown to it needs privilege, so the tests that use it
// skip when chown fails.
constexpr uid_t noUser = 65534;

class HostileMomentsTest : public TempFolderTest {
protected:
    std::string reportFile() const { return root_ + "/report.txt"; }
    std::string report(const std::string& path) const {
        // Carriage returns are removed so the text compares line by line. Errors are discarded, so
        // a missing file reads as empty text.
        return RunCommand("tr -d '\\r' < '" + path + "' 2>/dev/null");
    }
    pid_t startWaiting(const std::vector<std::string>& environment = {}) {
        // Waits until the crasher writes "ready" into its .seen file, so that any signal sent
        // afterwards reaches a process that has announced it is ready.
        const pid_t child = startCrasher({"wait", reportFile()}, environment);
        EXPECT_FALSE(linesOnceShowing(reportFile() + ".seen", "ready").empty());
        return child;
    }
};

// The crash-UI process the crasher started: its child with that option; 0 when there is none.
pid_t crashUiChildOf(pid_t parent) {
    // pgrep -P limits the match to direct children of the parent, and -f matches the whole command
    // line for the --crash-ui option. stol reads the first process id printed.
    const std::string output =
        RunCommand("pgrep -P " + std::to_string(parent) + " -f -- --crash-ui");
    return output.empty() ? 0 : static_cast<pid_t>(std::stol(output));
}

// Generous for a loaded machine: the reporter itself needs a few seconds.
constexpr int endBound = 120;

TEST_F(HostileMomentsTest, CrashWithoutARealDisplayEndsByTheAutomaticRules) {
    // Neither platform has a real display. The run must still end with exit code 1 and leave
    // exactly one report.
    for (const char* platform : {"offscreen", "minimal"}) {
        SCOPED_TRACE(platform);
        std::filesystem::remove(reportFile());
        const pid_t child =
            startCrasher({"segv-late", reportFile()},
                         {"CRASHER_SHOW=0", std::string("QT_QPA_PLATFORM=") + platform});
        const int status = statusWithin(child, endBound);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(countOf(report(reportFile()), "exception number"), 1);
    }
}

TEST_F(HostileMomentsTest, PlantedReportFileStaysUntouchedAndAPrivateOneTakesTheReport) {
    // The root becomes world-writable with the sticky bit, and the planted report file is given to
    // another user with mode 0666.
    chmod(root_.c_str(), 01777);
    std::ofstream(reportFile()) << "planted\n";
    chmod(reportFile().c_str(), 0666);
    if (chown(reportFile().c_str(), noUser, noUser) != 0) {
        GTEST_SKIP() << "cannot give a file to another user";
    }
    const std::string errors = root_ + "/errors.txt";
    const pid_t child = startCrasher({"segv-main", reportFile()}, {"CRASHER_ERRORS=" + errors});
    const int status = statusWithin(child, endBound);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

    // The planted file keeps its content and mode. The report goes to a new file named with the
    // child's pid and ten letters or digits, with mode 0600 and owned by this user, and the errors
    // file names it.
    EXPECT_EQ(report(reportFile()), "planted");
    struct stat planted {};
    stat(reportFile().c_str(), &planted);
    EXPECT_EQ(planted.st_mode & 07777, 0666u);
    const std::regex made("report-" + std::to_string(child) + "-[A-Za-z0-9]{10}\\.txt");
    std::string privatePath;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        if (std::regex_match(entry.path().filename().string(), made)) {
            privatePath = entry.path().string();
        }
    }
    struct stat written {};
    ASSERT_EQ(stat(privatePath.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0600u);
    EXPECT_EQ(written.st_uid, geteuid());
    EXPECT_EQ(countOf(report(privatePath), "exception number"), 1);
    EXPECT_NE(report(errors).find(privatePath), std::string::npos) << report(errors);
}

TEST_F(HostileMomentsTest, SignalSentFromOutsideNamesItsSender) {
    // The report must name this test's process as the sender. sigabbrev_np gives the signal's name
    // without the "SIG" prefix, for example "SEGV".
    const std::string self = "sent by process " + std::to_string(getpid()) + " (";
    for (const int signal : {SIGSEGV, SIGFPE}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(reportFile());
        std::filesystem::remove(reportFile() + ".seen");
        const pid_t child = startWaiting();
        kill(child, signal);
        const int status = statusWithin(child, endBound);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string text = report(reportFile());
        EXPECT_NE(text.find(std::string("exception message : Signal SIG") + sigabbrev_np(signal) +
                            " " + self),
                  std::string::npos)
            << text;
        // A signal sent from outside must not be described as a real access violation or division
        // fault.
        EXPECT_EQ(text.find("Access violation"), std::string::npos);
        EXPECT_EQ(text.find("Integer division"), std::string::npos);
    }
}

TEST_F(HostileMomentsTest, SecondFaultWhileTheBoxIsUpKeepsTheFirstReport) {
    const pid_t child =
        startCrasher({"segv-main", reportFile()}, {"CRASHER_SHOW=0", "CRASHER_BOX=wait"});
    ASSERT_FALSE(linesOnceShowing(reportFile() + ".seen", "box").empty());
    // The failing main thread holds SIGSEGV blocked: the kernel hands these to other threads.
    for (int i = 0; i < 5; ++i) {
        kill(child, SIGSEGV);
        usleep(100000);
    }
    int status = 0;
    // WNOHANG returns 0 only while the child is still running, so none of the later faults may
    // have ended it.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "ended while the box was up: " << status;
    // Creating the .release file lets the waiting box close, after which the child exits.
    std::ofstream(reportFile() + ".release");
    status = statusWithin(child, endBound);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string text = report(reportFile());
    EXPECT_EQ(countOf(text, "exception number"), 1) << text;
    EXPECT_NE(text.find("Access violation at address"), std::string::npos) << text;
}

TEST_F(HostileMomentsTest, FaultOfTheReporterSavesThePendingReportFirst) {
    const pid_t child =
        startCrasher({"segv-thread", reportFile()}, {"CRASHER_SHOW=0", "CRASHER_BOX=fail"});
    const int status = statusWithin(child, endBound);
    // The reporter's own fault ends the process by SIGSEGV, but only after the pending report has
    // been written with one entry.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    const std::string text = report(reportFile());
    EXPECT_EQ(countOf(text, "exception number"), 1) << text;
    EXPECT_NE(text.find("Access violation at address"), std::string::npos) << text;
}

TEST_F(HostileMomentsTest, KilledCrashUiProcessIsStartedAgainAndShowsTheBox) {
    const XvfbServer display;
    if (!display.running()) {
        GTEST_SKIP() << "no Xvfb";
    }
    const pid_t child =
        startCrasher({"idle", reportFile()}, {"CRASHER_SHOW=0", "QT_QPA_PLATFORM=xcb"});
    ASSERT_FALSE(linesOnceShowing(reportFile() + ".seen", "ready").empty());
    // The crash-UI process must exist before the fault; killing it forces the reporter to start a
    // new one when the fault comes.
    const pid_t first = crashUiChildOf(child);
    ASSERT_NE(first, 0);
    kill(first, SIGKILL);
    usleep(200000);
    kill(child, SIGSEGV);
    pid_t second = 0;
    std::string window;
    // Polls every 100 ms, up to endBound seconds in all, first for a new crash-UI child and then
    // for a visible window of that child.
    for (int i = 0; i < endBound * 10 && window.empty(); ++i) {
        usleep(100000);
        second = second != 0 ? second : crashUiChildOf(child);
        if (second != 0) {
            window = RunCommand("xdotool search --onlyvisible --pid " + std::to_string(second) +
                                " 2>/dev/null");
        }
    }
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_FALSE(window.empty()) << "no box";
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "ended without a box: " << status;
    // The box stays up, so the child and the second crash-UI process are killed to end the test.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    if (second != 0) {
        kill(second, SIGKILL);
    }
}

} // namespace
