/*
 * Writes whole files through a temporary that takes the target's name only once complete, and
 * opens files for reading without blocking on special files. Replacing writes go through
 * QSaveFile, carrying over the old file's permission bits or forcing owner-only access. Private
 * writes create a temporary with mkostemp, sync it and rename it over the path. Failures are
 * thrown as std::runtime_error naming the path and the system or Qt error text.
 */
#include "engine/SafeFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::runtime_error systemError(const char* what, const std::string& path) {
    // errno is read here, so this must be built right after the failing system call, before
    // anything else can change errno.
    return std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// Nothing for a new file, which takes the usual mode.
std::optional<mode_t> replacementMode(const QString& path, FileAccess access) {
    if (access == FileAccess::OwnerOnly) {
        return S_IRUSR | S_IWUSR;
    }
    struct stat old {};
    // stat follows a link, so a link to a regular file gives the target's mode. Only the rwx bits
    // are kept; setuid, setgid and sticky are dropped.
    if (::stat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        return old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    }
    return std::nullopt;
}

} // namespace

bool openReplacing(QSaveFile& file, FileAccess access) {
    const std::optional<mode_t> mode = replacementMode(file.fileName(), access);
    // The mode is taken before opening, while the old file is still the one under the name.
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Through the handle: the temporary file may have no name yet, and a read-only mode must
    // not keep this write from finishing.
    if (mode && ::fchmod(file.handle(), *mode) != 0) {
        file.cancelWriting();
        return false;
    }
    return true;
}

void writeFileReplacing(const std::string& path, const QByteArray& bytes, FileAccess access) {
    QSaveFile file(QString::fromStdString(path));
    // A short write counts as a failure, as do a failed open and a failed commit. QSaveFile then
    // leaves the old file in place.
    if (!openReplacing(file, access) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    }
}

void writePrivateFileOver(const std::string& path, const QByteArray& bytes) {
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the six X's with a unique suffix. It creates the file exclusively, so an
    // existing file or link of that name is never opened.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // a new file, mode 0600
    if (fd < 0) {
        throw systemError("cannot write", path);
    }
    QFile file;
    // fsync puts the content on disk before the rename, so after a crash the name holds either the
    // old file or the complete new one.
    const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                         file.write(bytes) == bytes.size() && file.flush() && ::fsync(fd) == 0;
    // When QFile failed to open the descriptor it does not own it and will not close it.
    if (!file.isOpen()) {
        ::close(fd);
    }
    file.close();
    if (!written) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
    }
    try {
        // rename replaces a link at `path` rather than writing through it. A directory there makes
        // it fail, and the temporary is removed before the error goes on.
        renameOver(temporary, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void renameOver(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw systemError("cannot write", to);
    }
}

bool openRegularFile(QFile& file, const std::string& path) {
    // O_NONBLOCK stops a FIFO from blocking the open. For a regular file it has no effect on the
    // reads that follow.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw systemError("cannot read", path);
    }
    struct stat found {};
    // Anything but a regular file, such as a directory, FIFO or device, is rejected after the
    // open. The descriptor is closed because no QFile owns it yet.
    if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
        ::close(fd);
        throw std::runtime_error("cannot read " + path + ": not a regular file");
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error("cannot read " + path + ": " + file.errorString().toStdString());
    }
    return true;
}
