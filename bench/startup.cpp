// Start-up to the main window on screen, as a person sees it: under Xvfb with a window manager,
// the editor against Debian's small pixel editor, each in a home of its own, their starts taken
// in turn, first starts left out. The times come from the X server's own events, read in this
// process as they arrive: when the splash and the main window are mapped, and when the main
// window is first drawn into (its first damage; a window with a background colour, like the
// peer's, reports the server's clearing of it as that). Warm: the files stay in the page cache;
// cold: the whole page cache is dropped before each start, as after a reboot; that needs root,
// and cold is skipped without it. Pages that another running program keeps mapped stay cached
// through the drop, so each cold start prints how much of the libraries the program maps was
// still cached, and the cold starts are also taken with private copies of those libraries,
// which nothing else maps. Prints medians, the spread of single starts, the bytes each start
// read from the disk and its major faults, the ratios and both resident sizes.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

constexpr int runs = 11;
constexpr int coldRuns = 5;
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

// Milliseconds after a start at which its windows were mapped and first drawn; -1 for none.
struct WindowTimes {
    double splashMapped = -1;
    double mainMapped = -1;
    double mainPainted = -1;
};

// Follows the top-level windows a starting program makes through the X server's events: their
// mapping and, by the damage extension, the first drawing into them.
class StartWatch {
public:
    explicit StartWatch(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        damageEvents_ = xcb_get_extension_data(c_, &xcb_damage_id)->first_event;
        std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        typeAtom_ = atom("_NET_WM_WINDOW_TYPE");
        splashAtom_ = atom("_NET_WM_WINDOW_TYPE_SPLASH");
        nameAtom_ = atom("_NET_WM_NAME");
        utf8Atom_ = atom("UTF8_STRING");
    }
    ~StartWatch() { xcb_disconnect(c_); }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // Forgets the windows of earlier starts and their events.
    void reset() {
        for (const auto& [window, damage] : damages_) {
            xcb_damage_destroy(c_, damage);
        }
        damages_.clear();
        mapped_.clear();
        roundTrip();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            std::free(event);
        }
    }

    // Waits up to a minute for the first drawing into a mapped window whose title holds
    // `title`; times from `clock`'s start.
    WindowTimes waitForFirstPaint(const QString& title, const QElapsedTimer& clock) {
        WindowTimes times;
        while (times.mainPainted < 0 && clock.elapsed() < 60000) {
            pollfd ready{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&ready, 1, 100);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                handle(event, double(clock.nsecsElapsed()) / 1e6, title, times);
                std::free(event);
            }
        }
        return times;
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply) {
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        }
        std::free(reply);
        return value;
    }

    bool isSplash(xcb_window_t window) {
        const QByteArray types = property(window, typeAtom_, XCB_ATOM_ATOM);
        for (int i = 0; i + 4 <= types.size(); i += 4) {
            xcb_atom_t type;
            std::memcpy(&type, types.constData() + i, 4);
            if (type == splashAtom_) {
                return true;
            }
        }
        return false;
    }

    bool hasTitle(xcb_window_t window, const QString& title) {
        return QString::fromUtf8(property(window, nameAtom_, utf8Atom_)).contains(title) ||
               QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                   .contains(title);
    }

    // A new top-level window: its own map events and damage from now on; mapped already when
    // it was mapped before this saw it.
    void follow(xcb_window_t window, double at, const QString& title, WindowTimes& times) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        const xcb_damage_damage_t damage = xcb_generate_id(c_);
        xcb_damage_create(c_, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        damages_[window] = damage;
        auto* attributes =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
            mapped(window, at, title, times);
        }
        std::free(attributes);
    }

    void mapped(xcb_window_t window, double at, const QString& title, WindowTimes& times) {
        if (mapped_.contains(window)) {
            return;
        }
        mapped_.insert(window);
        if (isSplash(window)) {
            if (times.splashMapped < 0) {
                times.splashMapped = at;
            }
        } else if (times.mainMapped < 0 && hasTitle(window, title)) {
            times.mainMapped = at;
            mainWindow_ = window;
        }
    }

    void handle(const xcb_generic_event_t* event, double at, const QString& title,
                WindowTimes& times) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent == root_) {
                follow(created->window, at, title, times);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == map->window && damages_.contains(map->window)) {
                mapped(map->window, at, title, times);
            }
        } else if (type == damageEvents_ + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            if (times.mainMapped >= 0 && damage->drawable == mainWindow_) {
                times.mainPainted = at;
            }
            xcb_damage_subtract(c_, damage->damage, XCB_NONE, XCB_NONE);
            xcb_flush(c_);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_window_t mainWindow_ = 0;
    std::uint8_t damageEvents_ = 0;
    xcb_atom_t typeAtom_ = XCB_ATOM_NONE;
    xcb_atom_t splashAtom_ = XCB_ATOM_NONE;
    xcb_atom_t nameAtom_ = XCB_ATOM_NONE;
    xcb_atom_t utf8Atom_ = XCB_ATOM_NONE;
    std::map<xcb_window_t, xcb_damage_damage_t> damages_;
    QSet<xcb_window_t> mapped_;
};

// The starts of one kind: their times and what each read.
struct Starts {
    std::vector<double> splashMs{};
    std::vector<double> mappedMs{};
    std::vector<double> paintedMs{};
    std::vector<double> bytes{};
    std::vector<double> majorFaults{};
    std::vector<double> librariesCached{}; // the share of the libraries cached before the start
};

struct Program {
    const char* name;
    QString path;
    QString title;
    QTemporaryDir home{};
    QStringList libraries{}; // the shared libraries it maps, read from its first start
    Starts warm{};
    Starts cold{};
    Starts coldPrivate{};
    long rssKiB = 0;
};

// The shared libraries a process maps, but the dynamic loader, which cannot be swapped.
QStringList mappedLibraries(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> found;
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const int slash = line.indexOf('/');
            const QString path = slash < 0 ? QString() : QString::fromLocal8Bit(line.mid(slash));
            if (path.contains(QLatin1String(".so")) && !path.contains(QLatin1String("/ld-linux"))) {
                found.insert(path);
            }
        }
    }
    QStringList list(found.begin(), found.end());
    list.sort();
    return list;
}

// The share of the files' bytes in the page cache, by mincore on a mapping of each.
double cachedShare(const QStringList& files) {
    const long page = sysconf(_SC_PAGESIZE);
    double total = 0, cached = 0;
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            continue;
        }
        void* map = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) {
            continue;
        }
        std::vector<unsigned char> resident(std::size_t((info.st_size + page - 1) / page));
        if (::mincore(map, std::size_t(info.st_size), resident.data()) == 0) {
            total += double(resident.size());
            cached += double(std::count_if(resident.begin(), resident.end(),
                                           [](unsigned char r) { return r & 1; }));
        }
        ::munmap(map, std::size_t(info.st_size));
    }
    return total > 0 ? cached / total : -1;
}

// Private copies of a program's libraries, which no other program maps: the libraries in one
// folder for the dynamic loader, the toolkit's plugins under their own folders.
struct PrivateLibraries {
    explicit PrivateLibraries(const QStringList& libraries) {
        const QString pluginsMark = QStringLiteral("/qt6/plugins/");
        for (const QString& library : libraries) {
            const int plugin = library.indexOf(pluginsMark);
            const QString copy =
                plugin < 0 ? folder.filePath(QStringLiteral("lib/") + QFileInfo(library).fileName())
                           : folder.filePath(QStringLiteral("plugins/") +
                                             library.mid(plugin + pluginsMark.size()));
            QDir().mkpath(QFileInfo(copy).path());
            QFile::copy(library, copy);
            copies.append(copy);
        }
    }
    QStringList environment() const {
        return {QStringLiteral("LD_LIBRARY_PATH=") + folder.filePath(QStringLiteral("lib")),
                QStringLiteral("QT_PLUGIN_PATH=") + folder.filePath(QStringLiteral("plugins"))};
    }
    // Beside the benchmark, on a disk: a memory file system keeps its files through the drop.
    QTemporaryDir folder{QCoreApplication::applicationDirPath() + QStringLiteral("/libs-XXXXXX")};
    QStringList copies;
};

// Starts the program, waits until its main window is first drawn and adds the start to
// `starts`; `settle` keeps it running a little longer for its resident size and libraries.
void startOnce(Program& p, const XvfbDisplay& display, StartWatch& watch, Starts* starts,
               const QStringList& variables = {}, bool settle = false) {
    QProcess program;
    watch.reset();
    QElapsedTimer clock;
    clock.start();
    startOnDisplay(program, p.path, display,
                   QStringList{QStringLiteral("HOME=") + p.home.path()} + variables);
    const WindowTimes times = watch.waitForFirstPaint(p.title, clock);
    const DiskReads reads = diskReads(program.processId());
    if (starts) {
        starts->splashMs.push_back(times.splashMapped);
        starts->mappedMs.push_back(times.mainMapped);
        starts->paintedMs.push_back(times.mainPainted);
        starts->bytes.push_back(reads.bytes);
        starts->majorFaults.push_back(reads.majorFaults);
    }
    if (settle) {
        QThread::sleep(3);
        p.rssKiB = long(residentKiB(program.processId()));
        p.libraries = mappedLibraries(program.processId());
    }
    stopProgram(program);
}

double quartile(std::vector<double> values, int which) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[(values.size() - 1) * std::size_t(which) / 4];
}

void printStarts(const Program& p, const char* kind, const Starts& starts) {
    const std::vector<double>& ms = starts.paintedMs;
    std::printf("%-9s %s start-up: main window first drawn median %.1f ms of %zu (quartiles "
                "%.1f-%.1f, single starts %.1f-%.1f), mapped %.1f ms, splash mapped %s; read "
                "from disk %.1f MB, %.0f major faults (medians)\n",
                p.name, kind, median(ms), ms.size(), quartile(ms, 1), quartile(ms, 3),
                quartile(ms, 0), quartile(ms, 4), median(starts.mappedMs),
                median(starts.splashMs) < 0
                    ? "-"
                    : QByteArray::number(median(starts.splashMs), 'f', 1).append(" ms").constData(),
                median(starts.bytes) / 1e6, median(starts.majorFaults));
    if (!starts.librariesCached.empty()) {
        std::printf("%-9s %s start-up: %.0f %% of the %d libraries it maps still cached after the "
                    "drop (median)\n",
                    p.name, kind, 100 * median(starts.librariesCached), int(p.libraries.size()));
    }
}

// Cold starts, the page cache dropped before each; false when it may not be dropped.
bool coldStarts(Program (&programs)[2], const XvfbDisplay& display, StartWatch& watch,
                bool privateCopies) {
    std::vector<std::unique_ptr<PrivateLibraries>> copies;
    for (Program& p : programs) {
        copies.push_back(privateCopies ? std::make_unique<PrivateLibraries>(p.libraries) : nullptr);
    }
    for (int i = 0; i < coldRuns; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            Program& p = programs[k];
            Starts& starts = privateCopies ? p.coldPrivate : p.cold;
            if (!dropPageCache()) {
                return false;
            }
            starts.librariesCached.push_back(
                cachedShare(copies[k] ? copies[k]->copies : p.libraries));
            startOnce(p, display, watch, &starts,
                      copies[k] ? copies[k]->environment() : QStringList{});
        }
    }
    return true;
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
    StartWatch watch(display.environment().value(QStringLiteral("DISPLAY")).toLocal8Bit());
    Program programs[] = {
        {"tamberly", copy.path, QStringLiteral("Tamberly 3000")},
        {"mtpaint", QStringLiteral("/usr/bin/mtpaint"), QStringLiteral("mtPaint")}};
    const double loadBefore = loadAverage();
    for (Program& p : programs) {
        startOnce(p, display, watch, nullptr, {}, true); // first start: settings, caches
    }
    for (int i = 0; i < runs; ++i) {
        for (Program& p : programs) {
            startOnce(p, display, watch, &p.warm);
        }
    }
    const bool cold =
        coldStarts(programs, display, watch, false) && coldStarts(programs, display, watch, true);
    for (const Program& p : programs) {
        printStarts(p, "warm", p.warm);
        if (cold) {
            printStarts(p, "cold", p.cold);
            printStarts(p, "cold, private libraries", p.coldPrivate);
        }
        std::printf("%-9s resident when idle %ld KiB\n", p.name, p.rssKiB);
    }
    std::printf("load average before %.1f, after %.1f\n", loadBefore, loadAverage());
    const auto ratio = [&programs](const char* what, Starts Program::*kind,
                                   std::vector<double> Starts::*ours,
                                   std::vector<double> Starts::*theirs, double goal) {
        printRatio(what, "mtpaint's window",
                   median(programs[0].*kind.*ours) / median(programs[1].*kind.*theirs), goal);
    };
    ratio("warm tamberly splash mapped", &Program::warm, &Starts::splashMs, &Starts::mappedMs, 0);
    ratio("warm tamberly main window mapped", &Program::warm, &Starts::mappedMs, &Starts::mappedMs,
          0);
    ratio("warm tamberly main window first drawn", &Program::warm, &Starts::paintedMs,
          &Starts::paintedMs, warmGoal);
    if (cold) {
        ratio("cold tamberly first drawn, libraries as found", &Program::cold, &Starts::paintedMs,
              &Starts::paintedMs, 0);
        ratio("cold tamberly first drawn, private libraries", &Program::coldPrivate,
              &Starts::paintedMs, &Starts::paintedMs, coldGoal);
        const double readRatio =
            median(programs[0].coldPrivate.bytes) / median(programs[1].coldPrivate.bytes);
        std::printf("cold bound: with private libraries tamberly reads %.2fx the bytes mtpaint "
                    "reads from the disk\n",
                    readRatio);
    } else {
        std::printf("cold start-up skipped: dropping the page cache "
                    "(echo 3 > /proc/sys/vm/drop_caches) needs root\n");
    }
    return 0;
}
