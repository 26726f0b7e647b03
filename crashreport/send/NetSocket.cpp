/*
 * Provides IPv4 TCP helpers for the senders, built on non-blocking calls and poll so each step has
 * a time limit. ConnectTcp resolves the host, connects within connectMs and gives the socket a
 * TSendPace. SendText and WaitUntilTaken then charge bytes and sending time to that same pace, so
 * one stretch can span several calls. ReceiveSome reads a reply until a deadline on NetClockMs,
 * and a TNetSocket closes its descriptor on destruction or move-assignment.
 */
#include "crashreport/send/NetSocket.h"

#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::size_t sendPiece = 1024;
// How often the send queue is looked at while the peer takes it.
constexpr int queueCheckMs = 20;

bool waitFor(int socket, short events, int timeoutMs) {
    pollfd entry{socket, events, 0};
    for (;;) {
        // A negative timeout becomes a single check rather than poll's endless wait, and after
        // EINTR the full timeout starts again. An error or hang-up also counts as ready.
        const int ready = poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0;
    }
}

// Bytes sent but not yet acknowledged by the peer; -1 when unknown.
int queuedBytes(int socket) {
    int queued = 0;
    return ioctl(socket, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

bool connectWithin(int socket, const sockaddr_in& address, int timeoutMs) {
    // While non-blocking, connect returns EINPROGRESS and poll bounds the wait. The old flags are
    // restored only on success; ConnectTcp drops a socket that failed.
    const int flags = fcntl(socket, F_GETFL);
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS || !waitFor(socket, POLLOUT, timeoutMs)) {
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // A socket that turns writable may still have failed to connect; SO_ERROR holds the
        // outcome.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return false;
        }
    }
    fcntl(socket, F_SETFL, flags);
    return true;
}

void nextArea(ProgressAlert* progress) {
    if (progress) {
        progress->nextArea();
    }
}

} // namespace

TNetSocket& TNetSocket::operator=(TNetSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        pace_ = other.pace_;
        other.fd_ = -1;
    }
    return *this;
}

// Example: with a 30000 ms window and 12000 ms spent, 18000 is left; past the window it is 0.
int TSendPace::msLeft() const {
    return windowMs_ > 0 ? int(std::max<std::int64_t>(0, windowMs_ - windowSpentMs_)) : -1;
}

// A stretch is judged once its spent time reaches the window, and then both counts restart from
// zero, with no overshoot carried over. With 30 KiB per 30000 ms, a stretch that took 20000 bytes
// returns false.
bool TSendPace::count(std::int64_t bytes, std::int64_t ms) {
    if (windowMs_ <= 0) {
        return true;
    }
    windowBytes_ += bytes;
    windowSpentMs_ += ms;
    if (windowSpentMs_ < windowMs_) {
        return true;
    }
    const bool fastEnough = windowBytes_ >= minBytes_;
    windowBytes_ = 0;
    windowSpentMs_ = 0;
    return fastEnough;
}

void TNetSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t NetClockMs() {
    return MonotonicMs();
}

std::uint32_t ResolveHostAddress(const std::string& name) {
    in_addr dotted{};
    if (inet_pton(AF_INET, name.c_str(), &dotted) == 1) {
        return dotted.s_addr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Empty names are refused before the resolver, and only the first IPv4 result is used.
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return INADDR_NONE;
    }
    const std::uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

bool ConnectTcp(const std::string& host, std::uint16_t port, ProgressAlert* progress,
                const TNetTimeouts& timeouts, TNetSocket& socket) {
    // The caller's socket is closed first, so on any failure it is left invalid.
    socket.close();
    if (host.empty()) {
        return false;
    }
    const std::uint32_t address = ResolveHostAddress(host);
    if (address == INADDR_NONE) {
        return false;
    }
    // opened owns the descriptor and closes it on every early return; SOCK_CLOEXEC keeps it out of
    // child processes.
    TNetSocket opened(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!opened.valid()) {
        return false;
    }
    nextArea(progress);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (!connectWithin(opened.fd(), target, timeouts.connectMs)) {
        return false;
    }
    nextArea(progress);
    // The pace is set only after connecting, so connect time never counts as sending time.
    opened.setPace({timeouts.lowSpeedBytes, timeouts.lowSpeedMs});
    socket = std::move(opened);
    return true;
}

bool SendText(int socket, std::string_view text, int timeoutMs, TSendPace* pace) {
    // A default TSendPace has no window: count always passes, and msLeft is -1.
    TSendPace unlimited;
    TSendPace& limit = pace ? *pace : unlimited;
    std::int64_t since = NetClockMs();
    // Counts what went out since the last call; false when the pace was not kept.
    const auto paceKept = [&](std::int64_t bytes) {
        const std::int64_t now = NetClockMs();
        const bool kept = limit.count(bytes, now - since);
        since = now;
        return kept;
    };
    while (!text.empty()) {
        std::string_view piece = text.substr(0, sendPiece);
        while (!piece.empty()) {
            // MSG_DONTWAIT keeps each send non-blocking whatever the descriptor's flags are;
            // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
            const ssize_t sent =
                send(socket, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                piece.remove_prefix(std::size_t(sent));
                if (!paceKept(sent)) {
                    return false;
                }
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Woken at the end of the pace's stretch at the latest, to judge it.
                const int left = limit.msLeft();
                const int wait = left < 0 ? timeoutMs : std::min(timeoutMs, left);
                // Only a time-out of the full timeoutMs ends the send. A shorter wait charges its
                // time with zero bytes and then tries again: with timeoutMs 20000 and 5000 ms
                // left, poll waits 5000 ms, then the stretch is judged.
                if ((!waitFor(socket, POLLOUT, wait) && wait == timeoutMs) || !paceKept(0)) {
                    return false;
                }
            } else {
                return false;
            }
        }
        text.remove_prefix(std::min(text.size(), sendPiece));
    }
    // Charges the time since the last send, so the final stretch is counted too.
    return paceKept(0);
}

bool SendText(TNetSocket& socket, std::string_view text, int timeoutMs) {
    return SendText(socket.fd(), text, timeoutMs, &socket.pace());
}

bool WaitUntilTaken(TNetSocket& socket, int stallMs) {
    // An unknown queue (-1) or an empty one returns true at once.
    int queued = queuedBytes(socket.fd());
    std::int64_t since = NetClockMs();
    std::int64_t lastTaken = since;
    while (queued > 0) {
        if (waitFor(socket.fd(), POLLIN, queueCheckMs)) {
            return true;
        }
        const int left = queuedBytes(socket.fd());
        const std::int64_t now = NetClockMs();
        if (left < 0) {
            return true; // the reply's reading tells
        }
        if (left < queued) {
            lastTaken = now;
        }
        // Bytes taken are the drop in the queue and are never negative, and a stall is measured
        // from the last drop. Example: 5000 queued and then 3000 left charges 2000 bytes.
        if (!socket.pace().count(queued - std::min(left, queued), now - since) ||
            now - lastTaken >= stallMs) {
            return false;
        }
        queued = left;
        since = now;
    }
    return true;
}

bool ReceiveSome(int socket, std::string& into, std::size_t maxBytes, std::int64_t deadlineMs) {
    // A passed deadline ends the read even while bytes keep arriving.
    const std::int64_t left = deadlineMs - NetClockMs();
    if (left <= 0 || !waitFor(socket, POLLIN, int(left))) {
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = recv(socket, buffer, std::min(maxBytes, sizeof buffer), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed; a maxBytes of 0 also reads nothing and returns false.
        if (got <= 0) {
            return false;
        }
        into.append(buffer, std::size_t(got));
        return true;
    }
}

std::uint64_t FileSizeOf(const std::string& path) {
    struct stat info {};
    // A missing file, a folder or a device reads as size 0, the same as an empty file.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return std::uint64_t(info.st_size);
}

bool IsReadableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), R_OK) == 0;
}

bool IsInternetAvailable() {
    return true;
}
