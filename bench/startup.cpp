// Start-up to the main window on screen, as a person sees it: under Xvfb with a window manager,
// the editor against Debian's small pixel editor, each in a home of its own, their starts taken
// in turn, the window looked for every few milliseconds, first starts left out. Warm: the files
// stay in the page cache; cold: the whole page cache is dropped before each start, as after a
// reboot, so that every file a program reads (libraries, fonts, caches, locale data) comes from
// the disk; that needs root, and cold is skipped without it. Prints medians, the spread of
// single starts, the bytes each start read from the disk and its major faults, the ratios and
// both resident sizes.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int runs = 11;
constexpr double warmGoal = 1.5;
constexpr double coldGoal = 1.2;

// What a process read from the disk and how often it waited for a page of a file, so far.
struct DiskReads {
    double bytes = 0;
    double majorFaults = 0;
};

DiskReads diskReads(qint64 pid) {
    // majflt is field 12.
    return {std::max(0.0, procValue(pid, "io", "read_bytes")), statFields(pid).value(9).toDouble()};
}

// Drops the whole page cache, as after a reboot (clean pages that a running program has
// mapped stay); false when this process may not.
bool dropPageCache() {
    sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    return drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2 && drop.flush();
}

// The starts of one kind: their times and what each read.
struct Starts {
    std::vector<double> ms{};
    std::vector<double> bytes{};
    std::vector<double> majorFaults{};
};

struct Program {
    const char* name;
    QString path;
    QString title;
    QTemporaryDir home{};
    Starts warm{};
    Starts cold{};
    long rssKiB = 0;
};

// Starts the program, waits until its window is on screen and adds the start to `starts`;
// `settle` keeps it running a little longer for its resident size.
void startOnce(Program& p, const XvfbDisplay& display, Starts* starts, bool settle = false) {
    QProcess program;
    QElapsedTimer clock;
    clock.start();
    startOnDisplay(program, p.path, display, {QStringLiteral("HOME=") + p.home.path()});
    display.waitForWindow(p.title);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const DiskReads reads = diskReads(program.processId());
    if (starts) {
        starts->ms.push_back(ms);
        starts->bytes.push_back(reads.bytes);
        starts->majorFaults.push_back(reads.majorFaults);
    }
    if (settle) {
        QThread::sleep(3);
        p.rssKiB = long(residentKiB(program.processId()));
    }
    stopProgram(program);
}

double quartile(std::vector<double> values, int which) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[(values.size() - 1) * std::size_t(which) / 4];
}

void printStarts(const Program& p, const char* kind, const Starts& starts) {
    const std::vector<double>& ms = starts.ms;
    std::printf("%-9s %s start-up to window: median %.1f ms of %zu (quartiles %.1f-%.1f, single "
                "starts %.1f-%.1f); read from disk %.1f MB, %.0f major faults (medians)\n",
                p.name, kind, median(ms), ms.size(), quartile(ms, 1), quartile(ms, 3),
                quartile(ms, 0), quartile(ms, 4), median(starts.bytes) / 1e6,
                median(starts.majorFaults));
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
        startOnce(p, display, nullptr, true); // first start: settings, caches
    }
    for (int i = 0; i < runs; ++i) {
        for (Program& p : programs) {
            startOnce(p, display, &p.warm);
        }
    }
    bool cold = true;
    for (int i = 0; i < runs && cold; ++i) {
        for (Program& p : programs) {
            cold = cold && dropPageCache();
            if (cold) {
                startOnce(p, display, &p.cold);
            }
        }
    }
    for (const Program& p : programs) {
        printStarts(p, "warm", p.warm);
        if (cold) {
            printStarts(p, "cold", p.cold);
        }
        std::printf("%-9s resident when idle %ld KiB\n", p.name, p.rssKiB);
    }
    std::printf("load average before %.1f, after %.1f\n", loadBefore, loadAverage());
    printRatio("start-up warm tamberly", "mtpaint",
               median(programs[0].warm.ms) / median(programs[1].warm.ms), warmGoal);
    if (cold) {
        printRatio("start-up cold tamberly", "mtpaint",
                   median(programs[0].cold.ms) / median(programs[1].cold.ms), coldGoal);
    } else {
        std::printf("cold start-up skipped: dropping the page cache "
                    "(echo 3 > /proc/sys/vm/drop_caches) needs root\n");
    }
    return 0;
}
