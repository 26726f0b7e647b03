/*
 * Opens report files that only the effective user can read or write, and refuses to reuse anything
 * else found under the chosen name. OpenPrivateFileAt first reopens or creates the plain name
 * through openOrCreate. When that name belongs to something else, it creates fresh files under
 * names carrying the process id and an attempt number. Names are built in the caller's buffer with
 * memcpy.
 */
#include "crashreport/toolkit/PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int AlternativeNames = 100;

// Appends text at *at within the buffer; false once it does not fit.
bool append(char* buffer, std::size_t size, std::size_t& at, const char* text, std::size_t length) {
    // The >= leaves room for the terminator written after the text: size 8, at 5 and length 3
    // fails.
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
        // Digits fill the scratch array from its end so they read in order; the do-loop still
        // writes "0" for zero.
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return append(buffer, size, at, digits + sizeof digits - count, count);
}

// "name-<pid><ext>" for attempt 0, "name-<pid>-<attempt><ext>" after it.
bool alternativeName(const char* name, int attempt, char* out, std::size_t size) {
    const char* dot = std::strrchr(name, '.');
    // A leading dot, as in ".report", stays in the stem and leaves no extension; "crash.txt" with
    // pid 42 and attempt 2 becomes "crash-42-2.txt".
    const std::size_t stem = dot && dot != name ? std::size_t(dot - name) : std::strlen(name);
    std::size_t at = 0;
    out[0] = '\0';
    return append(out, size, at, name, stem) && append(out, size, at, "-", 1) &&
           appendNumber(out, size, at, static_cast<unsigned long>(::getpid())) &&
           (attempt == 0 || (append(out, size, at, "-", 1) &&
                             appendNumber(out, size, at, static_cast<unsigned long>(attempt)))) &&
           append(out, size, at, name + stem, std::strlen(name + stem));
}

int createPrivate(int folder, const char* name) {
    // O_EXCL with O_NOFOLLOW fails with EEXIST when anything, a link included, already has the
    // name, so only a new file is returned.
    return ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// The user's own private file, or a new one in its place; -1 with errno EEXIST when the name
// belongs to something else.
int openOrCreate(int folder, const char* name) {
    for (;;) {
        // Non-blocking, so that a fifo planted under the name cannot hold the reporter.
        const int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // Clearing the flags turns O_NONBLOCK off again for ordinary writes; a file that is
            // not private is refused as EEXIST.
            if (IsOwnPrivateFile(fd) && ::fcntl(fd, F_SETFL, 0) == 0) {
                return fd;
            }
            ::close(fd);
            errno = EEXIST;
            return -1;
        }
        // Any failure other than a missing name becomes EEXIST, which sends OpenPrivateFileAt on
        // to alternative names.
        if (errno != ENOENT) {
            errno = EEXIST;
            return -1;
        }
        const int created = createPrivate(folder, name);
        // EEXIST here means the name appeared between the two opens, so the loop tries to reopen
        // it.
        if (created >= 0 || errno != EEXIST) {
            return created;
        }
    }
}

} // namespace

bool IsOwnPrivateFile(int fd) {
    struct stat status {};
    // Private means a regular file owned by the effective user with no group or other permission
    // bits.
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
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

int OpenPrivateFileAt(int folder, const char* name, char* usedName, std::size_t usedSize) {
    const std::size_t length = std::strlen(name);
    // usedName receives the name actually opened and must hold it with its terminator.
    if (length == 0 || length >= usedSize) {
        return -1;
    }
    std::memcpy(usedName, name, length + 1);
    const int fd = openOrCreate(folder, name);
    // Only EEXIST, meaning a name taken by something that is not private, leads to alternative
    // names; other errors return as they are.
    if (fd >= 0 || errno != EEXIST) {
        return fd;
    }
    for (int attempt = 0; attempt < AlternativeNames; ++attempt) {
        if (!alternativeName(name, attempt, usedName, usedSize)) {
            return -1;
        }
        const int created = createPrivate(folder, usedName);
        // Up to 100 numbered names are tried, each only created new and never reopened.
        if (created >= 0 || errno != EEXIST) {
            return created;
        }
    }
    return -1;
}
