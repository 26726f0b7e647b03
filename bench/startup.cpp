// Start-up to the main window on screen, as a person sees it: under Xvfb with a window manager,
// the editor against Debian's small pixel editor, each in a home of its own, their starts taken
// in turn, the window looked for every few milliseconds, first starts left out. Warm: the files
// stay in the page cache; cold: every file the program maps is dropped from the cache before
// each start. Prints medians, the spread of single starts, the ratios and both resident sizes.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int runs = 11;
constexpr double warmGoal = 1.5;
constexpr double coldGoal = 1.2;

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

// The files a running program has mapped: its binary, its libraries, fonts and caches.
QSet<QString> mappedFiles(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> files;
    if (!maps.open(QIODevice::ReadOnly)) {
        return files;
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int path = line.indexOf(" /");
        if (path > 0) {
            files.insert(QString::fromLocal8Bit(line.mid(path + 1).trimmed()));
        }
    }
    return files;
}

// Drops the files' pages from the page cache, as after a reboot; pages that another running
// program has mapped stay, as they would for a person starting the program.
void dropFromCache(const QSet<QString>& files) {
    for (const QString& file : files) {
        const int fd = open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
}

struct Program {
    const char* name;
    QString path;
    QString title;
    QTemporaryDir home{};
    QSet<QString> files{};
    std::vector<double> warm{};
    std::vector<double> cold{};
    long rssKiB = 0;
};

// Starts the program and waits until its window is on screen; `settle` keeps it running a
// little longer for its resident size and its mapped files.
double startOnce(Program& p, const XvfbDisplay& display, bool settle = false) {
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    startOnDisplay(program, p.path, display, {QStringLiteral("HOME=") + p.home.path()});
    display.waitForWindow(p.title);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (settle) {
        QThread::sleep(3);
        p.rssKiB = residentKiB(program.processId());
        p.files = mappedFiles(program.processId());
        p.files.insert(p.path);
    }
    stopProgram(program);
    return ms;
}

double quartile(std::vector<double> values, int which) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[(values.size() - 1) * std::size_t(which) / 4];
}

void printStarts(const Program& p, const char* kind, const std::vector<double>& ms) {
    std::printf("%-9s %s start-up to window: median %.1f ms of %zu (quartiles %.1f-%.1f, single "
                "starts %.1f-%.1f)\n",
                p.name, kind, median(ms), ms.size(), quartile(ms, 1), quartile(ms, 3),
                quartile(ms, 0), quartile(ms, 4));
}

double loadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').first().toDouble() : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1280x800"));
    Program programs[] = {
        {"tamberly", copy.path, QStringLiteral("Tamberly 3000 .Beta")},
        {"mtpaint", QStringLiteral("/usr/bin/mtpaint"), QStringLiteral("mtPaint")}};
    const double loadBefore = loadAverage();
    for (Program& p : programs) {
        startOnce(p, display, true); // first start: settings, caches; and what it maps
    }
    for (int i = 0; i < runs; ++i) {
        for (Program& p : programs) {
            p.warm.push_back(startOnce(p, display));
        }
    }
    for (int i = 0; i < runs; ++i) {
        for (Program& p : programs) {
            dropFromCache(p.files);
            p.cold.push_back(startOnce(p, display));
        }
    }
    for (const Program& p : programs) {
        printStarts(p, "warm", p.warm);
        printStarts(p, "cold", p.cold);
        std::printf("%-9s resident when idle %ld KiB, %d files mapped\n", p.name, p.rssKiB,
                    int(p.files.size()));
    }
    std::printf("load average before %.1f, after %.1f\n", loadBefore, loadAverage());
    printRatio("start-up warm tamberly", "mtpaint",
               median(programs[0].warm) / median(programs[1].warm), warmGoal);
    printRatio("start-up cold tamberly", "mtpaint",
               median(programs[0].cold) / median(programs[1].cold), coldGoal);
    return 0;
}
