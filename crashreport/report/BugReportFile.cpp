#include "crashreport/report/BugReportFile.h"

#include "crashreport/report/QEException.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/files/PrivateFile.h"
#include "crashreport/toolkit/ui/UserFolders.h"
#include "fdio/FdTransfer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string lineBreak = "\r\n";
const std::string reportStart = "\r\ndate/time";
const std::string reportEnd = "\r\n\r\n";
// Files beyond this are not read whole; only the part that trimming would keep.
constexpr std::int64_t wholeReadLimit = 64 << 20;
constexpr int folderLockBoundMs = 3000;

std::string headerOf(const std::string& report) {
    return report.substr(0, report.find(reportEnd));
}

std::size_t dupKeyLength(int definition) {
    return definition == 0 ? 9 : definition == 1 ? 20 : 31;
}

std::string duplicateKey(const std::string& report, const TReportFileRules& rules) {
    const std::string crc = GetHeaderValue(report, "callstack crc");
    if (crc.size() != 31) {
        return {};
    }
    const bool exception = !GetHeaderValue(report, "exception class").empty();
    if (exception ? !rules.noDupExcepts : !rules.noDupFreezes) {
        return {};
    }
    return crc.substr(0, dupKeyLength(exception ? rules.dupExceptDef : rules.dupFreezeDef));
}

bool sameFailure(const std::string& newReport, const std::string& oldReport) {
    const auto same = [&](const char* key) {
        return GetHeaderValue(newReport, key) == GetHeaderValue(oldReport, key);
    };
    bool equal =
        same("executable") && same("current module") && same("exception class") && same("version");
    if (equal && GetHeaderValue(newReport, "version").empty()) {
        equal = same("exec. date/time") && same("module date/time");
    }
    return equal;
}

// The report around a position: from its "date/time" line to the next report's.
std::pair<std::size_t, std::size_t> reportAround(const std::string& file, std::size_t at) {
    const std::size_t before = at < 2 ? std::string::npos : file.rfind(reportStart, at - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 2;
    const std::size_t next = file.find(reportStart, at);
    return {start, next == std::string::npos ? file.size() : next + 2};
}

// Cuts the latest earlier copy of the failure; the new report carries the count.
void replaceDuplicate(std::string& file, std::string& report, const std::string& key) {
    const std::string needle = ": " + key;
    for (std::size_t from = file.size(); from > 0;) {
        const std::size_t hit = file.rfind(needle, from - 1);
        if (hit == std::string::npos) {
            return;
        }
        const auto [start, end] = reportAround(file, hit);
        const std::string earlier = file.substr(start, end - start);
        if (sameFailure(report, earlier)) {
            const std::string counted = GetHeaderValue(earlier, "count");
            const long count = counted.empty() ? 1 : std::strtol(counted.c_str(), nullptr, 10);
            report = SetHeaderValue(report, "count", std::to_string(count + 1), "callstack crc");
            file.erase(start, end - start);
            return;
        }
        from = hit;
    }
}

// Drops the oldest reports until less than three quarters of the limit remain.
void trimToLimit(std::string& file, std::int64_t limit) {
    const auto keep = static_cast<std::size_t>(limit - limit / 4);
    for (std::size_t at = file.find(reportStart); at != std::string::npos;
         at = file.find(reportStart, at + 2)) {
        if (file.size() - (at + 2) < keep) {
            file.erase(0, at + 2);
            return;
        }
    }
}

// A damaged file that does not end with an empty line still gets the new report on a line
// of its own.
std::string separatorAfter(const std::string& file) {
    if (file.empty() || file.ends_with(reportEnd)) {
        return {};
    }
    return file.ends_with(lineBreak) ? lineBreak : reportEnd;
}

bool writeAll(int fd, const std::string& bytes, off_t offset) {
    return WriteAllAt(fd, bytes.data(), bytes.size(), offset);
}

bool readRange(int fd, std::string& bytes, off_t offset, std::size_t count) {
    bytes.assign(count, '\0');
    for (std::size_t done = 0; done < count;) {
        const ssize_t n =
            pread(fd, bytes.data() + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            bytes.resize(done);
            return n == 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A complete new copy beside the file, under a name no one can plant ahead, then renamed over
// it.
bool replaceFile(int folder, const std::string& name, const std::string& content) {
    char temporary[PATH_MAX];
    const int fd = CreateUniquePrivateFileAt(folder, ("." + name + ".new").c_str(), "", temporary,
                                             sizeof temporary);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, content, 0) && fsync(fd) == 0;
    close(fd);
    if (!written || renameat(folder, temporary, folder, name.c_str()) != 0) {
        unlinkat(folder, temporary, 0);
        return false;
    }
    return true;
}

// The part of the file the merge works on; whole when it is small enough.
bool readForMerge(int fd, std::int64_t size, const TReportFileRules& rules, std::string& file,
                  bool& whole) {
    whole = size <= wholeReadLimit;
    if (whole) {
        return readRange(fd, file, 0, static_cast<std::size_t>(size));
    }
    if (rules.sizeLimit <= 0 || rules.sizeLimit > wholeReadLimit) {
        return false;
    }
    // What trimming keeps: the reports that start within the last three quarters of the limit.
    const std::int64_t keep = rules.sizeLimit - rules.sizeLimit / 4;
    if (!readRange(fd, file, static_cast<off_t>(size - keep), static_cast<std::size_t>(keep))) {
        return false;
    }
    const std::size_t first = file.find(reportStart);
    file.erase(0, first == std::string::npos ? file.size() : first + 2);
    return true;
}

// Someone else's file, or one others may read, stays untouched; the user learns where the
// report went.
void reportWrittenElsewhere(const std::string& path, const std::string& folder,
                            const char* usedName) {
    std::fprintf(stderr,
                 "crash reporter: %s is not a private file of this user; the report was written "
                 "to %s%s\n",
                 path.c_str(), folder.c_str(), usedName);
    std::fflush(stderr); // the program may end without flushing its streams
}

// Another user who can reach the folder may keep its lock: waited for a few seconds only.
bool lockWithin(int fd, int boundMs) {
    constexpr int pauseMs = 20;
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += pauseMs) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= boundMs) {
            return false;
        }
        usleep(pauseMs * 1000);
    }
    return true;
}

// The report into the open file: appended, merged, or the file replaced, as the rules say.
bool writeInto(int folder, int fd, const std::string& name, const struct stat& item,
               const std::string& report, const TReportFileRules& rules) {
    const std::string entry = report + reportEnd;
    if (!rules.append) {
        return replaceFile(folder, name, entry);
    }
    std::string file;
    bool whole = true;
    if (readForMerge(fd, item.st_size, rules, file, whole)) {
        const std::string merged = MergeReportIntoFile(file, report, rules);
        if (whole && merged.compare(0, file.size(), file) == 0) {
            const std::string added = merged.substr(file.size());
            return AppendRestoring(fd, added.data(), added.size(), item.st_size);
        }
        return replaceFile(folder, name, merged);
    }
    const std::string tail = item.st_size > 0 ? reportEnd : std::string();
    const std::string added = tail + entry;
    return AppendRestoring(fd, added.data(), added.size(), item.st_size);
}

// The path the report went to; empty when it was not written.
std::string writeReport(const std::string& path, const std::string& report,
                        const TReportFileRules& rules) {
    const std::string folderPath = ExtractDir(path);
    std::string name = ExtractName(path);
    const int folder = name.empty() ? -1 : OpenReportFolder(folderPath);
    if (folder < 0) {
        return {};
    }
    // Writers of this file take turns; the rename below keeps the folder's lock valid.
    if (!lockWithin(folder, folderLockBoundMs)) {
        close(folder);
        return {};
    }
    bool saved = false;
    char usedName[PATH_MAX];
    const int fd = OpenPrivateFileAt(folder, name.c_str(), usedName, sizeof usedName);
    if (fd >= 0 && name != usedName) {
        reportWrittenElsewhere(path, folderPath, usedName);
        name = usedName;
    }
    struct stat item {};
    if (fd >= 0 && fstat(fd, &item) == 0) {
        saved = writeInto(folder, fd, name, item, report, rules);
        // A file that was empty when opened (made by this save, most likely) and could not
        // take the report is not left behind empty.
        if (!saved) {
            RemoveIfStillEmpty(folder, name.c_str(), item);
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    close(folder);
    return saved ? folderPath + name : std::string();
}

// A report its own place does not take (a full disk, a folder kept locked) goes to the user's
// data folder, else to the runtime folder, under the same name.
std::string writeToNextPlace(const std::string& path, const std::string& report,
                             const TReportFileRules& rules) {
    for (const std::string& folder : ReportFallbackFolders(path)) {
        if (std::string written = writeReport(folder + ExtractName(path), report, rules);
            !written.empty()) {
            std::fprintf(stderr,
                         "crash reporter: the report could not be written to %s; it was written "
                         "to %s\n",
                         path.c_str(), written.c_str());
            std::fflush(stderr);
            return written;
        }
    }
    return {};
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The folder of the path opened and locked against our writers, and the file itself opened
// for reading when it is the user's own private file; -1 for what could not be.
struct LockedReportFile {
    int folder = -1;
    int fd = -1;
    std::string name;

    explicit LockedReportFile(const std::string& path) : name(ExtractName(path)) {
        const std::string folderPath = ExtractDir(path);
        folder =
            open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || name.empty() || !lockWithin(folder, folderLockBoundMs)) {
            return;
        }
        fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && !IsOwnPrivateFile(fd)) {
            close(fd);
            fd = -1;
        }
    }
    ~LockedReportFile() {
        if (fd >= 0) {
            close(fd);
        }
        if (folder >= 0) {
            close(folder);
        }
    }
    LockedReportFile(const LockedReportFile&) = delete;
    LockedReportFile& operator=(const LockedReportFile&) = delete;

    std::optional<std::string> content() const {
        struct stat item {};
        std::string bytes;
        if (fd < 0 || fstat(fd, &item) != 0 ||
            !readRange(fd, bytes, 0, static_cast<std::size_t>(item.st_size))) {
            return std::nullopt;
        }
        return bytes;
    }
};

} // namespace

std::string RedirectedReportText(const TReportFilePlace& place) {
    return "The bug report could not be saved to " + place.meant + "; it was saved to " +
           place.written + ".";
}

std::optional<std::string> ReadBugReportFile(const std::string& path) {
    return LockedReportFile(path).content();
}

void RemoveSentReports(const std::string& path, const std::string& sent) {
    const LockedReportFile file(path);
    const std::optional<std::string> now = file.content();
    if (sent.empty() || !now || now->compare(0, sent.size(), sent) != 0) {
        return;
    }
    const std::size_t rest = now->find_first_not_of(lineBreak, sent.size());
    if (rest == std::string::npos) {
        unlinkat(file.folder, file.name.c_str(), 0);
    } else {
        replaceFile(file.folder, file.name, now->substr(rest));
    }
}

std::string GetHeaderValue(const std::string& report, const std::string& key) {
    const std::string header = lineBreak + headerOf(report);
    for (std::size_t at = header.find(lineBreak + key); at != std::string::npos;
         at = header.find(lineBreak + key, at + 2)) {
        std::size_t value = at + 2 + key.size();
        while (value < header.size() && header[value] == ' ') {
            ++value;
        }
        if (value < header.size() && header[value] == ':') {
            value += header.compare(value, 2, ": ") == 0 ? 2 : 1;
            return header.substr(value, header.find(lineBreak, value) - value);
        }
    }
    return {};
}

std::string SetHeaderValue(const std::string& report, const std::string& key,
                           const std::string& value, const std::string& afterKey) {
    const std::string header = headerOf(report);
    const auto lineOf = [&](const std::string& name) -> std::size_t {
        for (std::size_t at = 0; at < header.size();) {
            const std::size_t end = std::min(header.find(lineBreak, at), header.size());
            if (header.compare(at, name.size(), name) == 0 &&
                header.find_first_not_of(' ', at + name.size()) == header.find(':', at)) {
                return at;
            }
            at = end + 2;
        }
        return std::string::npos;
    };
    std::string result = report;
    const std::size_t after = lineOf(afterKey);
    std::size_t colon = after == std::string::npos ? std::string::npos : header.find(':', after);
    std::string paddedKey = key;
    if (colon != std::string::npos && colon - after > key.size()) {
        paddedKey.resize(colon - after, ' ');
    }
    const std::size_t existing = lineOf(key);
    if (existing != std::string::npos) {
        const std::size_t end = std::min(header.find(lineBreak, existing), header.size());
        return result.replace(existing, end - existing, paddedKey + ": " + value);
    }
    if (after == std::string::npos) {
        return result.insert(header.size(), lineBreak + paddedKey + ": " + value);
    }
    const std::size_t end = std::min(header.find(lineBreak, after), header.size());
    return result.insert(end, lineBreak + paddedKey + ": " + value);
}

TReportFileRules ReportFileRules(const TIQESettings& settings) {
    TReportFileRules rules;
    rules.append = settings.GetAppendBugReps();
    rules.sizeLimit = settings.GetBugRepFileSize();
    rules.noDupExcepts = settings.GetNoDupExcepts();
    rules.noDupFreezes = settings.GetNoDupFreezes();
    rules.dupExceptDef = settings.GetDupExceptDef();
    rules.dupFreezeDef = settings.GetDupFreezeDef();
    return rules;
}

std::string MergeReportIntoFile(const std::string& file, const std::string& report,
                                const TReportFileRules& rules) {
    std::string merged = file;
    std::string entry = report;
    const std::string key = file.empty() ? std::string() : duplicateKey(report, rules);
    const bool trim =
        rules.sizeLimit > 0 && static_cast<std::int64_t>(file.size()) > rules.sizeLimit;
    if (!key.empty()) {
        replaceDuplicate(merged, entry, key);
    }
    if (trim) {
        trimToLimit(merged, rules.sizeLimit);
    }
    return merged + separatorAfter(merged) + entry + reportEnd;
}

std::string GetBugReportFolder(const TIQESettings& settings, const std::string& programPath) {
    // The names go in before the general expansion, which would keep their extensions.
    std::string path = settings.GetUnexpandedString("BugRepFile");
    path = replacedAll(path, "%appname%", RemoveExtension(ExtractName(programPath)));
    path = replacedAll(path, "%modname%",
                       RemoveExtension(ExtractName(GetModuleFileName(settings.Module()))));
    return settings.ExpandSettingText(path);
}

bool SaveBugReportFile(const std::string& fileName, const std::string& report,
                       TIQESettings& settings, bool silent, const TReportFileChooser& choose,
                       TReportFilePlace* place) {
    std::string path = fileName;
    if (path.empty()) {
        const std::string configured = GetBugReportFolder(settings);
        if (silent) {
            path = MakeFullPath(configured);
        } else if (choose) {
            // A setting with a folder starts there, a relative one below the program's folder
            // as the silent save has it; a bare name starts on the desktop.
            const bool hasFolder = configured.find('/') != std::string::npos;
            path = choose(hasFolder ? ExtractDir(MakeFullPath(configured))
                                    : DesktopOrHomeFolder().toStdString() + "/",
                          ExtractName(configured));
        }
        if (path.empty()) {
            return false;
        }
    }
    const TReportFileRules rules = ReportFileRules(settings);
    std::string written = writeReport(path, report, rules);
    if (written.empty() && fileName.empty() && silent) {
        written = writeToNextPlace(path, report, rules);
    }
    if (written.empty()) {
        return false;
    }
    if (place) {
        *place = {path, written};
    }
    if (fileName.empty() && silent) {
        if (auto* exception = dynamic_cast<TIQEException*>(&settings)) {
            exception->MarkSavedToFile();
        }
    }
    return true;
}
