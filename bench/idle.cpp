// Idle CPU of the running editor under Xvfb with a window manager: the share of one core it
// uses over a minute with nothing to do, with and without the crash reporter, next to Debian's
// small pixel editor idle in the same run, the programs measured in turn. The editor's share
// counts its crash-UI helper process too.
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int settleSeconds = 5;
constexpr int measureSeconds = 60;
constexpr double goalPercent = 0.5;

// The user and system time of a process and all its descendants.
double treeCpuSeconds(qint64 pid) {
    double seconds = cpuSeconds(pid);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& child : children.readAll().split(' ')) {
                if (!child.trimmed().isEmpty()) {
                    seconds += treeCpuSeconds(child.trimmed().toLongLong());
                }
            }
        }
    }
    return seconds;
}

// The share of one core the program uses while idle, in percent.
double idleShare(const QString& program, const QString& title, const XvfbDisplay& display,
                 const QStringList& variables = {}) {
    QTemporaryDir home;
    QProcess process;
    startOnDisplay(process, program, display, variables + QStringList{"HOME=" + home.path()});
    double share = -1;
    if (display.waitForWindow(title)) {
        QThread::sleep(settleSeconds);
        const double before = treeCpuSeconds(process.processId());
        QThread::sleep(measureSeconds);
        share = 100 * (treeCpuSeconds(process.processId()) - before) / measureSeconds;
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
    const QString title = QStringLiteral("Tamberly 3000 .Beta");
    const double tamberly = idleShare(editor, title, display);
    const double peer = idleShare(QStringLiteral("mtpaint"), QStringLiteral("mtPaint"), display);
    const double withoutReporter =
        idleShare(editor, title, display, {QStringLiteral("TAMBERLY_BENCH_NO_REPORTER=1")});
    std::printf("idle CPU over %d s: tamberly %.3f %% of one core (without the crash reporter "
                "%.3f %%), mtpaint %.3f %%\n",
                measureSeconds, tamberly, withoutReporter, peer);
    std::printf("goal: tamberly below %.1f %% of one core: %s\n", goalPercent,
                tamberly >= 0 && tamberly < goalPercent ? "met" : "NOT met");
    if (peer > 0) {
        printRatio("idle tamberly", "mtpaint", tamberly / peer, 0);
    } else {
        std::printf("ratio idle: mtpaint used no measurable CPU\n");
    }
    return 0;
}
