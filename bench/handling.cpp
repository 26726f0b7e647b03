// The exception handling's cost, a plain program in two parts:
// - idle: the share of a core an idle Qt program uses with the handling thread, the main
//   thread's receiver, the pause check and the freeze watchdog (FreezeTimeout 60000) running,
//   next to the same program without them; both run at once, as children, for 60 s (or the
//   seconds given with --seconds). Goal: a difference under 0.05 % of one core.
// - crash: from a fault in a worker of a program with 20 waiting threads to its complete bug
//   report (every thread traced), next to a debugger tracing all threads of the same program:
//   once for a fault in the program's first second (early) and once after it ran for three
//   seconds (warm). Goal for each: at most 0.25 x the debugger's time.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "crashreport/capture/FreezeWatchdog.h"
#include "crashreport/capture/MainThreadReceiver.h"
#include "crashreport/capture/ThreadPause.h"
#include "crashreport/flow/FlowServices.h"
#include "crashreport/flow/HandleException.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int ThreadCount = 20;
constexpr int CrashRuns = 5;
constexpr int EarlyFaultMs = 200;
constexpr int WarmFaultMs = 3000;
constexpr double IdleGoalPercent = 0.05;
constexpr double CrashGoalRatio = 0.25;

double cpuSecondsOfSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The child: idles in its event loop and prints the CPU seconds it used meanwhile.
int idleChild(int argc, char** argv, bool withHandling, int seconds) {
    QCoreApplication application(argc, argv);
    if (withHandling) {
        // Never freed: the handling thread uses them until the process ends.
        StartHandleExceptionThread(*new TFlowServices);
        RegisterMainThreadWindow();
        InstallThreadPauseCheck();
        StartFreezeWatchdog(60000);
        QTimer::singleShot(0, StartFreezeCounting);
    }
    QThread::sleep(1); // start-up is not measured
    double before = 0;
    QTimer::singleShot(0, [&] { before = cpuSecondsOfSelf(); });
    QTimer::singleShot(seconds * 1000, [&] { application.quit(); });
    application.exec();
    std::printf("%.6f\n", cpuSecondsOfSelf() - before);
    std::fflush(stdout);
    if (withHandling) {
        StopFreezeWatchdog();
        UnregisterMainThreadWindow();
        StopHandleExceptionThread();
    }
    return 0;
}

void idlePart(const QString& self, int seconds) {
    QProcess with, without;
    with.start(self, {"--idle-child", "with", QString::number(seconds)});
    without.start(self, {"--idle-child", "without", QString::number(seconds)});
    with.waitForFinished((seconds + 30) * 1000);
    without.waitForFinished((seconds + 30) * 1000);
    const double withCpu = with.readAllStandardOutput().trimmed().toDouble();
    const double withoutCpu = without.readAllStandardOutput().trimmed().toDouble();
    const double added = 100 * (withCpu - withoutCpu) / seconds;
    std::printf("idle CPU over %d s: with handling and watchdog %.4f %% of one core, without "
                "%.4f %%, difference %.4f %% (goal under %.2f %%: %s)\n",
                seconds, 100 * withCpu / seconds, 100 * withoutCpu / seconds, added,
                IdleGoalPercent, added < IdleGoalPercent ? "met" : "NOT met");
}

// Milliseconds from the fault to the complete report, as the subject's box measured them.
double handlingMs(const QString& out, int faultAfterMs) {
    QProcess subject;
    subject.start(HANDLING_SUBJECT,
                  {"worker", out, QString::number(ThreadCount), QString::number(faultAfterMs)});
    subject.waitForFinished(60000);
    QFile file(out);
    file.open(QIODevice::ReadOnly);
    const QByteArray text = file.readAll();
    file.close();
    QFile::remove(out);
    const auto at = text.lastIndexOf("took ");
    return at < 0 ? -1 : text.mid(at + 5).split(' ').value(0).toDouble() / 1000;
}

// Milliseconds a debugger takes to attach and trace every thread of the waiting subject.
double debuggerMs(const QString& out) {
    QProcess subject;
    subject.start(HANDLING_SUBJECT, {"idle", out, QString::number(ThreadCount)});
    for (int i = 0; i < 1000 && QFile(out).size() == 0; ++i) {
        QThread::msleep(10);
    }
    QElapsedTimer timer;
    timer.start();
    QProcess gdb;
    gdb.start("gdb",
              {"-batch", "-p", QString::number(subject.processId()), "-ex", "thread apply all bt"});
    gdb.waitForFinished(120000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const bool traced = gdb.readAllStandardOutput().count("Thread ") >= ThreadCount;
    subject.kill();
    subject.waitForFinished();
    QFile::remove(out);
    return traced ? ms : -1;
}

void crashPart() {
    QTemporaryDir folder;
    const QString out = folder.filePath("report.txt");
    std::vector<double> early, warm, debugger;
    for (int i = 0; i < CrashRuns; ++i) {
        early.push_back(handlingMs(out, EarlyFaultMs));
        warm.push_back(handlingMs(out, WarmFaultMs));
        debugger.push_back(debuggerMs(out));
    }
    const double d = median(debugger);
    std::printf("fault to complete report, %d threads (median of %d): gdb thread apply all bt "
                "%.1f ms\n",
                ThreadCount + 2, CrashRuns, d);
    for (const auto& [name, runs] : {std::pair{"early", early}, std::pair{"warm", warm}}) {
        const double h = median(runs);
        const std::string label = std::string("handling, ") + name + " fault";
        std::printf("%s: %.1f ms\n", label.c_str(), h);
        if (h > 0 && d > 0) {
            printRatio(label, "gdb", h / d, CrashGoalRatio);
        } else {
            std::printf("ratio %s / gdb: not measured (the subject or gdb failed)\n",
                        label.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--idle-child") == 0) {
        return idleChild(argc, argv, std::strcmp(argv[2], "with") == 0, std::atoi(argv[3]));
    }
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QCoreApplication application(argc, argv);
    crashPart();
    idlePart(QCoreApplication::applicationFilePath(), seconds);
    return 0;
}
