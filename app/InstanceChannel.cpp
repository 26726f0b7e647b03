#include "app/InstanceChannel.h"

#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/files/PrivateFile.h"
#include "engine/ProgramFolder.h"
#include "fdio/Descriptor.h"
#include "fdio/FdTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t headerSize = 8;
// A copy that hung up without answering is ending (a crash, a close) or is not ending at all.
constexpr int endingCopyWaitMs = 3000;

// Keeps copies that start at the same moment from claiming the channel together. A lock held
// by the kernel on the open file: taking it writes nothing that must reach the disk, and it
// ends with the process that holds it, so a killed copy leaves no stale lock behind.
class ClaimLock {
public:
    explicit ClaimLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                     0600)) {}

    // True once this process holds the lock, or when it can never get it.
    bool tryAcquire() {
        if (!usable() || ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        return errno != EWOULDBLOCK && errno != EINTR;
    }
    bool usable() const { return fd_.get() >= 0; }

private:
    Descriptor fd_;
};

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

std::uint32_t getU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool fillAddress(const QString& path, sockaddr_un& address) {
    const QByteArray encoded = QFile::encodeName(path);
    if (std::size_t(encoded.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    return true;
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

bool readAllWithin(int fd, std::uint8_t* data, std::size_t size, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    return TransferAll(size, [&](std::size_t done, std::size_t left) -> ssize_t {
        const int remainingMs = timeoutMs - int(clock.elapsed());
        if (remainingMs <= 0 || !waitFor(fd, POLLIN, remainingMs)) {
            return 0;
        }
        return ::recv(fd, data + done, left, 0);
    });
}

std::optional<ucred> peerOf(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
        return std::nullopt;
    }
    return cred;
}

// The program file of a process, without the marks of a file replaced or renamed while it runs.
QString programOf(pid_t pid) {
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    target.remove(QStringLiteral(" (deleted)"));
    target.remove(QStringLiteral(".~old"));
    return target;
}

bool isOtherCopyOfThisProgram(const ucred& peer) {
    return peer.uid == ::getuid() && peer.pid != ::getpid() && peer.pid > 0 &&
           programOf(peer.pid) == QString::fromStdString(programFilePath());
}

// The running copy, held by a process descriptor so that a reused process id is never taken for
// it, and recognised while it certainly runs: once it has refused it may be ending, and an ending
// process's program file can no longer be read.
class RunningCopy {
public:
    explicit RunningCopy(const ucred& peer)
        : fd_(int(::syscall(SYS_pidfd_open, peer.pid, 0))), ended_(fd_.get() < 0 && errno == ESRCH),
          thisProgram_(fd_.get() >= 0 && isOtherCopyOfThisProgram(peer)) {}

    bool isThisProgram() const { return thisProgram_; }
    bool endsWithin(int ms) const {
        return ended_ || (fd_.get() >= 0 && waitFor(fd_.get(), POLLIN, ms));
    }
    void killAndWait() const {
        ::syscall(SYS_pidfd_send_signal, fd_.get(), SIGKILL, nullptr, 0);
        waitFor(fd_.get(), POLLIN, killWaitMs);
    }

private:
    static constexpr int killWaitMs = 10000;

    Descriptor fd_;
    bool ended_;
    bool thisProgram_;
};

struct Connection {
    int fd = -1;
    std::optional<ucred> peer;
};

Connection connectTo(const QString& path) {
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        return {};
    }
    const int fd = newSocket();
    if (fd < 0) {
        return {};
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    return {fd, peerOf(fd)};
}

// Waits for `ready` without a time limit: a busy copy is never given up on unasked. After a
// while the user is asked through `whileBusy`; false when they gave up.
bool waitPatiently(const std::function<bool()>& ready, const InstanceChannel::BusyWait& whileBusy) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (whileBusy && clock.elapsed() >= handOffPatienceMs) {
            return whileBusy(ready);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct HandOffReply {
    bool gaveUp = false;
    std::optional<std::int32_t> answer; // nothing when the connection ended without one
};

HandOffReply sendFrame(int fd, const std::vector<std::uint8_t>& payload,
                       const InstanceChannel::BusyWait& whileBusy) {
    std::vector<std::uint8_t> frame;
    putU32(frame, handOffId);
    putU32(frame, std::uint32_t(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    if (!SendAll(fd, frame.data(), frame.size())) {
        return {};
    }
    if (!waitPatiently([fd] { return waitFor(fd, POLLIN, 0); }, whileBusy)) {
        return {true, std::nullopt};
    }
    std::array<std::uint8_t, 4> reply{};
    if (!readAllWithin(fd, reply.data(), reply.size(), handOffReadTimeoutMs)) {
        return {};
    }
    return {false, std::int32_t(getU32(reply.data()))};
}

int bindListening(const QString& path) {
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        return -1;
    }
    QFile::remove(path);
    const int fd = newSocket();
    if (fd < 0) {
        return -1;
    }
    const mode_t old = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

void sendAnswer(int fd, std::int32_t answer) {
    std::vector<std::uint8_t> bytes;
    putU32(bytes, std::uint32_t(answer));
    SendAll(fd, bytes.data(), bytes.size());
}

// Reads one frame of an accepted connection and answers it; the connection is closed after.
class FrameReader : public QObject {
public:
    FrameReader(int fd, InstanceChannel::Receiver receiver, QObject* parent)
        : QObject(parent), fd_(fd), receiver_(std::move(receiver)),
          notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          readTimeout_(new QTimer(this)), askAgain_(new QTimer(this)) {
        connect(notifier_, &QSocketNotifier::activated, this, &FrameReader::readSome);
        readTimeout_->setSingleShot(true);
        connect(readTimeout_, &QTimer::timeout, this, &FrameReader::finish);
        readTimeout_->start(handOffReadTimeoutMs);
        askAgain_->setInterval(askAgainMs);
        connect(askAgain_, &QTimer::timeout, this, &FrameReader::answer);
    }
    ~FrameReader() override { ::close(fd_); }

    // The copy is ending: a start not yet answered is refused, whether its frame was read.
    void refuseNow() {
        if (!finished_ && !senderGone()) {
            sendAnswer(fd_, 0);
        }
        finish();
    }

private:
    static constexpr int askAgainMs = 100;

    void readSome() {
        std::array<std::uint8_t, 65536> chunk{};
        const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (n <= 0) {
            finish();
            return;
        }
        buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + n);
        if (buffer_.size() < headerSize) {
            return;
        }
        const std::uint32_t size = getU32(buffer_.data() + 4);
        if (size > maxHandOffPayload) {
            finish();
            return;
        }
        if (buffer_.size() - headerSize < size) {
            return;
        }
        buffer_.resize(headerSize + size);
        notifier_->setEnabled(false);
        readTimeout_->stop();
        answer();
    }

    void answer() {
        if (senderGone()) {
            finish();
            return;
        }
        const std::optional<std::int32_t> reply =
            receiver_(getU32(buffer_.data()), std::span(buffer_).subspan(headerSize));
        if (!reply) {
            askAgain_->start();
            return;
        }
        sendAnswer(fd_, *reply);
        finish();
    }

    void finish() {
        finished_ = true;
        notifier_->setEnabled(false);
        readTimeout_->stop();
        askAgain_->stop();
        deleteLater();
    }

    // A start that gave up waiting for this copy closed its end: its command line is dropped.
    bool senderGone() const {
        pollfd p{fd_, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
    }

    int fd_;
    InstanceChannel::Receiver receiver_;
    QSocketNotifier* notifier_;
    QTimer* readTimeout_;
    QTimer* askAgain_;
    std::vector<std::uint8_t> buffer_;
    bool finished_ = false;
};

} // namespace

std::vector<std::uint8_t> buildHandOffPayload(const QStringList& arguments) {
    std::vector<std::uint8_t> payload;
    for (const QString& argument : arguments) {
        const QByteArray bytes = QFile::encodeName(argument);
        if (bytes.isEmpty()) {
            continue;
        }
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        payload.push_back(0);
    }
    payload.push_back(0);
    return payload;
}

QString joinHandOffPayload(std::span<const std::uint8_t> payload) {
    QString joined;
    std::size_t at = 0;
    while (at < payload.size() && payload[at] != 0) {
        std::size_t end = at;
        while (end < payload.size() && payload[end] != 0) {
            ++end;
        }
        const QByteArray text(reinterpret_cast<const char*>(payload.data() + at),
                              qsizetype(end - at));
        joined += QLatin1Char(' ') + QFile::decodeName(text);
        at = end + 1;
    }
    return joined.trimmed();
}

QStringList handOffArguments(const QStringList& arguments) {
    const QFileInfo joined(arguments.join(QLatin1Char(' ')));
    if (!arguments.isEmpty() && joined.isFile()) {
        return {joined.absoluteFilePath()};
    }
    return arguments;
}

namespace {

// The user's folder for the socket in the shared temporary folder: made with mode 0700, and
// refused (empty) when it is not the user's own, is a link or others may enter it, as someone
// else may have made it first to hold its lock or swap its socket.
QString ownTemporaryFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/tamberly-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    if (IsOwnPrivateFolder(path.constData())) {
        return folder;
    }
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        std::fprintf(stderr,
                     "tamberly: %s is not a private folder of this user (mode 0700, not a link); "
                     "files are not handed to a running copy\n",
                     path.constData());
    }
    return {};
}

} // namespace

QString instanceSocketPath() {
    // Someone else's runtime folder would let its owner hold the claim lock.
    QString folder = QFile::decodeName(UserRuntimeHome().c_str());
    if (folder.isEmpty()) {
        folder = ownTemporaryFolder();
        if (folder.isEmpty()) {
            return {};
        }
    }
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
    }
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return folder + QStringLiteral("/tamberly-%1-%2.sock").arg(::getuid()).arg(display);
}

QString instanceClaimLockPath() {
    const QString socket = instanceSocketPath();
    return socket.isEmpty() ? QString() : socket + QStringLiteral(".claim");
}

InstanceChannel::Outcome InstanceChannel::claim(const QStringList& arguments,
                                                std::unique_ptr<InstanceChannel>& owner,
                                                const BusyWait& whileBusy) {
    const QString path = instanceSocketPath();
    ClaimLock lock(instanceClaimLockPath());
    if (!waitPatiently([&lock] { return lock.tryAcquire(); }, whileBusy)) {
        return Outcome::GaveUp;
    }
    if (!lock.usable()) {
        return Outcome::Unavailable;
    }
    const Connection running = connectTo(path);
    if (running.fd >= 0) {
        if (!running.peer || running.peer->uid != ::getuid()) {
            ::close(running.fd);
            return Outcome::Unavailable;
        }
        const RunningCopy copy(*running.peer);
        const HandOffReply reply =
            sendFrame(running.fd, buildHandOffPayload(handOffArguments(arguments)), whileBusy);
        ::close(running.fd);
        if (reply.gaveUp) {
            return Outcome::GaveUp;
        }
        if (reply.answer == 1) {
            return Outcome::HandedOff;
        }
        // Only a copy that refused is ended; one that went away, with or without a word, left
        // its socket, and one that hung up without a word may still be on its way out.
        if (reply.answer && copy.isThisProgram()) {
            copy.killAndWait();
        } else if (!copy.endsWithin(endingCopyWaitMs)) {
            return Outcome::Unavailable;
        }
    }
    const int fd = bindListening(path);
    if (fd < 0) {
        return Outcome::Unavailable;
    }
    owner.reset(new InstanceChannel(fd, path));
    return Outcome::Owner;
}

InstanceChannel::InstanceChannel(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

// The name goes first: a start refused here binds its own socket under it at once.
InstanceChannel::~InstanceChannel() {
    QFile::remove(path_);
    refuseWaitingStarts();
    ::close(fd_);
}

// A start refused by an ending copy ends that copy and becomes the editor; one left without an
// answer would start beside it.
void InstanceChannel::refuseWaitingStarts() {
    for (QObject* child : children()) {
        if (auto* reader = dynamic_cast<FrameReader*>(child)) {
            reader->refuseNow();
        }
    }
    for (int fd; (fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        const std::optional<ucred> peer = peerOf(fd);
        if (peer && peer->uid == ::getuid()) {
            sendAnswer(fd, 0);
        }
        ::close(fd);
    }
}

void InstanceChannel::listen(Receiver receiver) {
    receiver_ = std::move(receiver);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InstanceChannel::acceptConnection);
}

void InstanceChannel::acceptConnection() {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    const std::optional<ucred> peer = peerOf(fd);
    if (!peer || peer->uid != ::getuid()) {
        ::close(fd);
        return;
    }
    new FrameReader(fd, receiver_, this);
}
