// Start-up to the main window on screen, under Xvfb with a window manager: the editor against
// Debian's small pixel editor, their starts taken in turn, median of 10 each, and both resident
// sizes when idle.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 10;
constexpr double goal = 1.5;

long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

struct Start {
    double ms = 0;
    long rssKiB = 0;
};

// Starts the program and waits until a visible window whose title matches is mapped.
Start startOnce(const QString& program, const QString& titlePattern, const XvfbDisplay& display,
                bool measureMemory) {
    QProcess editor;
    QElapsedTimer clock;
    clock.start();
    startOnDisplay(editor, program, display);
    display.waitForWindow(titlePattern);
    Start start{double(clock.nsecsElapsed()) / 1e6, 0};
    if (measureMemory) {
        QThread::sleep(3);
        start.rssKiB = residentKiB(editor.processId());
    }
    stopProgram(editor);
    return start;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    const QString& editor = copy.path;
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1280x800"));

    struct Program {
        const char* name;
        QString path;
        QString title;
        std::vector<double> ms{};
        long rssKiB = 0;
    };
    Program programs[] = {{"tamberly", editor, QStringLiteral("Tamberly 3000 .Beta")},
                          {"mtpaint", QStringLiteral("mtpaint"), QStringLiteral("mtPaint")}};
    for (Program& p : programs) {
        startOnce(p.path, p.title, display, false); // first start: settings, caches
    }
    for (int i = 0; i < runs; ++i) {
        for (Program& p : programs) {
            p.ms.push_back(startOnce(p.path, p.title, display, false).ms);
        }
    }
    for (Program& p : programs) {
        p.rssKiB = startOnce(p.path, p.title, display, true).rssKiB;
        std::printf("%-9s start-up to window: median %.1f ms of %d; resident when idle %ld KiB\n",
                    p.name, median(p.ms), runs, p.rssKiB);
    }
    printRatio("start-up tamberly", "mtpaint", median(programs[0].ms) / median(programs[1].ms),
               goal);
    return 0;
}
