#include "crashreport/FaultHooks.h"

#include "CrasherRun.h"
#include "TestTools.h"
#include "crashreport/ExceptObjects.h"
#include "crashreport/FallbackException.h"

#include <QtGlobal>
#include <algorithm>
#include <csignal>
#include <exception>
#include <filesystem>
#include <stdexcept>

namespace {

struct CrashRow {
    const char* row;
    const char* className;
    const char* message; // the start of the exception message
    int exitCode;
    bool goesOn;             // the program continues after the report
    const char* firstThread; // named in the first thread's stack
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
    EXPECT_NE(firstThreadSection(report).find(row.firstThread), std::string::npos)
        << firstThreadSection(report);
}

const CrashRow crashRows[] = {
    {"segv-main", "QelException", "Access violation at address", 1, false, "writeThroughNull"},
    {"segv-thread", "QelException", "Access violation at address", 1, false, "writeThroughNull"},
    {"segv-qthread", "QelException", "Access violation at address", 1, false, "writeThroughNull"},
    {"stack-overflow", "QelException", "Stack overflow at address", 1, false, "recurseForever"},
    {"early-thread-overflow", "QelException", "Stack overflow at address", 1, false,
     "recurseForever"},
    {"fpe", "QelException", "Integer division by zero at address", 1, false, "divideByZero"},
    {"abort", "QelException", "Abnormal program termination at address", 1, false, "abort"},
    {"uncaught-main", "std::runtime_error", "nobody catches this", 1, false, "throwUnhandled"},
    {"uncaught-thread", "std::runtime_error", "nobody catches this", 0, true, "startThread"},
    {"slot", "std::logic_error", "thrown out of a slot", 0, true, "notify"},
    {"qfatal", "QelException", "the toolkit cannot go on", 1, false, "QMessageLogger::fatal"},
};
INSTANTIATE_TEST_SUITE_P(Rows, CrashRowTest, ::testing::ValuesIn(crashRows), [](const auto& info) {
    std::string name = info.param.row;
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
    const TFallbackExceptCreator before = FallbackExceptCreator();
    SetFallbackExceptCreator(ownCreator);
    InstallFallbackExceptClass();
    EXPECT_EQ(GetExceptMessage(MakeFallbackException(CurrentThreadId(), {})), "the program's own");

    SetFallbackExceptCreator(nullptr);
    InstallFallbackExceptClass();
    RecordFaultSignal({SIGBUS, BUS_ADRERR, 0x401000, 0x20, 0, true});
    const TFaultSignal known{SIGBUS, BUS_ADRERR, 0x401000, 0, 0, false};
    const std::exception_ptr recorded = MakeFallbackException(CurrentThreadId(), known);
    EXPECT_EQ(GetClassName(recorded), "QelException");
    EXPECT_EQ(GetExceptMessage(recorded),
              "Bus error at address $0000000000401000, accessing address $0000000000000020 "
              "(SIGBUS)");
    EXPECT_EQ(GetExceptMessage(MakeFallbackException(CurrentThreadId(), known)),
              "Bus error at address $0000000000401000 (SIGBUS)");
    SetFallbackExceptCreator(before);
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

} // namespace
