#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

// Every function here is async-signal-safe (system calls only, no allocation, no locks). On
// failure errno is what the failing call left.

// Calls `transfer(done, left)`, a read or write of `left` bytes at `done` bytes into the
// whole, until `size` bytes have moved. An interrupted call is repeated; a call that fails
// otherwise or moves nothing ends the transfer as failed. Safe for signal handlers when
// `transfer` is.
template <typename Transfer> bool TransferAll(std::size_t size, Transfer&& transfer) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = transfer(done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size);
// Writes at the offset; the file position stays where it was.
bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset);
// For sockets: a peer that went away fails the call instead of raising SIGPIPE.
bool SendAll(int fd, const void* data, std::size_t size);
// False also when the input ends first.
bool ReadAll(int fd, void* data, std::size_t size);
