#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QSocketNotifier;

// The single-instance hand-off: one Unix-domain stream socket per user and display. A frame is
// the identifier, the payload size and the payload (all little endian); the answer is an Int32,
// 1 when the running copy took the command line.
inline constexpr std::uint32_t handOffId = 0xDE3F1DAC;
inline constexpr std::uint32_t maxHandOffPayload = 1024 * 1024;
inline constexpr int handOffReadTimeoutMs = 2000;
// How long a second start waits silently for the running copy's answer before it tells the user.
inline constexpr int handOffPatienceMs = 3000;

// The arguments 1..n, each followed by a NUL, then one more NUL. Empty arguments cannot be
// carried (a lone NUL ends the list) and are left out.
std::vector<std::uint8_t> buildHandOffPayload(const QStringList& arguments);
// The texts of the payload joined by single blanks and trimmed; the walk never passes the end
// of the payload, and a last text without its NUL ends there.
QString joinHandOffPayload(std::span<const std::uint8_t> payload);
// The arguments a second start sends: when they name an existing file relative to this
// process's folder, that file's absolute path, as the running copy has another folder.
QStringList handOffArguments(const QStringList& arguments);

// $XDG_RUNTIME_DIR (or a private folder in the temporary folder) + a name per user and display;
// empty, with a message, when the folder in the temporary folder is not the user's private one.
QString instanceSocketPath();
// The file a starting copy locks while it claims the socket. A name of its own: an older copy
// waits up to 30 s on a lock file in another format.
QString instanceClaimLockPath();

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // Answers one received frame; runs on the GUI thread. Nothing means "not now": the frame is
    // offered again a moment later, as long as its sender waits.
    using Receiver =
        std::function<std::optional<std::int32_t>(std::uint32_t id, std::span<const std::uint8_t>)>;

    // Waits until `answered` holds while the user is told that the running copy is busy; false
    // when the user gave up waiting.
    using BusyWait = std::function<bool(const std::function<bool()>& answered)>;

    enum class Outcome { HandedOff, Owner, Unavailable, GaveUp };
    // Hands the arguments to a running copy and waits for its answer as long as it takes; a
    // running copy that does not answer within a few seconds is reported through `whileBusy`.
    // When it refuses, a running copy that is verifiably this program of this user is killed and
    // waited for; then this process binds the socket and owns it (connections wait until
    // `listen` is called). A copy that has not refused is never killed.
    static Outcome claim(const QStringList& arguments, std::unique_ptr<InstanceChannel>& owner,
                         const BusyWait& whileBusy = {});

    // Every start still waiting for an answer is refused, so that it takes over at once.
    ~InstanceChannel() override;
    void listen(Receiver receiver);

private:
    InstanceChannel(int fd, QString path);
    void acceptConnection();
    void refuseWaitingStarts();

    int fd_;
    QString path_;
    Receiver receiver_;
    QSocketNotifier* notifier_ = nullptr;
};
