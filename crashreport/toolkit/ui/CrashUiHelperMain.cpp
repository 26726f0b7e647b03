/*
 * Runs the helper process that shows the crash reporter's windows for another process over an
 * inherited socket descriptor. runCrashUiHelper checks the command line and the display, sends
 * Ready, and blocks on the first packet before it creates QApplication. After that, a socket
 * notifier reads each later packet on the GUI thread and passes it to a HelperSession. The session
 * offers every packet to its HelperExceptionBox first and handles only the progress and assistant
 * messages the box declines, answering with Reply packets on the same descriptor. The event loop
 * ends when a read fails, not when windows close.
 */
#include "crashreport/toolkit/ui/CrashUiHelperMain.h"

#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/forms/RemoteAssistantException.h"
#include "crashreport/toolkit/ui/AssistantForms.h"
#include "crashreport/toolkit/ui/HelperExceptionBox.h"
#include "crashreport/toolkit/ui/ProgressAlertWindow.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct HelperArguments {
    int fd = -1;
    quintptr owner = 0;
};

// Looks for the option followed by two values; the bound i + 2 < argc keeps both inside argv. For
// {prog, option, "7", "12345"} it gives fd 7 and owner 12345. Only the first occurrence counts. A
// descriptor with trailing characters or below zero, or an owner with trailing characters, fails
// the whole parse.
bool parseArguments(int argc, char** argv, HelperArguments& out) {
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::strcmp(argv[i], CrashUiOption) == 0) {
            char* end = nullptr;
            const long fd = std::strtol(argv[i + 1], &end, 10);
            if (*end != '\0' || fd < 0) {
                return false;
            }
            out.fd = static_cast<int>(fd);
            out.owner = static_cast<quintptr>(std::strtoull(argv[i + 2], &end, 10));
            return *end == '\0';
        }
    }
    return false;
}

// Any one of the three variables being present is enough; only the environment is read and nothing
// is opened.
bool canShowWindows() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// Answers the failing process's messages on the helper's GUI thread.
class HelperSession {
public:
    // Members are built in declaration order, so progress_ exists before box_, and box_ is
    // destroyed first. The progress window is tied to the owner window's id from the command line.
    HelperSession(int fd, quintptr owner) : fd_(fd), owner_(owner), box_(fd) {
        progress_.setForeignOwner(owner);
    }

    void handle(const CrashUiPacket& packet) {
        // Box and clipboard messages are claimed by the box even when it ignores them, so they
        // never reach the switch below.
        if (box_.handle(packet)) {
            return;
        }
        const auto& f = packet.fields;
        switch (packet.type) {
        case CrashUiMessage::ProgressShow:
            // Fields from the fourth on go to the window as one list. With fewer than three fields
            // nothing is shown and no reply is sent.
            if (f.size() >= 3) {
                const bool shown =
                    progress_.show(f[0], {f.begin() + 3, f.end()}, f[1] == "1", f[2]);
                reply({shown ? "1" : "0"});
            }
            break;
        case CrashUiMessage::ProgressTitle:
            if (!f.empty()) {
                progress_.setTitle(f[0]);
            }
            break;
        case CrashUiMessage::ProgressText:
            if (!f.empty()) {
                progress_.setText(f[0]);
            }
            break;
        case CrashUiMessage::ProgressPosition:
            if (!f.empty()) {
                // Text that is not a number gives 0 through atoi.
                progress_.setOverall(std::atoi(f[0].c_str()));
            }
            break;
        case CrashUiMessage::ProgressClose:
            progress_.close();
            break;
        case CrashUiMessage::RunAssistant:
            // Every RunAssistant gets a Reply, including an empty answer, so the failing process's
            // wait ends.
            reply(runAssistant(f));
            break;
        default:
            break;
        }
    }

private:
    void reply(const std::vector<std::string>& fields) {
        WriteCrashUiPacket(fd_, {CrashUiMessage::Reply, fields});
    }

    std::vector<std::string> runAssistant(const std::vector<std::string>& fields) {
        bool withException = false;
        const std::optional<AssistantRequest> request =
            DecodeAssistantRequest(fields, withException);
        if (!request) {
            // A request that cannot be decoded is answered with an empty answer instead of running
            // anything.
            return EncodeAssistantAnswer({});
        }
        RemoteAssistantException exception(
            [this](const std::vector<std::string>& call) { return callFailingProcess(call); });
        // The pages of a box's action stand over the box.
        QWidget* box = box_.shownBox();
        // With a shown box, that box is the parent and the owner id is passed as 0. With none, the
        // pages get no parent widget and are tied to the owner window instead. The exception is
        // handed over only when the request asked for one.
        return EncodeAssistantAnswer(RunAssistantHere(
            *request, withException ? &exception : nullptr, box, box ? 0 : owner_));
    }

    // A call of the assistant's exception, answered by the failing process; what it sends
    // meanwhile (progress) is handled as it comes.
    std::optional<std::vector<std::string>>
    callFailingProcess(const std::vector<std::string>& call) {
        if (!WriteCrashUiPacket(fd_, {CrashUiMessage::ExceptionCall, call})) {
            return std::nullopt;
        }
        // Reads straight from the descriptor and blocks the GUI thread until the answer comes.
        // Every other packet that arrives meanwhile goes through handle, so progress updates keep
        // their order and may nest further calls. A failed write or read ends the call with
        // nullopt.
        for (;;) {
            std::optional<CrashUiPacket> packet = ReadCrashUiPacket(fd_);
            if (!packet) {
                return std::nullopt;
            }
            if (packet->type == CrashUiMessage::ExceptionAnswer) {
                return std::move(packet->fields);
            }
            handle(*packet);
        }
    }

    int fd_;
    quintptr owner_;
    ProgressAlertWindow progress_;
    HelperExceptionBox box_;
};

} // namespace

// Exit codes: 2 for a foreign command line, 3 without a display, 1 when Ready cannot be written, 0
// when the socket closes before the first message, otherwise the event loop's code.
int runCrashUiHelper(int argc, char** argv) {
    HelperArguments args;
    if (!parseArguments(argc, argv, args)) {
        std::fprintf(stderr, "crash UI: not started by the crash reporter\n");
        return 2;
    }
    if (!canShowWindows()) {
        std::fprintf(stderr, "crash UI: no display to show windows on\n");
        return 3;
    }
    if (!WriteCrashUiPacket(args.fd, {CrashUiMessage::Ready, {}})) {
        return 1;
    }
    // The windowing library starts with the first message (Prepare, when a failure is being
    // handled): until then the process waits in a read and holds little memory.
    std::optional<CrashUiPacket> first = ReadCrashUiPacket(args.fd);
    if (!first) {
        close(args.fd);
        return 0;
    }
    QApplication app(argc, argv);
    // Closing the box or the progress window must not end the process; only the socket's closing
    // does.
    QApplication::setQuitOnLastWindowClosed(false);
    // session, args and first live on this function's stack for the whole event loop, which lets
    // the lambdas below capture them by reference.
    HelperSession session(args.fd, args.owner);
    QSocketNotifier notifier(args.fd, QSocketNotifier::Read);
    // One packet is read per notification. A failed read disables the notifier before exiting, so
    // it does not fire again on the closed descriptor.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const std::optional<CrashUiPacket> packet = ReadCrashUiPacket(args.fd);
        if (!packet) {
            // The failing process closed its end or died: nothing is left to show.
            notifier.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        session.handle(*packet);
    });
    // Inside the event loop, as every later message is handled.
    QTimer::singleShot(0, &app, [&] { session.handle(*first); });
    const int code = QApplication::exec();
    close(args.fd);
    return code;
}
