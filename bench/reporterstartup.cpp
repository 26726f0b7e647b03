// What the crash reporter costs the editor, under Xvfb with a window manager, against the same
// program with the reporter left out:
// - start-up to the main window on screen: median of 10 starts each, taken in turns;
// - memory once start-up is over: the editor's resident size with and without the reporter,
//   and the crash-UI process's while it waits;
// - idle CPU: each editor idle alone for 60 s (or the seconds given with --seconds), the
//   reporter's side counted with its crash-UI process.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int runs = 10;
constexpr double startUpGoalMs = 5;
constexpr double memoryGoalRatio = 1.25;
constexpr double crashUiGoalMiB = 20;
constexpr double idleGoalPercent = 0.05;
const QString mainWindowTitle = QStringLiteral("Tamberly 3000 .Beta");

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

void startEditor(QProcess& program, const QString& editor, const XvfbDisplay& display,
                 bool reporter) {
    startOnDisplay(program, editor, display,
                   reporter ? QStringList() : QStringList{"TAMBERLY_BENCH_NO_REPORTER=1"});
}

double startOnce(const QString& editor, const XvfbDisplay& display, bool reporter) {
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    startEditor(program, editor, display, reporter);
    display.waitForWindow(mainWindowTitle);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    stopProgram(program);
    return ms;
}

// The resident size in MiB; -1 when the process is gone.
double residentMiB(qint64 pid) {
    const double kib = residentKiB(pid);
    return kib < 0 ? -1 : kib / 1024;
}

void startUpPart(const QString& editor, const XvfbDisplay& display) {
    startOnce(editor, display, true); // first start: settings, caches
    std::vector<double> with;
    std::vector<double> without;
    for (int i = 0; i < runs; ++i) {
        with.push_back(startOnce(editor, display, true));
        without.push_back(startOnce(editor, display, false));
    }
    const double added = median(with) - median(without);
    std::printf("start-up to window: with the reporter median %.1f ms, without %.1f ms of %d\n",
                median(with), median(without), runs);
    std::printf("added by the reporter %.1f ms (goal under %.0f ms: %s)\n", added, startUpGoalMs,
                verdict(added < startUpGoalMs));
    printRatio("start-up with the reporter", "without", median(with) / median(without), 0);
}

// Both editors side by side, once started: their memory.
void memoryPart(const QString& editor, const XvfbDisplay& display) {
    QProcess with, without;
    QTemporaryDir otherRuntime; // two editors on one display: no hand-off between them
    QFile::setPermissions(otherRuntime.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    startEditor(with, editor, display, true);
    startOnDisplay(without, editor, display,
                   {"TAMBERLY_BENCH_NO_REPORTER=1", "XDG_RUNTIME_DIR=" + otherRuntime.path()});
    display.waitForWindow(mainWindowTitle);
    QThread::sleep(5); // past the start-up and whatever the reporter does after it
    qint64 helper = 0;
    for (int i = 0; i < 100 && !(helper = crashUiProcessOf(with.processId())); ++i) {
        QThread::msleep(50);
    }
    const double rssWith = residentMiB(with.processId());
    const double rssWithout = residentMiB(without.processId());
    const double rssHelper = helper ? residentMiB(helper) : -1;
    std::printf("resident memory: editor with the reporter %.1f MiB, without %.1f MiB\n", rssWith,
                rssWithout);
    printRatio("editor's memory with the reporter", "without", rssWith / rssWithout,
               memoryGoalRatio);
    std::printf("crash-UI process while it waits: %.1f MiB (goal under %.0f MiB: %s)\n", rssHelper,
                crashUiGoalMiB, verdict(rssHelper > 0 && rssHelper < crashUiGoalMiB));
    stopProgram(with);
    stopProgram(without);
}

// The share of a core one idle editor uses (with the reporter: with its crash-UI process), alone
// on the display, so that both are measured with the same window state.
double idlePercent(const QString& editor, const XvfbDisplay& display, bool reporter, int seconds) {
    QProcess program;
    startEditor(program, editor, display, reporter);
    display.waitForWindow(mainWindowTitle);
    QThread::sleep(5);
    const qint64 helper = reporter ? crashUiProcessOf(program.processId()) : 0;
    const auto used = [&] {
        return cpuSeconds(program.processId()) + (helper ? cpuSeconds(helper) : 0);
    };
    const double before = used();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double cpu = used() - before;
    stopProgram(program);
    return 100 * cpu / seconds;
}

void idlePart(const QString& editor, const XvfbDisplay& display, int seconds) {
    const double with = idlePercent(editor, display, true, seconds);
    const double without = idlePercent(editor, display, false, seconds);
    const double added = with - without;
    std::printf("idle CPU over %d s: with the reporter (and its crash-UI process) %.3f %% of one "
                "core, without %.3f %%; added %.3f %% (goal under %.2f %%: %s)\n",
                seconds, with, without, added, idleGoalPercent, verdict(added < idleGoalPercent));
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1280x800"));
    startUpPart(copy.path, display);
    memoryPart(copy.path, display);
    idlePart(copy.path, display, seconds);
    return 0;
}
