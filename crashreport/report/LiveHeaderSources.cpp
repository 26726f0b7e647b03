/*
 * Supplies the header's machine and process figures from the running system: the user database,
 * clocks, proc files, file system figures and the program file. A helper that has no figure throws
 * instead of returning a placeholder. LiveHeaderSources binds each helper to its field.
 */
#include "crashreport/report/BugReportHeader.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/system/SystemFiles.h"
#include "crashreport/toolkit/text/NumberText.h"
#include "crashreport/toolkit/process/OsInfo.h"

#include <QLocale>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string userName() {
    const uid_t uid = geteuid();
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // Falls back to the numeric id when the entry can't be read. Id 0 gets the admin mark, e.g.
    // "root  <admin>".
    std::string name = getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found
                           ? std::string(found->pw_name)
                           : std::to_string(uid);
    return uid == 0 ? name + "  <admin>" : name;
}

std::string operatingSystem() {
    const TOS os = GetOsVersionRecord();
    return os.description + " build " + std::to_string(os.buildNumber);
}

double secondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Milliseconds since the process started: its start in clock ticks after boot, from its stat.
std::int64_t programUpMilliseconds() {
    const std::string startField = StatField(StatFields(ReadFirstLine("/proc/self/stat")), 22);
    if (startField.empty()) {
        throw std::runtime_error("no start time");
    }
    // stoull throws on a field that is not a number. Example: 500 ticks at 100 per second is 5 s
    // after boot, so a boot clock of 65.25 s gives 60250 ms.
    const auto startTicks = std::stoull(startField);
    const double start =
        static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<std::int64_t>((secondsOf(CLOCK_BOOTTIME) - start) * 1000);
}

// The folder where the file system that holds the path is mounted.
std::string mountPointOf(std::string path) {
    struct stat item {};
    if (stat(path.c_str(), &item) != 0) {
        return "/";
    }
    // Climbs one folder at a time while the parent is on the same device. Example: with /opt
    // mounted on its own, "/opt/app/bin/prog" climbs to "/opt" and stops, since "/" is on another
    // device. A path that can't be stat'ed gives "/".
    while (path.size() > 1) {
        const auto slash = path.find_last_of('/', path.size() - 2);
        const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        struct stat above {};
        if (stat(parent.c_str(), &above) != 0 || above.st_dev != item.st_dev) {
            break;
        }
        path = parent;
    }
    return path;
}

std::string freeSpaceText(const std::string& folder) {
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) {
        throw std::runtime_error("no file system figures");
    }
    // Available blocks times fragment size is the space an unprivileged process may still use,
    // written after the folder, e.g. "(/) " and the size text.
    return "(" + folder + ") " +
           SizeToText(static_cast<std::int64_t>(space.f_bavail) *
                      static_cast<std::int64_t>(space.f_frsize));
}

std::string freeDiskSpace() {
    std::string text = freeSpaceText("/");
    const std::string programMount = mountPointOf(ProgramFilePath());
    // The program's own file system is added only when it is not the root one, so the root is
    // never listed twice.
    if (programMount != "/") {
        text += " " + freeSpaceText(programMount);
    }
    return text;
}

// Memory the process holds for itself: its anonymous pages in use. Reserved address space
// (sanitizer shadows, thread stacks not yet touched) does not count.
std::int64_t allocatedMemory() {
    std::istringstream status(ReadWholeFile("/proc/self/status"));
    for (std::string key; status >> key;) {
        // The figure is in kibibytes. The rest of every other line is skipped so that its value is
        // not read as a key.
        if (key == "RssAnon:") {
            std::int64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(256, '\n');
    }
    throw std::runtime_error("no memory figures");
}

std::vector<std::string> commandLine() {
    const std::string raw = ReadWholeFile("/proc/self/cmdline");
    std::vector<std::string> arguments;
    // Arguments end in NUL bytes. The final one ends the loop without adding an empty argument,
    // while empty arguments in between are kept.
    for (std::size_t start = 0; start < raw.size();) {
        const auto end = raw.find('\0', start);
        arguments.push_back(raw.substr(start, end - start));
        start = end == std::string::npos ? raw.size() : end + 1;
    }
    return arguments;
}

std::string executableDateTime() {
    struct stat item {};
    if (stat(ProgramFilePath().c_str(), &item) != 0) {
        throw std::runtime_error("no program file");
    }
    tm local{};
    localtime_r(&item.st_mtim.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

} // namespace

THeaderSources LiveHeaderSources() {
    THeaderSources s;
    s.computerName = GetComputerName;
    s.userName = userName;
    s.operatingSystem = operatingSystem;
    s.systemLanguage = [] {
        return QLocale::languageToString(QLocale::system().language()).toStdString();
    };
    s.systemUpSeconds = []() -> std::optional<std::int64_t> {
        // Truncated to whole seconds; this source never gives none.
        return static_cast<std::int64_t>(secondsOf(CLOCK_BOOTTIME));
    };
    s.programUpMilliseconds = programUpMilliseconds;
    s.cpuInfo = [] { return ReadWholeFile("/proc/cpuinfo"); };
    s.memInfo = [] { return ReadWholeFile("/proc/meminfo"); };
    s.freeDiskSpace = freeDiskSpace;
    s.processId = [] { return static_cast<std::uint32_t>(getpid()); };
    s.allocatedMemory = allocatedMemory;
    s.commandLine = commandLine;
    s.executablePath = ProgramFilePath;
    s.executableDateTime = executableDateTime;
    // Joins the literal to the compiler's version macro, so the text is fixed at build time.
    s.compiledWith = "GCC " __VERSION__;
    return s;
}
