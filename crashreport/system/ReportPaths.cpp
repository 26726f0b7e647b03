/*
 * Works out where crash reports are written. A relative report path is placed in the program's
 * folder when the user can write to it. Otherwise it goes in a per-user folder named after the
 * program under the XDG data home. The folders under the data and runtime homes are accepted only
 * when they are missing or are already the user's private folders. OpenReportFolder opens them
 * through OpenOwnPrivateFolder instead of makeFolders. Folder strings keep a trailing slash so
 * that file names can be appended directly.
 */
#include "crashreport/system/ReportPaths.h"

#include "crashreport/toolkit/files/PrivateFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// For "/a/b.txt" rfind finds index 2, so the result is "b.txt"; a path with no slash comes back
// whole.
std::string ExtractName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The trailing slash is kept, so "/a/b.txt" gives "/a/"; a path without any slash comes back
// unchanged rather than as an empty string.
std::string ExtractDir(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

// Every path of two or more characters maps to "/"; "" and single characters come back as they
// are.
std::string ExtractRootDir(const std::string& path) {
    return path.size() < 2 ? path : std::string("/");
}

// A dot before the last slash belongs to a folder name, so "/a.d/file" is kept whole, while
// "/a.d/file.txt" becomes "/a.d/file".
std::string RemoveExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path;
    }
    return path.substr(0, dot);
}

std::string ProgramFilePath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so its returned length builds the string; a failure (-1) or
    // an empty result gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string ProgramFolder() {
    return ExtractDir(ProgramFilePath());
}

std::string UserDataHome() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Only absolute values are taken; a relative or empty setting falls back to
    // $HOME/.local/share.
    if (dataHome && dataHome[0] == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

std::string UserRuntimeHome() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Any value that IsOwnPrivateFolder rejects yields empty, which in turn makes programFolderIn
    // and UserRuntimeFolder empty.
    return runtime && runtime[0] == '/' && IsOwnPrivateFolder(runtime) ? runtime : std::string();
}

namespace {

// Creates every missing folder of the path; true when it is a folder afterwards.
bool makeFolders(const std::string& folder) {
    // The search starts at index 1 so that the leading "/" is not taken as a folder, and mkdir
    // results are ignored because existing parents are normal. For "/a/b/c/" this tries "/a",
    // "/a/b" and "/a/b/c", then the whole path.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    struct stat info {};
    // A newly made folder succeeds; an existing name succeeds only when stat shows a directory, so
    // a plain file of that name fails.
    return ::mkdir(folder.c_str(), 0700) == 0 ||
           (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

std::string programFolderIn(const std::string& home) {
    // With home "/h/.local/share" and program file "app" this gives "/h/.local/share/app/"; an
    // empty home gives empty, meaning no such folder.
    return home.empty() ? std::string() : home + "/" + ExtractName(ProgramFilePath()) + "/";
}

// A folder still missing is made private when a report goes in.
std::string privateOrMissing(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    struct stat info {};
    // The trailing slash is dropped so that lstat examines a symbolic link in the folder's place
    // instead of following it.
    const std::string withoutSlash = folder.substr(0, folder.size() - 1);
    // Only ENOENT counts as missing; any other lstat failure leaves the decision to
    // IsOwnPrivateFolder.
    const bool missing = ::lstat(withoutSlash.c_str(), &info) != 0 && errno == ENOENT;
    return missing || IsOwnPrivateFolder(folder.c_str()) ? folder : std::string();
}

} // namespace

std::string ReportBaseFolder() {
    return ReportBaseFolderFor(ProgramFolder());
}

std::string ReportBaseFolderFor(const std::string& programFolder) {
    // When the user data folder is also empty, the program folder is returned even though it is
    // not writable.
    if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0) {
        return programFolder;
    }
    const std::string folder = UserDataFolder();
    return folder.empty() ? programFolder : folder;
}

std::string UserDataFolder() {
    return privateOrMissing(programFolderIn(UserDataHome()));
}

std::string UserRuntimeFolder() {
    return privateOrMissing(programFolderIn(UserRuntimeHome()));
}

// The check compares against the raw names, not the privateOrMissing results, so a present but
// non-private user folder is still recognised and routed to OpenOwnPrivateFolder.
bool IsUserReportFolder(const std::string& folder) {
    return !folder.empty() && (folder == programFolderIn(UserDataHome()) ||
                               folder == programFolderIn(UserRuntimeHome()));
}

int OpenReportFolder(const std::string& folder) {
    // User report folders are never created with makeFolders; only other folders get their missing
    // parents made below.
    if (IsUserReportFolder(folder)) {
        return OpenOwnPrivateFolder(folder.c_str());
    }
    if (!folder.empty() && !makeFolders(folder)) {
        return -1;
    }
    // An empty folder means the current directory; O_DIRECTORY makes the open fail when the path
    // is not a folder.
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::vector<std::string> ReportFallbackFolders(const std::string& path) {
    std::vector<std::string> folders;
    for (const std::string& folder : {UserDataFolder(), UserRuntimeFolder()}) {
        // The path's own folder is skipped, so for "/h/.local/share/app/r.txt" only the runtime
        // folder can remain.
        if (!folder.empty() && folder != ExtractDir(path)) {
            folders.push_back(folder);
        }
    }
    return folders;
}

std::string MakeFullPath(const std::string& path) {
    // Joining needs no separator because a non-empty ReportBaseFolder ends in "/": "crash.txt"
    // with base "/opt/app/" gives "/opt/app/crash.txt".
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    return ReportBaseFolder() + path;
}
