#pragma once

#include "crashreport/toolkit/forms/AssistantValues.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The crash reporter's windows run in a helper process (this program started with
// CrashUiOption); the failing process drives it over a socket pair. A message is a 32-bit
// little-endian length, then a type byte and the fields: each a 32-bit length and its bytes.

inline constexpr const char* CrashUiOption = "--crash-ui";

enum class CrashUiMessage : std::uint8_t {
    Ready = 1,         // helper -> caller, once its windows can be shown
    Reply = 2,         // helper -> caller, answers a request
    Prepare = 3,       // caller -> helper, a failure is being handled: get ready for windows
    ProgressShow = 10, // title, centred "0"/"1", icon bytes, texts...; replies "1" or "0"
    ProgressTitle = 11,
    ProgressText = 12,
    ProgressPosition = 13, // overall 0..1000 as decimal text
    ProgressClose = 14,
    RunAssistant = 20,    // EncodeAssistantRequest; replies EncodeAssistantAnswer
    ExceptionCall = 21,   // helper -> caller while an assistant runs: a call of its exception
    ExceptionAnswer = 22, // caller -> helper, answers that call
    // The exception box: caller -> helper.
    BoxShow = 30,       // the box's content fields
    BoxReport = 31,     // report text, then name, text and typed flag ("1") of each part
    BoxClose = 32,      // closes it without an action
    BoxDetails = 33,    // as the show button
    BoxActionDone = 34, // code, "1" when it went ahead
    BoxLeaveTopmost = 35,
    BoxError = 36,      // text, caption (may be left out); replies once closed
    BoxChooseFile = 37, // folder, name, appends ("1"); replies with the path, "" cancelled
    Clipboard = 38,     // text
    // Helper -> caller, at any time while a box is shown.
    BoxAction = 40,  // code
    BoxIdeJump = 41, // line
    BoxClosed = 42,  // "1" when the details were asked for
};

struct CrashUiPacket {
    CrashUiMessage type{};
    std::vector<std::string> fields;
};

// Whole messages on a stream socket; false or nothing when the peer is gone or the data is
// not a message (a length beyond MaxMessageSize included).
inline constexpr std::uint32_t MaxMessageSize = 64u << 20;
bool WriteCrashUiPacket(int fd, const CrashUiPacket& packet);
std::optional<CrashUiPacket> ReadCrashUiPacket(int fd);

// The failing process's end: starts the helper from a normal thread (never a signal handler)
// and talks to it. Safe to use from several threads; requests are answered in order.
class CrashUiHelper {
public:
    // program: the executable to start with CrashUiOption, "/proc/self/exe" when empty.
    // ownerWindow: the X11 window the helper's windows stand over (0: none). Nothing, and the
    // reason in *why, when it cannot start or does not get ready within the time-out.
    static std::unique_ptr<CrashUiHelper> start(const std::string& program,
                                                std::uint32_t ownerWindow, std::string* why,
                                                int readyTimeoutMs = 15000);
    ~CrashUiHelper();
    CrashUiHelper(const CrashUiHelper&) = delete;
    CrashUiHelper& operator=(const CrashUiHelper&) = delete;

    bool send(const CrashUiPacket& packet);
    // Answers a call the helper makes while a request waits for its reply.
    using CallServer = std::function<std::vector<std::string>(const std::vector<std::string>&)>;
    // Sends and waits for the reply, serving the helper's calls meanwhile; nothing when the
    // helper went away.
    std::optional<std::vector<std::string>> request(const CrashUiPacket& packet,
                                                    const CallServer& serveCalls = {});
    // Waits for the next message the helper sends on its own (not a reply); nothing when the
    // helper went away.
    std::optional<CrashUiPacket> nextEvent();
    // Forgets the messages not yet taken by nextEvent.
    void dropEvents();
    pid_t pid() const { return pid_; }
    // False once the helper process has gone (its end of the socket closed).
    bool running() const;

private:
    CrashUiHelper(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
    // Takes the queue's first message; meanwhile the first waiting thread reads the socket
    // for all of them.
    std::optional<CrashUiPacket> take(std::deque<CrashUiPacket>& queue);

    std::mutex requestLock_;
    std::mutex writeLock_;
    std::mutex readLock_;
    std::condition_variable readDone_;
    bool reading_ = false;
    bool gone_ = false;
    std::deque<CrashUiPacket> replies_;
    std::deque<CrashUiPacket> events_;
    int fd_;
    pid_t pid_;
};

// The fields of a RunAssistant message and of its reply; nothing for fields that are not one.
std::vector<std::string> EncodeAssistantRequest(const AssistantRequest& request,
                                                bool withException);
std::optional<AssistantRequest> DecodeAssistantRequest(const std::vector<std::string>& fields,
                                                       bool& withException);
std::vector<std::string> EncodeAssistantAnswer(const AssistantAnswer& answer);
AssistantAnswer DecodeAssistantAnswer(const std::vector<std::string>& fields);

// Runs the assistant in the helper; the pages' handlers reach the exception (may be nullptr)
// through the helper's calls. A modal result of 0 when the helper went away.
AssistantAnswer RunAssistantInHelper(CrashUiHelper& helper, const AssistantRequest& request,
                                     AssistantException* exception);
