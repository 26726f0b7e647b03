/*
 * Asks what to do when a running copy does not answer, and waits for it. A timer checks `answered`
 * every 50 ms and closes the question as Keep Waiting once it holds. After Keep Waiting, the
 * question stays hidden while a local event loop waits up to 20 seconds, and then it comes back.
 */
#include "app/BusyCopyQuestion.h"

#include "app/StyledMessageDlg.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int answerPollMs = 50;
// After "Keep Waiting" the question comes back when the copy still has not answered.
constexpr int askAgainMs = 20000;

const char* const busyText =
    "Tamberly 3000 is already running but does not answer. It may be busy with a long task, "
    "such as an export, or it may be stopped.\n\n"
    "Keep waiting until it takes over this start, or give up? Giving up leaves the running "
    "copy as it is.";

// Runs the event loop for up to `ms`; true when `answered` came to hold.
bool waitQuietly(const std::function<bool()>& answered, int ms) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (answered()) {
            loop.quit();
        }
    });
    poll.start(answerPollMs);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Both the timeout and an early answer leave the loop, so the condition is checked once more
    // to tell them apart.
    return answered();
}

} // namespace

bool waitForBusyCopy(const std::function<bool()>& answered) {
    StyledMessageDialog question(QString::fromUtf8(busyText), QMessageBox::Warning,
                                 QMessageBox::Yes | QMessageBox::Cancel, 0);
    question.setWindowTitle(QStringLiteral("Tamberly 3000"));
    question.button(QMessageBox::Yes)->setText(QStringLiteral("Keep Waiting"));
    question.button(QMessageBox::Cancel)->setText(QStringLiteral("Give Up"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &question, [&] {
        if (answered()) {
            question.done(QMessageBox::Yes);
        }
    });
    poll.start(answerPollMs);
    while (!answered()) {
        if (question.exec() != QMessageBox::Yes) {
            // Give Up or closing the window still returns true when the answer arrived meanwhile.
            return answered();
        }
        if (waitQuietly(answered, askAgainMs)) {
            break;
        }
    }
    return true;
}
