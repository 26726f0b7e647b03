#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ProgressAlert;

// Time limits of the senders' network steps, in milliseconds, so that closing or restarting
// after a send never hangs on a silent peer.
struct TNetTimeouts {
    int connectMs = 10000;
    int sendMs = 20000; // per stalled piece
    int replyMs = 7000;
    // A peer that takes fewer bytes than this in any stretch of lowSpeedMs spent sending ends
    // the send: a slow reader must not hold a large upload for minutes.
    std::int64_t lowSpeedBytes = 30 * 1024;
    int lowSpeedMs = 30000;
};

// The speed a connection keeps while sending, counted over the time spent in sends only, so
// that waiting for a reply never counts against the peer.
class TSendPace {
public:
    TSendPace() = default;
    TSendPace(std::int64_t minBytes, int windowMs) : minBytes_(minBytes), windowMs_(windowMs) {}
    // How long a send may still wait before the current stretch is judged; -1: no limit.
    int msLeft() const;
    // Counts `bytes` taken and `ms` spent sending; false once a whole stretch fell short.
    bool count(std::int64_t bytes, std::int64_t ms);

private:
    std::int64_t minBytes_ = 0;
    int windowMs_ = 0; // 0: no limit
    std::int64_t windowBytes_ = 0;
    std::int64_t windowSpentMs_ = 0;
};

// A TCP socket of the senders, closed when it goes.
class TNetSocket {
public:
    TNetSocket() = default;
    explicit TNetSocket(int fd) : fd_(fd) {}
    ~TNetSocket() { close(); }
    TNetSocket(TNetSocket&& other) noexcept : fd_(other.fd_), pace_(other.pace_) { other.fd_ = -1; }
    TNetSocket& operator=(TNetSocket&& other) noexcept;
    TNetSocket(const TNetSocket&) = delete;
    TNetSocket& operator=(const TNetSocket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();
    TSendPace& pace() { return pace_; }
    void setPace(const TSendPace& pace) { pace_ = pace; }

private:
    int fd_ = -1;
    TSendPace pace_;
};

// Connects to host (dotted address or name) on port; the progress window moves to its next
// area before and again after connecting. The socket's sends keep the timeouts' low speed.
bool ConnectTcp(const std::string& host, std::uint16_t port, ProgressAlert* progress,
                const TNetTimeouts& timeouts, TNetSocket& socket);
// Sends the text in pieces of at most 1024 bytes; false when the peer closes, fails, stops
// reading for longer than timeoutMs or, with a pace, reads slower than it allows. Never raises
// SIGPIPE.
bool SendText(int socket, std::string_view text, int timeoutMs, TSendPace* pace = nullptr);
// The same, held to the pace the connection was opened with.
bool SendText(TNetSocket& socket, std::string_view text, int timeoutMs);
// Waits until the peer has taken every byte sent (the local send queue is empty) or has
// already answered: a reply's time limit starts only then. False when the peer takes nothing
// for stallMs or takes slower than the connection's pace allows.
bool WaitUntilTaken(TNetSocket& socket, int stallMs);
// Waits until the deadline for data and appends what one receive gives, at most maxBytes.
// False on time-out, error or a closed connection.
bool ReceiveSome(int socket, std::string& into, std::size_t maxBytes, std::int64_t deadlineMs);
// The monotonic clock the deadlines above count on.
std::int64_t NetClockMs();
// IPv4 address in network byte order; INADDR_NONE when unknown. A dotted address is used as
// it is, without asking the resolver.
std::uint32_t ResolveHostAddress(const std::string& name);
// Size in bytes; 0 when the file cannot be opened.
std::uint64_t FileSizeOf(const std::string& path);
// A regular file this process may read; false (never an exception) for a name too long, a
// folder it may not enter or a file it may not read.
bool IsReadableFile(const std::string& path);
// The channels go straight to their connection attempt; an unreachable server shows up as a
// failed connection.
bool IsInternetAvailable();
