/*
 * Finds or makes the per-user folders, named after the program, that hold report temporaries and
 * mail attachments, under the runtime home or else the cache home. It also deletes the report
 * folder. Each folder is reached through a descriptor of its base and used only when it is a real
 * folder, not a link, and is owned by the effective user.
 */
#include "crashreport/report/ReportTempFolder.h"

#include "crashreport/system/ReportPaths.h"
#include "fdio/Descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownedFolder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// The folder the temporary folder lives in, or empty.
std::string tempBase() {
    if (std::string runtime = UserRuntimeHome(); !runtime.empty()) {
        return runtime;
    }
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute values count: XDG_CACHE_HOME when absolute, else $HOME/.cache, else no base at
    // all.
    std::string cache = cacheHome && cacheHome[0] == '/' ? std::string(cacheHome)
                        : home && home[0] == '/'         ? std::string(home) + "/.cache"
                                                         : std::string();
    if (!cache.empty()) {
        ::mkdir(cache.c_str(), 0700);
    }
    return cache;
}

std::string folderName(const char* suffix = ".qelExcept") {
    return RemoveExtension(ExtractName(ProgramFilePath())) + suffix;
}

// Opens the temporary folder below an open base without following a link; -1 when it is
// missing, a link, not a folder or someone else's.
int openOwnFolder(int baseFd, const std::string& name) {
    Descriptor fd(::openat(baseFd, name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC));
    // O_NOFOLLOW makes a link in the last path part fail to open; release hands the checked
    // descriptor to the caller, otherwise it is closed here.
    return fd.get() >= 0 && ownedFolder(fd.get()) ? fd.release() : -1;
}

void deleteFilesIn(int folderFd) {
    // Works on a duplicate because closedir closes the descriptor fdopendir took, and folderFd
    // must stay open for unlinkat; the duplicate shares the file offset, hence the rewind.
    DIR* dir = ::fdopendir(::dup(folderFd));
    if (!dir) {
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

std::string ownFolderInTempBase(const std::string& name) {
    const std::string base = tempBase();
    if (base.empty()) {
        return {};
    }
    const Descriptor baseFd(::open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (baseFd.get() < 0) {
        return {};
    }
    // An existing folder is accepted here, then checked by openOwnFolder and set back to 0700, so
    // a looser mode left from before is tightened.
    if (::mkdirat(baseFd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    const Descriptor folder(openOwnFolder(baseFd.get(), name));
    if (folder.get() < 0 || ::fchmod(folder.get(), 0700) != 0) {
        return {};
    }
    return base + (base.back() == '/' ? "" : "/") + name + "/";
}

} // namespace

std::string GetReportTempFolder() {
    return ownFolderInTempBase(folderName());
}

std::string GetMailAttachmentFolder() {
    return ownFolderInTempBase(folderName(".qelMail"));
}

void DeleteReportTempFolder() {
    const std::string base = tempBase();
    const Descriptor baseFd(
        base.empty() ? -1 : ::open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (baseFd.get() < 0) {
        return;
    }
    const std::string name = folderName();
    const Descriptor folder(openOwnFolder(baseFd.get(), name));
    if (folder.get() < 0) {
        return;
    }
    // The folder is emptied first, since AT_REMOVEDIR removes only an empty folder.
    deleteFilesIn(folder.get());
    ::unlinkat(baseFd.get(), name.c_str(), AT_REMOVEDIR);
}
