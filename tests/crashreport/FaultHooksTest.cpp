#include "crashreport/capture/FaultHooks.h"

#include "CrasherRun.h"
#include "TestTools.h"
#include "crashreport/capture/ExceptObjects.h"
#include "crashreport/capture/FallbackException.h"
#include "crashreport/capture/ThreadNames.h"

#include <QtGlobal>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

struct CrashRow {
    const char* row;
    const char* className;
    const char* message; // the start of the exception message
    int exitCode;
    bool goesOn;                     // the program continues after the report
    const char* firstThread;         // named in the first thread's stack
    const char* firstLine = nullptr; // the end of that stack's first line
    const char* caughtAt = nullptr;  // the end of the first line where it was caught
};

void PrintTo(const CrashRow& row, std::ostream* out) {
    *out << row.row;
}

class CrashRowTest : public TempFolderTest, public ::testing::WithParamInterface<CrashRow> {};

// The first thread section of the report: the one that failed.
std::string firstThreadSection(const std::string& report) {
    const std::size_t start = report.find("\n\n", report.find("exception message"));
    if (start == std::string::npos) {
        return {};
    }
    return report.substr(start + 2, report.find("\n\n", start + 2) - start - 2);
}

TEST_P(CrashRowTest, OneReportNamesTheFailureAndTheProgramEndsAsItShould) {
    const CrashRow& row = GetParam();
    const std::string reportFile = root_ + "/report.txt";
    const int status = waitForStatus(startCrasher({row.row, reportFile}));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), row.exitCode);
    const std::vector<std::string> seen = fileLines(reportFile + ".seen");
    EXPECT_EQ(!seen.empty() && seen.back() == "continued", row.goesOn);

    std::string report = RunCommand("tr -d '\\r' < '" + reportFile + "'");
    EXPECT_EQ(countOf(report, "exception number"), 1) << report;
    EXPECT_NE(report.find(std::string("exception class   : ") + row.className), std::string::npos)
        << report;
    EXPECT_NE(report.find(std::string("exception message : ") + row.message), std::string::npos)
        << report;
    const std::string first = firstThreadSection(report);
    EXPECT_NE(first.find(row.firstThread), std::string::npos) << first;
    if (row.firstLine) {
        const std::size_t lineStart = first.find('\n') + 1;
        const std::string line = first.substr(lineStart, first.find('\n', lineStart) - lineStart);
        EXPECT_TRUE(line.ends_with(row.firstLine)) << first;
    }
    // Where it was caught: the reporter's catch itself is left out.
    if (row.caughtAt) {
        const std::size_t caught = first.find(">> caught at:\n");
        ASSERT_NE(caught, std::string::npos) << first;
        const std::size_t lineStart = caught + 14;
        const std::string line = first.substr(lineStart, first.find('\n', lineStart) - lineStart);
        EXPECT_TRUE(line.ends_with(row.caughtAt)) << first;
    }
    // The reporter's frames where the failing thread waits are left out; relative lines count
    // from the function's first line.
    for (const char* own :
         {"HandleException", "ReportCaughtException", "waitDispatching", "waitBlocking",
          "CheckThreadPause", "onTerminate", "onToolkitMessage"}) {
        EXPECT_EQ(report.find(own), std::string::npos) << own << "\n" << report;
    }
    EXPECT_EQ(report.find(" +-"), std::string::npos) << report;
}

const CrashRow crashRows[] = {
    {"segv-main", "QelException", "Access violation at address", 1, false, "writeThroughNull",
     "(anonymous namespace)::writeThroughNull"},
    {"segv-thread", "QelException", "Access violation at address", 1, false, "writeThroughNull"},
    {"segv-qthread", "QelException", "Access violation at address", 1, false, "writeThroughNull"},
    {"stack-overflow", "QelException", "Stack overflow at address", 1, false, "recurseForever"},
    {"early-thread-overflow", "QelException", "Stack overflow at address", 1, false,
     "recurseForever"},
    {"fpe", "QelException", "Integer division by zero at address", 1, false, "divideByZero"},
    {"abort", "QelException", "Abnormal program termination at address", 1, false, "abort"},
    {"uncaught-main", "std::runtime_error", "nobody catches this", 1, false, "throwUnhandled"},
    {"uncaught-thread", "std::runtime_error", "nobody catches this", 0, true,
     ">> created by main thread"},
    // The stack begins at the throw; where it was caught follows, from where the event was
    // delivered.
    {"slot", "std::logic_error", "thrown out of a slot", 0, true, "Thrower::fire", "Thrower::fire",
     "QCoreApplication::notifyInternal2"},
    {"qfatal", "QelException", "the toolkit cannot go on", 1, false, "QMessageLogger::fatal"},
};
INSTANTIATE_TEST_SUITE_P(Rows, CrashRowTest, ::testing::ValuesIn(crashRows), [](const auto& info) {
    std::string name = info.param.row;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// gdb names some frames with their parameter types, "ns::function(int*)": the name alone.
std::string withoutParameterTypes(std::string function) {
    int depth = 0;
    for (std::size_t i = function.size(); i > 0 && function.ends_with(')'); --i) {
        depth += function[i - 1] == ')' ? 1 : function[i - 1] == '(' ? -1 : 0;
        if (depth == 0) {
            function.erase(i - 1);
        }
    }
    return function;
}

// "function line" of the program's first three frames where the row throws, as the debugger's
// catch of the throw shows them; empty when the debugger may not trace here.
std::vector<std::string> debuggerThrowFrames(const std::string& row, const std::string& folder) {
    // The reporter's own real-time signals (thread stacks, tracing, thread hooks) pass through
    // the debugger: it would stop at the first of them otherwise.
    std::string passed;
    for (int signal = SIGRTMIN + 4; signal <= SIGRTMIN + 6; ++signal) {
        passed += " SIG" + std::to_string(signal);
    }
    const std::string output = RunCommand(
        "ASAN_OPTIONS=detect_leaks=0 gdb -batch -nx -ex 'handle" + passed +
        " nostop noprint pass' -ex 'catch throw' -ex run -ex 'bt 12' --args '" TAMBERLY_CRASHER
        "' " +
        row + " '" + folder + "/debugged.txt' 2>&1");
    std::vector<std::string> frames;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line) && frames.size() < 3;) {
        const std::size_t in = line.find(" in ");
        const std::size_t at = line.rfind(" at ");
        if (!line.starts_with("#") || in == std::string::npos || at == std::string::npos ||
            line.find("/crasher/Crasher.cpp:", at) == std::string::npos) {
            continue;
        }
        const std::string function =
            withoutParameterTypes(line.substr(in + 4, line.rfind(" (", at) - in - 4));
        frames.push_back(function + " " + line.substr(line.rfind(':') + 1));
    }
    return frames;
}

// gdb leaves out "(anonymous namespace)::" where the debug information is thin (Release):
// a report line names the same function when they agree without it.
std::string withoutAnonymousNamespaces(std::string name) {
    static const std::string anonymous = "(anonymous namespace)::";
    for (std::size_t at; (at = name.find(anonymous)) != std::string::npos;) {
        name.erase(at, anonymous.size());
    }
    return name;
}

bool namesTheFunction(const std::string& reportLine, const std::string& function) {
    return withoutAnonymousNamespaces(reportLine)
        .ends_with(" " + withoutAnonymousNamespaces(function));
}

std::string withoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class ThrowSiteTest : public TempFolderTest, public ::testing::WithParamInterface<const char*> {};

// An exception thrown three calls deep out of a timer slot, a QThread's run and a
// std::thread's function: the failing thread's stack begins at the throw with its callers,
// function and line, as the debugger shows them at the throw; the box's call-stack tab too,
// and the disassembly is the throwing function's.
TEST_P(ThrowSiteTest, ReportAndBoxBeginWhereTheExceptionWasThrown) {
    const std::vector<std::string> expected = debuggerThrowFrames(GetParam(), root_);
    if (expected.empty()) {
        GTEST_SKIP() << "this machine does not let the debugger trace";
    }
    ASSERT_EQ(expected.size(), 3u);
    const std::string reportFile = root_ + "/report.txt";
    waitForStatus(startCrasher({GetParam(), reportFile}, {"CRASHER_SHOW=0", "CRASHER_BOX=tabs"}));
    const std::string report = RunCommand("tr -d '\\r' < '" + reportFile + "'");
    std::istringstream section(firstThreadSection(report));
    std::vector<std::string> shown;
    for (std::string line; shown.size() < 4 && std::getline(section, line);) {
        shown.push_back(line);
    }
    ASSERT_EQ(shown.size(), 4u) << report;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string function = expected[i].substr(0, expected[i].rfind(' '));
        const std::string line = expected[i].substr(expected[i].rfind(' ') + 1);
        EXPECT_TRUE(namesTheFunction(shown[i + 1], function)) << expected[i] << "\n" << report;
        EXPECT_NE(shown[i + 1].find(" " + line + " "), std::string::npos) << expected[i] << "\n"
                                                                          << report;
    }
    // The disassembly marks the throw's call.
    const std::size_t listing = report.find("\n\ndisassembling:\n");
    ASSERT_NE(listing, std::string::npos) << report;
    std::istringstream listed(
        report.substr(listing + 2, report.find("\n\n", listing + 2) - listing));
    bool throwMarked = false;
    for (std::string line; std::getline(listed, line);) {
        throwMarked = throwMarked || (line.find(" >   call ") != std::string::npos &&
                                      line.ends_with("; __cxa_throw"));
    }
    EXPECT_TRUE(throwMarked) << report.substr(listing);
    std::vector<std::string> tab;
    for (const std::string& line : fileLines(reportFile + ".seen")) {
        if (line.starts_with("tab|") && tab.size() < 4) {
            tab.push_back(withoutTrailingBlanks(line.substr(4)));
        }
    }
    EXPECT_EQ(tab, shown);
}

INSTANTIATE_TEST_SUITE_P(Rows, ThrowSiteTest,
                         ::testing::Values("throw-deep-slot", "throw-deep-qthread",
                                           "throw-deep-thread"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(CrashRowThreads, ThreadsAreListedWithTheirCreatorWhileTheyRun) {
    char pattern[] = "/tmp/crasherthreadsXXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string report = root + "/report.txt";
    const int status = waitForStatus(startCrasher({"threads", report}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A std::thread and a QThread: made by the main thread, gone from the table once ended.
    EXPECT_EQ(
        fileLines(report + ".seen"),
        (std::vector<std::string>{"running 1", "running 1", "ended 0", "ended 0", "continued"}));
    std::filesystem::remove_all(root);
}

TEST(CrashRowThreads, FailingThreadIsShownWithItsCreator) {
    char pattern[] = "/tmp/crasherthreadsXXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string report = root + "/report.txt";
    waitForStatus(startCrasher({"segv-qthread", report}));
    const std::string text = RunCommand("tr -d '\\r' < '" + report + "'");
    EXPECT_NE(text.find(">> created by main thread"), std::string::npos) << text;
    std::filesystem::remove_all(root);
}

// The section of the report whose title begins with the text, without the title.
std::string threadSection(const std::string& report, const std::string& title) {
    const std::size_t start = report.find("\n\n" + title);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t body = report.find('\n', start + 2) + 1;
    return report.substr(body, report.find("\n\n", body) - body);
}

// The two lines after ">> created by ... at:".
std::vector<std::string> creatorLines(const std::string& section) {
    std::istringstream lines(section.substr(section.find(">> created by ")));
    std::vector<std::string> found;
    std::string line;
    std::getline(lines, line);
    while (found.size() < 2 && std::getline(lines, line)) {
        found.push_back(line);
    }
    return found;
}

using CrashRowReport = TempFolderTest;

TEST_F(CrashRowReport, ThreadsNamedThroughTheSystemAreTitledSoAndNameTheProgramsCall) {
    const std::string reportFile = root_ + "/report.txt";
    waitForStatus(startCrasher({"named-threads", reportFile}));
    const std::string report = RunCommand("tr -d '\\r' < '" + reportFile + "'");
    // The std::thread's constructor is the program's own code too, where it is not inlined.
    const struct {
        const char* title;
        const char* library; // where the thread was started
        const char* program; // the program's call
    } threads[] = {{"painter ($", "std::thread::_M_start_thread", ""},
                   {"loader ($", "QThread::start", "namedThreadsRow"}};
    for (const auto& thread : threads) {
        const std::string section = threadSection(report, thread.title);
        ASSERT_FALSE(section.empty()) << thread.title << "\n" << report;
        const std::vector<std::string> creator = creatorLines(section);
        ASSERT_EQ(creator.size(), 2u) << section;
        EXPECT_TRUE(creator[0].ends_with(thread.library)) << section;
        EXPECT_NE(creator[1].find(" crasher "), std::string::npos) << section;
        EXPECT_TRUE(creator[1].ends_with(thread.program)) << section;
    }
}

// With PauseThreads on, the main thread and a worker with an event loop stop at their next
// event while a failure is handled, and go on afterwards.
TEST_F(CrashRowReport, MainThreadAndEventLoopWorkerPauseWhileTheFailureIsHandled) {
    const std::string reportFile = root_ + "/report.txt";
    const int status = waitForStatus(startCrasher({"pause", reportFile}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> seen = fileLines(reportFile + ".seen");
    // A tick already under way when the pause came may still count.
    int mainTicks = -1;
    int workerTicks = -1;
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(
        std::sscanf(seen.front().c_str(), "paused main %d worker %d", &mainTicks, &workerTicks), 2)
        << seen.front();
    EXPECT_LE(mainTicks, 1);
    EXPECT_LE(workerTicks, 1);
    EXPECT_EQ(seen.back(), "resumed main 1 worker 1");
}

TEST(CrashRowExit, ExitWithoutShutDownIsNoFailure) {
    char pattern[] = "/tmp/crasherexitXXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string reportFile = root + "/report.txt";
    const int status = waitForStatus(startCrasher({"exit", reportFile}));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_FALSE(std::filesystem::exists(reportFile));
    std::filesystem::remove_all(root);
}

TEST(CrashRowStartUp, ReporterThatCannotStartEndsTheProgramWithAnError) {
    char pattern[] = "/tmp/crasherstartXXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string errors = root + "/errors.txt";
    const pid_t child =
        startCrasher({"no-threads", root + "/report.txt"}, {"CRASHER_ERRORS=" + errors});
    const int status = waitForStatus(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(RunCommand("cat '" + errors + "'")
                  .find("qelExcept: internal error. please notify support@crasher.example"),
              std::string::npos);
    std::filesystem::remove_all(root);
}

TEST(FallbackException, MessageNamesTheSignalAndTheAddresses) {
    const std::uintptr_t sp = 0x7ffc00010000;
    const struct {
        TFaultSignal fault;
        const char* message;
    } table[] = {
        {{SIGSEGV, SEGV_MAPERR, 0x401000, 0x10, sp, true},
         "Access violation at address $0000000000401000, accessing address $0000000000000010 "
         "(SIGSEGV)"},
        {{SIGSEGV, SEGV_MAPERR, 0x401000, sp - 8, sp, true},
         "Stack overflow at address $0000000000401000, accessing address $00007ffc0000fff8 "
         "(SIGSEGV)"},
        {{SIGSEGV, SI_USER, 0x401000, 0, sp, false, 4321, "bash"},
         "Signal SIGSEGV sent by process 4321 (bash), received at address $0000000000401000"},
        {{SIGFPE, SI_QUEUE, 0x401000, 0, sp, false, 4321, ""},
         "Signal SIGFPE sent by process 4321, received at address $0000000000401000"},
        {{SIGFPE, FPE_INTDIV, 0x401000, 0x401000, sp, true},
         "Integer division by zero at address $0000000000401000 (SIGFPE)"},
        {{SIGABRT, SI_TKILL, 0x7f0000001000, 0, sp, false},
         "Abnormal program termination at address $00007f0000001000 (SIGABRT)"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(FaultSignalMessage(row.fault), row.message);
    }
}

std::exception_ptr ownCreator(const TFaultSignal&) {
    return std::make_exception_ptr(std::runtime_error("the program's own"));
}

TEST(FallbackException, AClassAlreadySetStaysAndARecordedFaultIsUsedOnce) {
    std::atomic<TFallbackExceptCreator> creator{ownCreator};
    InstallFallbackExceptClass(creator);
    EXPECT_EQ(GetExceptMessage(MakeFallbackException(CurrentThreadId(), {}, creator)),
              "the program's own");

    creator = nullptr;
    InstallFallbackExceptClass(creator);
    RecordFaultSignal({SIGBUS, BUS_ADRERR, 0x401000, 0x20, 0, true});
    const TFaultSignal known{SIGBUS, BUS_ADRERR, 0x401000, 0, 0, false};
    const std::exception_ptr recorded = MakeFallbackException(CurrentThreadId(), known, creator);
    EXPECT_EQ(GetClassName(recorded), "QelException");
    EXPECT_EQ(GetExceptMessage(recorded),
              "Bus error at address $0000000000401000, accessing address $0000000000000020 "
              "(SIGBUS)");
    EXPECT_EQ(GetExceptMessage(MakeFallbackException(CurrentThreadId(), known, creator)),
              "Bus error at address $0000000000401000 (SIGBUS)");
}

// Stand-ins for what the program had before the hooks and what came after them.
void earlierSignal(int, siginfo_t*, void*) {}
void laterSignal(int, siginfo_t*, void*) {}
void earlierTerminate() {
    std::abort();
}
void laterTerminate() {
    std::abort();
}
void earlierMessages(QtMsgType, const QMessageLogContext&, const QString&) {}
void laterMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void installSignal(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction* old) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigaction(signal, &action, old);
}

void (*signalHandler(int signal))(int, siginfo_t*, void*) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_sigaction;
}

TEST(FaultHooksShutDown, RestoresWhatWasThereButKeepsWhatCameAfter) {
    struct sigaction oldSegv {
    }, oldBus{};
    installSignal(SIGSEGV, earlierSignal, &oldSegv);
    installSignal(SIGBUS, earlierSignal, &oldBus);
    const std::terminate_handler oldTerminate = std::set_terminate(earlierTerminate);
    const QtMessageHandler oldMessages = qInstallMessageHandler(earlierMessages);

    InstallFaultHooks();
    EXPECT_NE(signalHandler(SIGSEGV), earlierSignal);
    EXPECT_NE(std::get_terminate(), earlierTerminate);
    // Installed after the hooks: SIGBUS, terminate and the message handler.
    installSignal(SIGBUS, laterSignal, nullptr);
    std::set_terminate(laterTerminate);
    qInstallMessageHandler(laterMessages);
    RemoveFaultHooks();

    EXPECT_EQ(signalHandler(SIGSEGV), earlierSignal);
    EXPECT_EQ(signalHandler(SIGBUS), laterSignal);
    EXPECT_EQ(std::get_terminate(), laterTerminate);
    EXPECT_EQ(qInstallMessageHandler(oldMessages), laterMessages);

    InstallFaultHooks();
    RemoveFaultHooks();
    EXPECT_EQ(std::get_terminate(), laterTerminate);
    EXPECT_EQ(signalHandler(SIGSEGV), earlierSignal);

    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    std::set_terminate(oldTerminate);
}

// A signal sent to the process while a reporter thread starts must not reach it before it
// knows it is the reporter's: it would hand the signal over as its own failure, and wait for
// the handling thread that started it and waits for it in turn.
TEST(ReporterThreads, TakeNoFaultSignalUntilTheyCountAsTheReporters) {
    const auto blocked = [] {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&mask, SIGSEGV) == 1 && sigismember(&mask, SIGFPE) == 1;
    };
    bool blockedAtFirst = false;
    bool blockedOnceMarked = true;
    bool marked = false;
    StartReporterThread([&] {
        return std::thread([&] {
            blockedAtFirst = blocked();
            BeginReporterThread();
            blockedOnceMarked = blocked();
            marked = IsReporterThread();
        });
    }).join();
    EXPECT_TRUE(blockedAtFirst);
    EXPECT_FALSE(blockedOnceMarked);
    EXPECT_TRUE(marked);
    EXPECT_FALSE(blocked()) << "the starting thread keeps them blocked";
}

} // namespace
