/*
 * Sends write, pwrite, send and read through TransferAll. Each lambda turns TransferAll's running
 * count into a position in the caller's buffer, so a short transfer resumes at the first byte not
 * yet moved.
 */
#include "fdio/FdTransfer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* at(const void* data, std::size_t offset) {
    return static_cast<const char*>(data) + offset;
}

} // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
    return TransferAll(size, [&](std::size_t done, std::size_t left) {
        return ::write(fd, at(data, done), left);
    });
}

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
    return TransferAll(size, [&](std::size_t done, std::size_t left) {
        // The file offset moves with the buffer: with offset 100 and 40 bytes done, the retry
        // writes at 140.
        return ::pwrite(fd, at(data, done), left, offset + static_cast<off_t>(done));
    });
}

bool SendAll(int fd, const void* data, std::size_t size) {
    return TransferAll(size, [&](std::size_t done, std::size_t left) {
        return ::send(fd, at(data, done), left, MSG_NOSIGNAL);
    });
}

bool ReadAll(int fd, void* data, std::size_t size) {
    return TransferAll(size, [&](std::size_t done, std::size_t left) {
        return ::read(fd, static_cast<char*>(data) + done, left);
    });
}
