// Idle CPU of the running editor with its 1 ms tick, under Xvfb with a window manager: the share
// of one core it uses with nothing to do, next to Debian's small pixel editor idle in the same
// run, the two measured in turn twice, 5 s each time.
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int settleSeconds = 3;
constexpr int measureSeconds = 5;
constexpr int rounds = 2;

// The share of one core the program uses while idle, in percent.
double idleShare(const QString& program, const QString& title, const XvfbDisplay& display) {
    QProcess process;
    startOnDisplay(process, program, display);
    double share = -1;
    if (display.waitForWindow(title)) {
        QThread::sleep(settleSeconds);
        const double before = cpuSeconds(process.processId());
        QThread::sleep(measureSeconds);
        share = 100 * (cpuSeconds(process.processId()) - before) / measureSeconds;
    }
    stopProgram(process);
    return share;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    const QString& editor = copy.path;
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1920x1080"));
    double tamberly = 0;
    double peer = 0;
    for (int i = 0; i < rounds; ++i) {
        tamberly += idleShare(editor, QStringLiteral("Tamberly 3000 .Beta"), display) / rounds;
        peer += idleShare(QStringLiteral("mtpaint"), QStringLiteral("mtPaint"), display) / rounds;
    }
    std::printf("idle CPU over %d × %d s: tamberly %.2f %% of one core, mtpaint %.2f %% (goal "
                "below 2 %%: %s)\n",
                rounds, measureSeconds, tamberly, peer, tamberly < 2 ? "met" : "NOT met");
    if (peer > 0) {
        printRatio("idle tamberly", "mtpaint", tamberly / peer, 0);
    } else {
        std::printf("ratio idle: mtpaint used no measurable CPU\n");
    }
    return 0;
}
