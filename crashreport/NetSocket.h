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
};

// A TCP socket of the senders, closed when it goes.
class TNetSocket {
public:
    TNetSocket() = default;
    explicit TNetSocket(int fd) : fd_(fd) {}
    ~TNetSocket() { close(); }
    TNetSocket(TNetSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TNetSocket& operator=(TNetSocket&& other) noexcept;
    TNetSocket(const TNetSocket&) = delete;
    TNetSocket& operator=(const TNetSocket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

// Connects to host (dotted address or name) on port; the progress window moves to its next
// area before and again after connecting.
bool ConnectTcp(const std::string& host, std::uint16_t port, ProgressAlert* progress,
                const TNetTimeouts& timeouts, TNetSocket& socket);
// Sends the text in pieces of at most 1024 bytes; false when the peer closes, fails or stops
// reading for longer than timeoutMs. Never raises SIGPIPE.
bool SendText(int socket, std::string_view text, int timeoutMs);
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
