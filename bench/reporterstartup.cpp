// Start-up to the main window on screen with the crash reporter installed against the same
// program with it left out, under Xvfb with a window manager: median of 10 starts each,
// taken in turns.
#include "BenchMedian.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 10;

double startOnce(const QString& editor, const XvfbDisplay& display, bool reporter) {
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    startOnDisplay(program, editor, display,
                   reporter ? QStringList() : QStringList{"TAMBERLY_BENCH_NO_REPORTER=1"});
    display.waitForWindow(QStringLiteral("Tamberly 3000 .Beta"));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    stopProgram(program);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1280x800"));
    startOnce(copy.path, display, true); // first start: settings, caches
    std::vector<double> with;
    std::vector<double> without;
    for (int i = 0; i < runs; ++i) {
        with.push_back(startOnce(copy.path, display, true));
        without.push_back(startOnce(copy.path, display, false));
    }
    const double added = median(with) - median(without);
    std::printf("start-up to window: with the reporter median %.1f ms, without %.1f ms of %d\n",
                median(with), median(without), runs);
    std::printf("added by the reporter %.1f ms, ratio %.3f (goal under 5 ms added)\n", added,
                median(with) / median(without));
    return 0;
}
