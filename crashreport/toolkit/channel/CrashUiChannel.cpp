/*
 * Runs the crash dialog in a helper process and talks to it over a socket pair. Each packet is a
 * four-byte little-endian length, a type byte, then fields that each carry their own four-byte
 * length. CrashUiHelper::start spawns the helper and waits for its Ready packet. send writes under
 * a lock; take lets one thread at a time read the socket and sorts each packet into replies_
 * (Reply and ExceptionCall) or events_. request serves ExceptionCall packets until its Reply
 * arrives, and the assistant encoders flatten requests and answers into fields.
 */
#include "crashreport/toolkit/channel/CrashUiChannel.h"

#include "crashreport/toolkit/files/ByteOrder.h"
#include "crashreport/toolkit/forms/RemoteAssistantException.h"
#include "fdio/FdTransfer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void appendLength(std::string& out, std::size_t length) {
    unsigned char bytes[4];
    // A 5-byte field is preceded by the bytes 05 00 00 00.
    storeLittle32(bytes, static_cast<std::uint32_t>(length));
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Waits for the first message; nothing when none came in time.
std::optional<CrashUiPacket> readWithin(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        // poll is restarted after a signal; a timeout (0) or an error gives nothing, and the
        // blocking read starts only once data is waiting.
        ready = poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return std::nullopt;
    }
    return ReadCrashUiPacket(fd);
}

} // namespace

bool WriteCrashUiPacket(int fd, const CrashUiPacket& packet) {
    // The type byte opens the body, so a packet with no fields is a one-byte body and a five-byte
    // message.
    std::string body(1, static_cast<char>(packet.type));
    for (const std::string& field : packet.fields) {
        appendLength(body, field.size());
        body += field;
    }
    // An oversized body is refused before anything is written, so none of it reaches the socket.
    if (body.size() > MaxMessageSize) {
        return false;
    }
    std::string message;
    appendLength(message, body.size());
    message += body;
    return SendAll(fd, message.data(), message.size());
}

std::optional<CrashUiPacket> ReadCrashUiPacket(int fd) {
    unsigned char head[4];
    if (!ReadAll(fd, head, 4)) {
        return std::nullopt;
    }
    const std::uint32_t length = loadLittle32(head);
    // A body needs at least its type byte; the MaxMessageSize bound keeps a corrupt length from
    // sizing a huge buffer.
    if (length < 1 || length > MaxMessageSize) {
        return std::nullopt;
    }
    std::string body(length, '\0');
    if (!ReadAll(fd, body.data(), length)) {
        return std::nullopt;
    }
    CrashUiPacket packet{static_cast<CrashUiMessage>(body[0]), {}};
    std::size_t pos = 1;
    while (pos < body.size()) {
        // Each field needs a full four-byte length and that many bytes after it; any shortfall
        // rejects the whole packet instead of returning some of its fields.
        if (body.size() - pos < 4) {
            return std::nullopt;
        }
        const std::uint32_t size = loadLittle32(reinterpret_cast<unsigned char*>(&body[pos]));
        pos += 4;
        if (size > body.size() - pos) {
            return std::nullopt;
        }
        packet.fields.push_back(body.substr(pos, size));
        pos += size;
    }
    return packet;
}

std::unique_ptr<CrashUiHelper> CrashUiHelper::start(const std::string& program,
                                                    std::uint32_t ownerWindow, std::string* why,
                                                    int readyTimeoutMs) {
    auto fail = [why](const std::string& reason) {
        if (why) {
            *why = reason;
        }
        return nullptr;
    };
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return fail(std::string("no socket pair: ") + std::strerror(errno));
    }
    // Moving to 4 or above leaves 3 free as the target of the copy in the child.
    if (fds[1] == 3) {
        // dup2 onto itself would keep close-on-exec.
        const int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, 4);
        close(fds[1]);
        fds[1] = moved;
    }
    // An empty program means the reporter's own executable, given CrashUiOption, the descriptor
    // number and the owner window as arguments.
    const std::string path = program.empty() ? "/proc/self/exe" : program;
    const std::string owner = std::to_string(ownerWindow);
    // The helper's end becomes its descriptor 3; dup2 clears close-on-exec on the copy.
    const std::string fdText = "3";
    const char* argv[] = {path.c_str(), CrashUiOption, fdText.c_str(), owner.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with default signal handling and nothing blocked, whatever this
    // thread holds while it handles a fault.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes the helper's end at once, so reads on fds[0] see end of file once the
    // helper exits.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return fail("cannot start " + path + ": " + std::strerror(spawned));
    }
    const std::optional<CrashUiPacket> ready = readWithin(fds[0], readyTimeoutMs);
    // A helper that sends anything but Ready, or nothing within readyTimeoutMs, is killed and then
    // reaped with waitpid.
    if (!ready || ready->type != CrashUiMessage::Ready) {
        close(fds[0]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return fail(path + " did not start its windows");
    }
    return std::unique_ptr<CrashUiHelper>(new CrashUiHelper(fds[0], pid));
}

CrashUiHelper::~CrashUiHelper() {
    // Closing our end is the helper's signal to quit.
    close(fd_);
    int status;
    // The helper gets up to 100 checks 20 ms apart, about two seconds, to exit before SIGKILL and
    // a blocking wait.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) != 0) {
            return;
        }
        usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

// writeLock_ keeps packets from different threads from interleaving on the socket.
bool CrashUiHelper::send(const CrashUiPacket& packet) {
    const std::lock_guard lock(writeLock_);
    return WriteCrashUiPacket(fd_, packet);
}

std::optional<std::vector<std::string>> CrashUiHelper::request(const CrashUiPacket& packet,
                                                               const CallServer& serveCalls) {
    // requestLock_ allows one request at a time, so every Reply and ExceptionCall in replies_
    // belongs to it.
    const std::lock_guard lock(requestLock_);
    if (!send(packet)) {
        return std::nullopt;
    }
    for (;;) {
        const std::optional<CrashUiPacket> reply = take(replies_);
        if (!reply) {
            return std::nullopt;
        }
        if (reply->type == CrashUiMessage::Reply) {
            return reply->fields;
        }
        // Any other packet here is an ExceptionCall. It is answered with serveCalls' fields, or
        // with no fields when serveCalls is empty, and the wait for the Reply continues.
        const std::vector<std::string> answer =
            serveCalls ? serveCalls(reply->fields) : std::vector<std::string>{};
        if (!send({CrashUiMessage::ExceptionAnswer, answer})) {
            return std::nullopt;
        }
    }
}

bool CrashUiHelper::running() const {
    pollfd p{fd_, POLLRDHUP, 0};
    // With a zero timeout, no event means still connected; any hang-up or error bit means the
    // helper's end is closed or the descriptor is bad.
    return poll(&p, 1, 0) == 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

std::optional<CrashUiPacket> CrashUiHelper::nextEvent() {
    return take(events_);
}

void CrashUiHelper::dropEvents() {
    // readLock_ is needed because take pushes to events_ under the same lock.
    const std::lock_guard lock(readLock_);
    events_.clear();
}

std::optional<CrashUiPacket> CrashUiHelper::take(std::deque<CrashUiPacket>& queue) {
    std::unique_lock lock(readLock_);
    for (;;) {
        if (!queue.empty()) {
            CrashUiPacket packet = std::move(queue.front());
            queue.pop_front();
            return packet;
        }
        if (gone_) {
            return std::nullopt;
        }
        // Only one thread reads the socket at a time; the others wait on readDone_ and then
        // recheck their own queue, since the packet read may be theirs.
        if (reading_) {
            readDone_.wait(lock);
            continue;
        }
        reading_ = true;
        // The lock is released during the blocking read so that other threads can still take
        // queued packets or drop events.
        lock.unlock();
        std::optional<CrashUiPacket> packet = ReadCrashUiPacket(fd_);
        lock.lock();
        reading_ = false;
        if (!packet) {
            // A failed read marks the channel gone for good; waiters drain what is queued and then
            // get nothing.
            gone_ = true;
        } else {
            // A request's reply and the calls made while it waits go to the requester.
            const bool forRequest = packet->type == CrashUiMessage::Reply ||
                                    packet->type == CrashUiMessage::ExceptionCall;
            (forRequest ? replies_ : events_).push_back(std::move(*packet));
        }
        // Every waiter is woken, whichever queue received the packet.
        readDone_.notify_all();
    }
}

namespace {

// Matches the seven fields EncodeAssistantAnswer writes per item.
constexpr std::size_t OutcomeFields = 7;

int decimal(const std::string& text) {
    return std::atoi(text.c_str());
}

} // namespace

std::vector<std::string> EncodeAssistantRequest(const AssistantRequest& request,
                                                bool withException) {
    // Layout: title, form count, the forms, the exception flag, then item and value pairs; two
    // forms and one pair give 7 fields.
    std::vector<std::string> fields{request.title, std::to_string(request.forms.size())};
    fields.insert(fields.end(), request.forms.begin(), request.forms.end());
    fields.push_back(withException ? "1" : "0");
    for (const auto& [item, value] : request.values) {
        fields.insert(fields.end(), {item, value});
    }
    return fields;
}

std::optional<AssistantRequest> DecodeAssistantRequest(const std::vector<std::string>& fields,
                                                       bool& withException) {
    if (fields.size() < 3) {
        return std::nullopt;
    }
    const std::size_t forms = std::strtoul(fields[1].c_str(), nullptr, 10);
    // After the title, count and flag, the rest must hold the forms plus an even number of pair
    // fields. For example, with 7 fields and 2 forms, 7 − 3 − 2 = 2 fields make one pair.
    if (forms > fields.size() - 3 || (fields.size() - 3 - forms) % 2 != 0) {
        return std::nullopt;
    }
    AssistantRequest request;
    request.title = fields[0];
    request.forms.assign(fields.begin() + 2, fields.begin() + 2 + std::ptrdiff_t(forms));
    // Index 2 + forms is the flag after the forms; the size check above guarantees it exists.
    withException = fields[2 + forms] == "1";
    for (std::size_t i = 3 + forms; i < fields.size(); i += 2) {
        request.values.emplace_back(fields[i], fields[i + 1]);
    }
    return request;
}

std::vector<std::string> EncodeAssistantAnswer(const AssistantAnswer& answer) {
    std::vector<std::string> fields{std::to_string(answer.modalResult)};
    for (const AssistantItemOutcome& item : answer.items) {
        fields.insert(fields.end(), {item.page, std::to_string(item.pageResult), item.item,
                                     item.checkBox ? "check" : "edit", item.value, item.outputName,
                                     item.ownSection ? "1" : "0"});
    }
    return fields;
}

AssistantAnswer DecodeAssistantAnswer(const std::vector<std::string>& fields) {
    AssistantAnswer answer;
    // An empty list decodes as a default answer.
    if (fields.empty()) {
        return answer;
    }
    answer.modalResult = decimal(fields[0]);
    // Each outcome spans seven fields after the modal result, and an incomplete trailing group is
    // ignored.
    for (std::size_t i = 1; i + OutcomeFields <= fields.size(); i += OutcomeFields) {
        answer.items.push_back({fields[i], decimal(fields[i + 1]), fields[i + 2],
                                fields[i + 3] == "check", fields[i + 4], fields[i + 5],
                                fields[i + 6] == "1"});
    }
    return answer;
}

AssistantAnswer RunAssistantInHelper(CrashUiHelper& helper, const AssistantRequest& request,
                                     AssistantException* exception) {
    CrashUiHelper::CallServer serve;
    // Exception calls are served only when an exception is given, the same condition that sets the
    // request's exception flag.
    if (exception) {
        serve = [exception](const std::vector<std::string>& call) {
            return ServeAssistantExceptionCall(*exception, call);
        };
    }
    const auto reply = helper.request(
        {CrashUiMessage::RunAssistant, EncodeAssistantRequest(request, exception != nullptr)},
        serve);
    // A failed exchange, such as a helper that has gone, gives a default answer.
    return reply ? DecodeAssistantAnswer(*reply) : AssistantAnswer{};
}
