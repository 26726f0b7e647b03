/*
 * Opens and creates report files and folders that only the running user can reach, using nothing
 * but system calls and fixed buffers. Each check opens with O_NOFOLLOW and then inspects the open
 * descriptor with fstat, so the object judged is the one later used. OpenPrivateFileAt first tries
 * the given name through openOrCreate. When that name belongs to something else, it falls back to
 * CreateUniquePrivateFileAt, which builds names with append, appendNumber and randomLetters and
 * creates each with O_EXCL until one is free. Folder paths are trimmed by folderName and checked
 * by openPrivateFolder.
 */
#include "crashreport/toolkit/files/PrivateFile.h"

#include "fdio/FdTransfer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries for a free unpredictable name: with 62^10 names a planted set never fills them.
constexpr int UniqueNameAttempts = 1000;
constexpr std::size_t RandomLetters = 10;

// Appends text at *at within the buffer; false once it does not fit.
bool append(char* buffer, std::size_t size, std::size_t& at, const char* text, std::size_t length) {
    // One byte is kept for the terminator: with size 8 and at 5, three more bytes fail because 5 +
    // 3 >= 8.
    if (at + length >= size) {
        return false;
    }
    std::memcpy(buffer + at, text, length);
    at += length;
    buffer[at] = '\0';
    return true;
}

bool appendNumber(char* buffer, std::size_t size, std::size_t& at, unsigned long value) {
    char digits[24];
    std::size_t count = 0;
    do {
        // Digits are written from the end of the buffer backwards, so 407 fills the last three
        // slots with '4', '0', '7' and is appended from there; the do-while writes a single '0'
        // for zero.
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return append(buffer, size, at, digits + sizeof digits - count, count);
}

// Letters no one can foresee: the kernel's random bytes, else the clock's nanoseconds mixed
// with a counter.
void randomLetters(char (&letters)[RandomLetters]) {
    static constexpr char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[RandomLetters];
    // With GRND_NONBLOCK, getrandom fails instead of waiting when the kernel pool is not ready; a
    // short or failed read falls back to the clock and counter.
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        static std::atomic<std::uint64_t> counter{0};
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The atomic counter keeps two calls in the same nanosecond apart, and each byte is the
        // top byte of the state after a further shift, xor and multiply step.
        std::uint64_t mixed = std::uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                              (counter.fetch_add(1) + std::uint64_t(now.tv_sec)) << 17;
        for (unsigned char& byte : bytes) {
            mixed ^= mixed >> 29;
            mixed *= 0xBF58476D1CE4E5B9ull;
            byte = static_cast<unsigned char>(mixed >> 56);
        }
    }
    for (std::size_t i = 0; i < RandomLetters; ++i) {
        // Each byte picks one of the 62 characters by remainder.
        letters[i] = alphabet[bytes[i] % (sizeof alphabet - 1)];
    }
}

int createPrivate(int folder, const char* name) {
    // O_EXCL makes the call fail with EEXIST when any entry, a symbolic link included, already
    // holds the name, so it only ever yields a new file.
    return ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// The user's own private file, or a new one in its place; -1 with errno EEXIST when the name
// belongs to something else.
int openOrCreate(int folder, const char* name) {
    for (;;) {
        // Non-blocking, so that a fifo planted under the name cannot hold the reporter.
        const int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // Clearing the status flags drops O_NONBLOCK again for the writes that follow, and a
            // failure to clear them rejects the file.
            if (IsOwnPrivateFile(fd) && ::fcntl(fd, F_SETFL, 0) == 0) {
                return fd;
            }
            ::close(fd);
            errno = EEXIST;
            return -1;
        }
        // Any failure other than a missing name, such as a link refused by O_NOFOLLOW or a
        // permission error, is reported as EEXIST so that the caller falls back to a unique name.
        if (errno != ENOENT) {
            errno = EEXIST;
            return -1;
        }
        const int created = createPrivate(folder, name);
        // EEXIST here means another process created the name between the two calls, so the loop
        // opens and checks it again.
        if (created >= 0 || errno != EEXIST) {
            return created;
        }
    }
}

// The path without trailing slashes, which would have a link at its end followed.
bool folderName(const char* path, char (&folder)[PATH_MAX]) {
    std::size_t length = std::strlen(path);
    // A lone "/" is kept and any other trailing slashes are stripped: "/tmp/r//" becomes "/tmp/r".
    while (length > 1 && path[length - 1] == '/') {
        --length;
    }
    if (length == 0 || length >= sizeof folder) {
        return false;
    }
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return true;
}

// The folder opened without following a link, when it is the user's private one; else -1.
int openPrivateFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    // The folder must be owned by the effective user with no group or other permission bits;
    // anything else, an open failure included, yields -1.
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

} // namespace

bool IsOwnPrivateFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
           status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool IsOwnPrivatePath(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool own = IsOwnPrivateFile(fd);
    ::close(fd);
    return own;
}

bool IsOwnPrivateFolder(const char* path) {
    char folder[PATH_MAX];
    const int fd = folderName(path, folder) ? openPrivateFolder(folder) : -1;
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int OpenOwnPrivateFolder(const char* path) {
    char folder[PATH_MAX];
    if (!folderName(path, folder)) {
        return -1;
    }
    // Each parent prefix is made in turn by cutting the path at every slash after the first
    // character. mkdir errors, existing folders included, are ignored because openPrivateFolder
    // judges the result.
    for (char* slash = std::strchr(folder + 1, '/'); slash; slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        ::mkdir(folder, 0700);
        *slash = '/';
    }
    ::mkdir(folder, 0700);
    return openPrivateFolder(folder);
}

int CreateUniquePrivateFileAt(int folder, const char* prefix, const char* suffix, char* usedName,
                              std::size_t usedSize) {
    // Only EEXIST leads to a fresh set of letters; success or any other error returns at once, and
    // a name too long for usedName returns -1.
    for (int attempt = 0; attempt < UniqueNameAttempts; ++attempt) {
        char letters[RandomLetters];
        randomLetters(letters);
        std::size_t at = 0;
        usedName[0] = '\0';
        if (!append(usedName, usedSize, at, prefix, std::strlen(prefix)) ||
            !append(usedName, usedSize, at, letters, RandomLetters) ||
            !append(usedName, usedSize, at, suffix, std::strlen(suffix))) {
            return -1;
        }
        const int created = createPrivate(folder, usedName);
        if (created >= 0 || errno != EEXIST) {
            return created;
        }
    }
    return -1;
}

int OpenPrivateFileAt(int folder, const char* name, char* usedName, std::size_t usedSize) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length >= usedSize) {
        return -1;
    }
    // usedName holds the given name first, and the fallback overwrites it with the unique name.
    std::memcpy(usedName, name, length + 1);
    const int fd = openOrCreate(folder, name);
    if (fd >= 0 || errno != EEXIST) {
        return fd;
    }
    // "name-<pid>-<letters><ext>"
    const char* dot = std::strrchr(name, '.');
    // The extension starts at the last dot unless that dot leads the name. With pid 4321,
    // "crash.log" gives prefix "crash-4321-" and suffix ".log", while ".log" keeps the whole name
    // as stem with an empty suffix.
    const std::size_t stem = dot && dot != name ? std::size_t(dot - name) : length;
    char prefix[PATH_MAX];
    std::size_t at = 0;
    prefix[0] = '\0';
    if (!append(prefix, sizeof prefix, at, name, stem) ||
        !append(prefix, sizeof prefix, at, "-", 1) ||
        !appendNumber(prefix, sizeof prefix, at, static_cast<unsigned long>(::getpid())) ||
        !append(prefix, sizeof prefix, at, "-", 1)) {
        return -1;
    }
    return CreateUniquePrivateFileAt(folder, prefix, name + stem, usedName, usedSize);
}

bool AppendRestoring(int fd, const void* data, std::size_t size, off_t end) {
    if (WriteAllAt(fd, data, size, end)) {
        return true;
    }
    // The truncate result is ignored; the write's failure is what gets reported.
    [[maybe_unused]] const int restored = ftruncate(fd, end);
    return false;
}

void RemoveIfStillEmpty(int folder, const char* name, const struct stat& opened) {
    struct stat now {};
    // Device and inode are compared through fstatat without following links, so a different file
    // put under the same name is left alone.
    if (opened.st_size == 0 && fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == opened.st_dev && now.st_ino == opened.st_ino && now.st_size == 0) {
        unlinkat(folder, name, 0);
    }
}
