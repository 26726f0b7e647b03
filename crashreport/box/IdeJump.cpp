/*
 * Asks a development tool of this user to show a source location over a Unix socket in
 * XDG_RUNTIME_DIR. The message is an 8-byte header, holding the process id and the text length
 * (each little-endian), followed by the text. It is written only once the listener is found to run
 * as the same user.
 */
#include "crashreport/box/IdeJump.h"

#include "crashreport/toolkit/files/ByteOrder.h"
#include "fdio/FdTransfer.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int sendTimeoutMs = 1000;

bool listenerIsThisUser(int fd) {
    // SO_PEERCRED gives the connected listener's credentials; a failed query counts as another
    // user.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

std::string jumpFrame(const std::string& text) {
    // For an 8-byte text such as "a.cpp:10" the frame is the pid's four bytes, then 08 00 00 00,
    // then the text.
    std::string frame(8, '\0');
    auto* head = reinterpret_cast<unsigned char*>(frame.data());
    storeLittle32(head, static_cast<std::uint32_t>(::getpid()));
    storeLittle32(head + 4, static_cast<std::uint32_t>(text.size()));
    return frame + text;
}

} // namespace

std::string IdeJumpSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative runtime folder gives no path.
    return runtime && runtime[0] == '/' ? std::string(runtime) + "/qelExceptIdeJumpCommand"
                                        : std::string();
}

void SendIdeJump(const std::string& text) {
    const std::string path = IdeJumpSocketPath();
    sockaddr_un address{};
    // The path and its terminating zero must fit in sun_path, so a path as long as sun_path is
    // refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    // A hung tool must not hold the box: the send gives up after a second.
    const timeval timeout{sendTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        listenerIsThisUser(fd)) {
        const std::string frame = jumpFrame(text);
        SendAll(fd, frame.data(), frame.size());
    }
    ::close(fd);
}
