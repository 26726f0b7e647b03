#pragma once

// A TCP listener on 127.0.0.1 at a port the system picks, for tests that need a peer there.
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

struct LoopbackListener {
    int fd = -1;
    std::uint16_t port = 0; // 0: it could not listen
};

// `flags` join the socket type (SOCK_CLOEXEC, SOCK_NONBLOCK); the caller closes `fd`.
inline LoopbackListener listenOnLoopback(int backlog, int flags = 0) {
    LoopbackListener listener{::socket(AF_INET, SOCK_STREAM | flags, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (listener.fd >= 0 && ::bind(listener.fd, generic, length) == 0 &&
        ::listen(listener.fd, backlog) == 0 && ::getsockname(listener.fd, generic, &length) == 0) {
        listener.port = ntohs(address.sin_port);
    }
    return listener;
}
