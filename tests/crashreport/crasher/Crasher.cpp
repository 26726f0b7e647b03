// A program with the crash reporter installed that fails as its first argument says; the
// second argument names the bug report file (the reporter saves every report there on its
// own) and the file the program writes what it saw into ("<report file>.seen").
#include "../SettingsStream.h"
#include "crashreport/ReporterApplication.h"
#include "crashreport/ReporterServices.h"
#include "crashreport/ReporterStartUp.h"
#include "crashreport/box/CrashUiProcess.h"
#include "crashreport/box/ShowExceptionBox.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/flow/ExceptionHandlers.h"
#include "crashreport/flow/ProgramRestart.h"
#include "crashreport/report/QEException.h"
#include "crashreport/settings/ModuleSettings.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/forms/ReportTabs.h"
#include "crashreport/toolkit/ui/CrashUiHelperMain.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

// Font, bus and platform libraries keep caches for the life of the process; not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libdbus\nleak:libQt6XcbQpa\n";
}

namespace {

std::string seenPath;

void writeSeen(const std::string& line) {
    std::ofstream(seenPath, std::ios::app) << line << "\n";
}

// Failing functions, kept out of line so that the report names them; the undefined-behaviour
// checks would end the program before the fault.
__attribute__((noinline, no_sanitize("undefined"))) void writeThroughNull() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

volatile int zero = 0;
volatile int neverReached = -1;
volatile int quotient = 0;

// The quotient is stored: an unused division by zero may be dropped by the optimiser.
__attribute__((noinline, no_sanitize("undefined"))) void divideByZero() {
    quotient = 100 / zero;
}

__attribute__((noinline)) int recurseForever(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == neverReached) {
        return 0;
    }
    return recurseForever(depth + 1) + frame[0];
}

__attribute__((noinline)) void throwUnhandled() {
    throw std::runtime_error("nobody catches this");
}

// An exception thrown three calls deep; each call writes its function and line, so that the
// report's first frames can be checked against them.
__attribute__((noinline)) void throwThreeCallsDeep() {
    writeSeen("frame throwThreeCallsDeep " + std::to_string(__LINE__ + 1));
    throw std::runtime_error("thrown three calls deep");
}

__attribute__((noinline)) void callTheThrower() {
    writeSeen("frame callTheThrower " + std::to_string(__LINE__ + 1));
    throwThreeCallsDeep();
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void failThreeCallsDeep() {
    writeSeen("frame failThreeCallsDeep " + std::to_string(__LINE__ + 1));
    callTheThrower();
    asm volatile("" ::: "memory");
}

class FailingThread : public QThread {
public:
    explicit FailingThread(std::function<void()> failure) : failure_(std::move(failure)) {}

protected:
    void run() override { failure_(); }

private:
    std::function<void()> failure_;
};

void failInQThread(const std::function<void()>& failure) {
    FailingThread thread(failure);
    thread.start();
    thread.wait();
}

// A slot that throws: the event handler's exception is reported and the program goes on.
class Thrower : public QObject {
public:
    void fire() { throw std::logic_error("thrown out of a slot"); }
};

void failInStdThread(const std::function<void()>& failure) {
    std::thread(failure).join();
}

// Lists the name table while a std::thread and a QThread run, and after they ended.
void threadsRow() {
    std::atomic<bool> release{false};
    std::atomic<int> running{0};
    TThreadId stdId = 0;
    TThreadId qtId = 0;
    std::thread standard([&] {
        stdId = CurrentThreadId();
        ++running;
        while (!release) {
            usleep(1000);
        }
    });
    std::unique_ptr<QThread> qt(QThread::create([&] {
        qtId = CurrentThreadId();
        ++running;
        while (!release) {
            usleep(1000);
        }
    }));
    qt->start();
    while (running < 2) {
        usleep(1000);
    }
    for (const TThreadId id : {stdId, qtId}) {
        TThreadCreator creator;
        GetThreadName(id, true, &creator);
        writeSeen("running " +
                  std::to_string(creator.threadId == static_cast<TThreadId>(getpid())));
    }
    release = true;
    standard.join();
    // QThread's wait returns a moment before the system thread itself has ended.
    qt->wait();
    for (const TThreadId id : {stdId, qtId}) {
        TThreadCreator creator;
        for (int i = 0; i < 100; ++i, usleep(10000)) {
            GetThreadName(id, true, &creator);
            if (!creator.Given()) {
                break;
            }
        }
        writeSeen("ended " + std::to_string(creator.Given()));
    }
}

// Threads named through the system, one by pthread_setname_np and a QThread by its object
// name, run while the main thread faults.
void namedThreadsRow() {
    std::atomic<int> running{0};
    std::thread painter([&running] {
        pthread_setname_np(pthread_self(), "painter");
        ++running;
        for (;;) {
            pause(); // a signal (the reporter's stack capture) ends one pause
        }
    });
    QThread loader;
    loader.setObjectName("loader");
    QObject::connect(&loader, &QThread::started, [&running] { ++running; });
    loader.start();
    while (running < 2) {
        usleep(1000);
    }
    writeThroughNull();
}

// Ticks of a timer in the main thread and of one in a worker with an event loop, counted while
// the handling holds the program's threads.
std::atomic<int> mainTicks{0};
std::atomic<int> workerTicks{0};
std::atomic<bool> handlingDone{false};

void countTicksWhilePaused(std::uint8_t, TIQEException&, bool&) {
    const int main = mainTicks;
    const int worker = workerTicks;
    usleep(400000);
    writeSeen("paused main " + std::to_string(mainTicks - main) + " worker " +
              std::to_string(workerTicks - worker));
}

void noteHandlingDone(std::uint8_t, TIQEException&, bool&) {
    handlingDone = true;
}

// A std::thread fails while both timers run; once the handling is over both tick again.
int pauseRow(QApplication& application) {
    RegisterExceptionHandler(THandlerListKind::Exception, {countTicksWhilePaused},
                             THandlerMode::HandlingThread, 2);
    // The report may be complete by then (phase 4) or not.
    for (const std::uint8_t phase : {3, 4}) {
        RegisterExceptionHandler(THandlerListKind::Action, {noteHandlingDone},
                                 THandlerMode::HandlingThread, phase);
    }
    QTimer mainTicker;
    QObject::connect(&mainTicker, &QTimer::timeout, [] { ++mainTicks; });
    mainTicker.start(5);
    QThread worker;
    QTimer workerTicker;
    workerTicker.setInterval(5);
    workerTicker.moveToThread(&worker);
    QObject::connect(&worker, &QThread::started, &workerTicker, qOverload<>(&QTimer::start));
    QObject::connect(&workerTicker, &QTimer::timeout, [] { ++workerTicks; });
    worker.start();
    std::thread failing;
    QTimer::singleShot(200, &application, [&failing] { failing = std::thread(throwUnhandled); });
    QTimer waitForTheEnd;
    QObject::connect(&waitForTheEnd, &QTimer::timeout, [&] {
        if (!handlingDone) {
            return;
        }
        waitForTheEnd.stop();
        failing.join();
        const int main = mainTicks;
        const int ticked = workerTicks;
        QTimer::singleShot(300, &application, [&, main, ticked] {
            writeSeen("resumed main " + std::to_string(mainTicks > main) + " worker " +
                      std::to_string(workerTicks > ticked));
            QApplication::quit();
        });
    });
    waitForTheEnd.start(20);
    const int result = application.exec();
    QMetaObject::invokeMethod(&workerTicker, &QTimer::stop, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    return result;
}

// First run: nine recent exception times, then a restart. The new copy writes the old
// process's state, its arguments and the times, then fails in a slot: with AutoClose 30 that
// tenth failure within 30 seconds closes it.
std::string processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return "ended";
    }
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0 ? "ended" : "running";
}

int restartRow(int argc, char** argv, Thrower& thrower, ReporterServices& services) {
    TExceptionTimeTable& table = services.flow.exceptionTimes;
    const char* oldPid = std::getenv("CRASHER_OLD_PID");
    if (!oldPid) {
        TExceptionTimes times{};
        for (std::size_t i = 0; i < 9; ++i) {
            times[i] = UtcSeconds() - i;
        }
        table.Set(times);
        setenv("CRASHER_OLD_PID", std::to_string(getpid()).c_str(), 1);
        // The old copy lingers a little, so that a new copy that did not wait would see it.
        usleep(200000);
        if (std::getenv("CRASHER_REMOVE_PROGRAM")) {
            unlink(RecordedProgramPath().c_str());
        }
        RestartProgram(table);
    }
    writeSeen("pid " + std::to_string(getpid()));
    writeSeen("old " + processState(static_cast<pid_t>(std::stol(oldPid))));
    for (int i = 0; i < argc; ++i) {
        writeSeen(std::string("arg ") + argv[i]);
    }
    for (const std::uint64_t time : table.Get()) {
        writeSeen("time " + std::to_string(time));
    }
    thrower.fire();
    return 0;
}

// Every thread from now on asks for a stack larger than the address space, so that none can
// be made and the reporter cannot start.
void refuseNewThreads() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{1} << 46);
    pthread_setattr_default_np(&attributes);
}

// A thread that runs before the reporter is installed and overflows its stack once asked to.
std::atomic<bool> overflowEarly{false};

void startEarlyThread() {
    std::thread([] {
        while (!overflowEarly) {
            usleep(1000);
        }
        recurseForever(0);
    }).detach();
}

// The rows of the box's call-stack tab once the report is complete, cells joined by "|".
void writeCallStackTab(TIQEException& exception) {
    exception.BugReport(true);
    const std::vector<ReportSection> parts = BoxReportParts(exception);
    for (const ReportTab& tab : ReportTabsOf(parts)) {
        if (tab.name != "call stacks") {
            continue;
        }
        const auto table = ReportTableOf(tab, parts);
        for (const auto& row : table ? table->rows : std::vector<std::vector<std::string>>{}) {
            std::string line = "tab";
            for (const std::string& cell : row) {
                line += "|" + cell;
            }
            writeSeen(line);
        }
    }
}

// Stands in for the exception box: says it is shown, then waits for the test's release file
// (CRASHER_BOX=wait), fails itself, inside the reporter (CRASHER_BOX=fail), or writes its
// call-stack tab (CRASHER_BOX=tabs).
void installStandInBox(ReporterServices& services, const std::string& mode,
                       const std::string& releasePath) {
    services.flow.report->showException.Set([mode, releasePath](TIQEException& exception) {
        writeSeen("box");
        if (mode == "fail") {
            writeThroughNull();
        }
        if (mode == "tabs") {
            writeCallStackTab(exception);
            return;
        }
        for (int i = 0; i < 6000 && access(releasePath.c_str(), F_OK) != 0; ++i) {
            usleep(20000);
        }
    });
}

// Fails in the installation step that CRASHER_FAULT_AFTER names, once it is done.
void faultAfterNamedStep(const char* step) {
    const char* named = std::getenv("CRASHER_FAULT_AFTER");
    if (named && std::strcmp(named, step) == 0) {
        writeThroughNull();
    }
}

int showSetting() {
    const char* setting = std::getenv("CRASHER_SHOW");
    return setting ? std::atoi(setting) : 4;
}

std::string settingsFor(const std::string& row, const std::string& reportFile) {
    return SettingsStream()
        .Bool("Enabled", true)
        .Bool("AutoSave", true)
        .Int8("GnShowCfg", static_cast<std::uint8_t>(showSetting()))
        .Int8("AutoClose", row == "restart" ? 30 : 0)
        .Int8("AutoRestart", 0)
        .Bool("PlWaitBox", false)
        .Bool("PauseThreads", row == "pause")
        .Bool("CheckFreeze", false)
        .Bool("ShowDisAsm", row.starts_with("throw-deep"))
        .Bool("NoDupExcepts", false)
        .Long("Plugins", "")
        .Long("BugRepFile", reportFile)
        .Long("MailAddr", "support@crasher.example")
        .End();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], CrashUiOption) == 0) {
        return runCrashUiHelper(argc, argv);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: crasher <row> <report file>\n");
        return 64;
    }
    if (const char* errors = std::getenv("CRASHER_ERRORS")) {
        std::freopen(errors, "w", stderr);
    }
    const std::string row = argv[1];
    seenPath = std::string(argv[2]) + ".seen";
    RegisterSettingsResource(0, settingsFor(row, argv[2]));
    if (row == "no-threads") {
        refuseNewThreads();
    }
    if (row == "early-thread-overflow") {
        startEarlyThread();
    }
    SetStartUpStepObserver(faultAfterNamedStep);
    const TReporterInstallation reporter(argc, argv);
    faultAfterNamedStep("start-up");
    TReporterApplication application(argc, argv, reporter.services());
    Thrower thrower;
    if (const char* box = std::getenv("CRASHER_BOX")) {
        installStandInBox(*reporter.services(), box, std::string(argv[2]) + ".release");
    }

    const std::map<std::string, std::function<void()>> failures{
        {"segv-main", writeThroughNull},
        {"segv-thread", [] { failInStdThread(writeThroughNull); }},
        {"segv-qthread", [] { failInQThread(writeThroughNull); }},
        {"throw-deep-qthread", [] { failInQThread(failThreeCallsDeep); }},
        {"throw-deep-thread", [] { failInStdThread(failThreeCallsDeep); }},
        {"stack-overflow", [] { recurseForever(0); }},
        {"fpe", [] { divideByZero(); }},
        {"abort", [] { std::abort(); }},
        {"uncaught-main", throwUnhandled},
        {"uncaught-thread", [] { failInStdThread(throwUnhandled); }},
        {"qfatal", [] { qFatal("the toolkit cannot go on"); }},
        {"threads", threadsRow},
        {"named-threads", namedThreadsRow},
        {"early-thread-overflow",
         [] {
             overflowEarly = true;
             for (;;) {
                 pause();
             }
         }},
    };
    if (row == "pause") {
        return pauseRow(application);
    }
    if (row == "restart") {
        QTimer::singleShot(0, &application, [&] {
            restartRow(argc, argv, thrower, *reporter.services());
            writeSeen("continued");
            QApplication::quit();
        });
        return application.exec();
    }
    if (row == "throw-deep-slot") {
        QTimer::singleShot(0, &application, failThreeCallsDeep);
        QTimer::singleShot(0, &application, [] {
            writeSeen("continued");
            QApplication::quit();
        });
        return application.exec();
    }
    if (row == "slot") {
        QTimer::singleShot(0, &thrower, [&] { thrower.fire(); });
        QTimer::singleShot(0, &application, [] {
            writeSeen("continued");
            QApplication::quit();
        });
        return application.exec();
    }
    if (row == "exit") {
        // As the windowing library ends the program when its display goes away.
        QTimer::singleShot(0, &application, [] { std::exit(3); });
        return application.exec();
    }
    if (row == "wait") {
        // For signals and trace requests from outside.
        QTimer::singleShot(0, &application, [] { writeSeen("ready"); });
        return application.exec();
    }
    if (row == "segv-late") {
        // Once the crash-UI process would have started.
        QTimer::singleShot(3000, &application, writeThroughNull);
        return application.exec();
    }
    if (row == "idle") {
        // Ready once the crash-UI process, which holds the clipboard, runs.
        QTimer ready;
        QObject::connect(&ready, &QTimer::timeout, [&ready] {
            if (CrashUiProcess()) {
                ready.stop();
                writeSeen("ready");
            }
        });
        ready.start(20);
        return application.exec();
    }
    const auto failure = failures.find(row);
    if (failure == failures.end()) {
        std::fprintf(stderr, "crasher: unknown row %s\n", row.c_str());
        return 64;
    }
    failure->second();
    writeSeen("continued");
    return 0;
}
