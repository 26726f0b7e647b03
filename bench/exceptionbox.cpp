// From a fault in the running editor to its exception box mapped on the screen, under Xvfb
// with a window manager and the crash-UI process already running (it starts with the
// editor), median of 7 runs. The baseline is a debugger's all-thread backtrace of the same
// editor, taken in the same run just before the fault.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The exception box has two goals: an absolute median under goalMs, and a ratio of box time to gdb
// time under goalRatio.
constexpr int runs = 7;
constexpr double goalMs = 150;
constexpr double goalRatio = 0.25;

// boxMs subtracts faultTimeMs's value from a time taken here, so both must be on the same clock
// and in milliseconds.
double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Tells when a window of a given process becomes viewable, from the server's map events on
// the root window (the window manager maps its frame last), without polling the server.
class MapWatch {
public:
    // xcb_connect(nullptr, ...) uses DISPLAY, which main sets before building the watch.
    // SUBSTRUCTURE_NOTIFY on the root delivers a MapNotify for each of its children. If the
    // _NET_WM_PID atom cannot be interned, it stays XCB_ATOM_NONE.
    MapWatch() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        auto* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        pidAtom_ = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }
    ~MapWatch() { xcb_disconnect(c_); }

    // This drops the events already queued, so a map from before the fault cannot be taken for the
    // box.
    void forgetEarlierEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            std::free(event);
        }
    }

    // The monotonic time at which a window of the process was mapped; -1 after the time-out.
    double waitForWindowOf(qint64 pid, int timeoutMs) {
        const double end = monotonicMs() + timeoutMs;
        for (double now = monotonicMs(); now < end; now = monotonicMs()) {
            pollfd ready{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&ready, 1, int(end - now) + 1);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                // The time is taken when the event is dequeued, before the property and tree round
                // trips, so those queries do not count toward the box time.
                const double at = monotonicMs();
                // The mask 0x7f clears the bit that marks events sent by clients.
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::free(event);
                // A depth of 2 checks the mapped window, its children and its grandchildren. A
                // window-manager frame does not carry the client's pid, but the client window
                // inside it can.
                if (mapped && holdsWindowOf(window, pid, 2)) {
                    return at;
                }
            }
        }
        return -1;
    }

private:
    bool holdsWindowOf(xcb_window_t window, qint64 pid, int depth) {
        auto* property = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // _NET_WM_PID is read as one 32-bit CARDINAL. A missing or shorter property means the
        // window is not the process's own.
        const bool own = property && xcb_get_property_value_length(property) >= 4 &&
                         *static_cast<const std::uint32_t*>(xcb_get_property_value(property)) ==
                             std::uint32_t(pid);
        std::free(property);
        if (own || depth == 0) {
            return own;
        }
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
        bool found = false;
        // The search stops at the first child that matches. A failed tree query leaves `found`
        // false.
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            found = holdsWindowOf(xcb_query_tree_children(tree)[i], pid, depth - 1);
        }
        std::free(tree);
        return found;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

// The time covers gdb's start-up, attach and full backtrace, waited for up to 120 s. Output with
// fewer than two "Thread " gives -1, which runOnce treats as not measured.
double debuggerMs(qint64 pid) {
    QElapsedTimer timer;
    timer.start();
    QProcess gdb;
    gdb.start("gdb", {"-batch", "-p", QString::number(pid), "-ex", "thread apply all bt"});
    gdb.waitForFinished(120000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return gdb.readAllStandardOutput().count("Thread ") >= 2 ? ms : -1;
}

// This waits up to 2000 × 500 µs, so 1 s, for the time file to have content. A missing or
// unreadable number gives 0, which runOnce rejects.
double faultTimeMs(const QString& fifo) {
    QFile file(fifo + QStringLiteral(".time"));
    for (int i = 0; i < 2000 && !(file.exists() && file.size() > 0); ++i) {
        QThread::usleep(500);
    }
    file.open(QIODevice::ReadOnly);
    return file.readAll().trimmed().toDouble() / 1e6;
}

// A value of -1 means not measured. main keeps a run only when both values are positive.
struct Run {
    double boxMs = -1;
    double debuggerMs = -1;
};

Run runOnce(const EditorCopy& copy, const XvfbDisplay& display, MapWatch& watch,
            const QString& trigger) {
    // The stale fifo and time file are removed, so an earlier run's fault time cannot be read.
    const QString fifo = copy.runtime.filePath(QStringLiteral("fault"));
    QFile::remove(fifo);
    QFile::remove(fifo + QStringLiteral(".time"));
    ::mkfifo(fifo.toLocal8Bit().constData(), 0600);
    QProcess editor;
    startOnDisplay(editor, copy.path, display,
                   {QStringLiteral("LD_PRELOAD=") + trigger,
                    QStringLiteral("TAMBERLY_BENCH_FAULT_FIFO=") + fifo});
    Run run;
    qint64 helper = 0;
    if (display.waitForWindow(QStringLiteral("Tamberly 3000 .Beta"))) {
        // This looks for the editor's crash-UI process for up to 200 × 50 ms, so 10 s.
        for (int i = 0; i < 200 && !(helper = crashUiProcessOf(editor.processId())); ++i) {
            QThread::msleep(50);
        }
    }
    if (helper == 0) {
        std::fprintf(stderr, "the editor or its crash-UI process did not start\n");
        stopProgram(editor);
        return run;
    }
    QThread::sleep(2); // the crash-UI process gets ready, the editor settles
    run.debuggerMs = debuggerMs(editor.processId());
    QThread::sleep(1);
    watch.forgetEarlierEvents();
    // Opening a fifo for writing blocks until the editor has it open for reading. The single byte
    // written then triggers the fault.
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
    ::close(fd);
    // The watch waits for a window of the crash-UI process, not of the editor, for up to 20 s.
    const double mappedAt = watch.waitForWindowOf(helper, 20000);
    const double faultAt = faultTimeMs(fifo);
    if (mappedAt > 0 && faultAt > 0) {
        run.boxMs = mappedAt - faultAt;
    }
    editor.kill();
    editor.waitForFinished(5000);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1280x800"));
    // This must come before MapWatch, whose connection takes the display from DISPLAY.
    qputenv("DISPLAY", display.environment().value(QStringLiteral("DISPLAY")).toLocal8Bit());
    MapWatch watch;
    std::vector<double> box, debugger;
    for (int i = 0; i < runs; ++i) {
        const Run run = runOnce(copy, display, watch, QStringLiteral(FAULT_TRIGGER));
        // A run is kept only when both values were measured, so box and debugger stay the same
        // length and pair up run by run.
        if (run.boxMs > 0 && run.debuggerMs > 0) {
            box.push_back(run.boxMs);
            debugger.push_back(run.debuggerMs);
            std::printf("run %d: fault to box %.1f ms, gdb %.1f ms\n", i + 1, run.boxMs,
                        run.debuggerMs);
        }
    }
    if (box.empty()) {
        std::printf("fault to box: not measured (no box or no debugger)\n");
        return 1;
    }
    const double b = median(box);
    const double d = median(debugger);
    std::printf("fault in the running editor to its exception box mapped, crash-UI process "
                "running: median %.1f ms of %zu (goal under %.0f ms: %s)\n",
                b, box.size(), goalMs, b < goalMs ? "met" : "NOT met");
    std::printf("gdb thread apply all bt of the same editor: median %.1f ms\n", d);
    printRatio("fault to box", "gdb all-thread backtrace", b / d, goalRatio);
    return 0;
}
