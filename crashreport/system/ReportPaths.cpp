#include "crashreport/system/ReportPaths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::string ExtractName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractDir(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::string ExtractRootDir(const std::string& path) {
    return path.size() < 2 ? path : std::string("/");
}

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
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string ProgramFolder() {
    return ExtractDir(ProgramFilePath());
}

std::string UserDataHome() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

std::string UserRuntimeHome() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime || runtime[0] != '/' || ::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return {};
    }
    return runtime;
}

namespace {

// Creates every missing folder of an absolute path; true when it is a folder afterwards.
bool makeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    struct stat info {};
    return ::mkdir(folder.c_str(), 0700) == 0 ||
           (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

} // namespace

std::string ReportBaseFolder() {
    return ReportBaseFolderFor(ProgramFolder());
}

std::string ReportBaseFolderFor(const std::string& programFolder) {
    if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0) {
        return programFolder;
    }
    const std::string folder = UserDataFolder();
    return folder.empty() ? programFolder : folder;
}

std::string UserDataFolder() {
    const std::string dataHome = UserDataHome();
    const std::string folder = dataHome + "/" + ExtractName(ProgramFilePath());
    return !dataHome.empty() && makeFolders(folder) ? folder + "/" : std::string();
}

std::string UserRuntimeFolder() {
    const std::string runtime = UserRuntimeHome();
    const std::string folder = runtime + "/" + ExtractName(ProgramFilePath());
    return !runtime.empty() && makeFolders(folder) ? folder + "/" : std::string();
}

std::vector<std::string> ReportFallbackFolders(const std::string& path) {
    std::vector<std::string> folders;
    for (const std::string& folder : {UserDataFolder(), UserRuntimeFolder()}) {
        if (!folder.empty() && folder != ExtractDir(path)) {
            folders.push_back(folder);
        }
    }
    return folders;
}

std::string MakeFullPath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    return ReportBaseFolder() + path;
}
