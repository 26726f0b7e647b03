// The editor after it opened a large project, under Xvfb: 50 layers of a 2400 × 2400 custom
// sheet, a colour of its own in almost every pixel (the most work for the used-colour scan).
// The project is named on the command line; it counts as opened once the editor has read the
// whole file. Prints the CPU it used in the first 3 s after that, the share of one core it uses
// over the 10 s that follow with nothing to do (goal: below 0.5 %), and how much it grew.
#include "DenseLayers.h"
#include "XvfbDisplay.h"
#include "engine/NullEngineView.h"
#include "engine/ProjectFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int layerCount = 50;
constexpr int settleSeconds = 3;
constexpr int measureSeconds = 10;
constexpr double goalPercent = 0.5;

bool writeLargeProject(const QString& path) {
    NullEngineView view;
    TVLProject& project = makeDenseLayers("/tmp/", layerCount, [](std::size_t p, int i) {
        return TColor32(p * 2654435761u + std::size_t(i));
    });
    setEngineView(&view);
    const bool saved = saveProject(project, path.toStdString());
    freeGlobals();
    return saved;
}

// Waits until the process has read `bytes` from files; false after two minutes.
bool waitUntilRead(qint64 pid, double bytes) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000) {
        const double read = procValue(pid, "io", "rchar");
        if (read < 0) {
            return false;
        }
        if (read >= bytes) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("large.vlp"));
    if (!writeLargeProject(project)) {
        std::printf("could not write the large project\n");
        return 1;
    }
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1920x1080"));
    QTemporaryDir home;
    QProcess editor;
    startOnDisplay(editor, copy.path, display, {QStringLiteral("HOME=") + home.path()}, {project});
    const qint64 pid = editor.processId();
    if (!waitUntilRead(pid, double(QFileInfo(project).size()))) {
        std::printf("the editor did not read the project\n");
        stopProgram(editor);
        return 1;
    }
    const double atOpen = cpuSeconds(pid);
    QThread::sleep(settleSeconds);
    const double afterSettle = cpuSeconds(pid);
    const double residentBefore = residentKiB(pid);
    QThread::sleep(measureSeconds);
    const double share = 100 * (cpuSeconds(pid) - afterSettle) / measureSeconds;
    const double residentAfter = residentKiB(pid);
    stopProgram(editor);
    std::printf("after opening %d layers of 2400 x 2400: %.0f ms of CPU in the first %d s, then "
                "%.3f %% of one core over %d s; resident %.0f MiB, %+.1f MiB meanwhile\n",
                layerCount, 1000 * (afterSettle - atOpen), settleSeconds, share, measureSeconds,
                residentBefore / 1024, (residentAfter - residentBefore) / 1024);
    std::printf("goal: idle (below %.1f %% of one core) from %d s after opening: %s\n", goalPercent,
                settleSeconds, share < goalPercent ? "met" : "NOT met");
    return 0;
}
