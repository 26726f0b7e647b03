/*
 * Lets other threads reach the main thread through a QObject that lives there, by posting
 * high-priority events that wake it, answer a probe or run a function. RunInMainThread first
 * probes with a time limit, so a main thread that does not answer costs only the probe wait. Only
 * then does it post the work and wait for it without limit. The receiver pointer is shared under
 * receiverLock. Each request carries a shared WorkState, so an event handled after its waiter gave
 * up still writes into live state. Every receiver event passes the thread pause point before
 * anything else.
 */
#include "crashreport/capture/MainThreadReceiver.h"

#include "crashreport/capture/ThreadPause.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Work for the main thread. It outlives a waiter that gave up: a late probe or run finds it.
struct WorkState {
    std::mutex lock;
    std::condition_variable changed;
    bool probed = false;
    bool done = false;
    std::function<void()> work;
};

const QEvent::Type ReceiverEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class ReceiverEvent : public QEvent {
public:
    enum class Request { Wake, Probe, Run };
    ReceiverEvent(Request request, std::shared_ptr<WorkState> state)
        : QEvent(ReceiverEventType), request(request), state(std::move(state)) {}
    const Request request;
    const std::shared_ptr<WorkState> state;
};

class Receiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != ReceiverEventType) {
            return QObject::event(event);
        }
        {
            // The hidden-frames scope closes at the end of this block, so it covers only the pause
            // point and not the work that runs below.
            const THiddenFrames ownFrames(__builtin_frame_address(0));
            CheckThreadPause();
        }
        const auto& request = *static_cast<ReceiverEvent*>(event);
        if (request.request == ReceiverEvent::Request::Run) {
            try {
                request.state->work();
            } catch (...) {
                // The work's own failures stay with it.
            }
        }
        // A wake is posted with a null state, so only probes and runs signal a waiter.
        if (request.state) {
            const std::lock_guard guard(request.state->lock);
            (request.request == ReceiverEvent::Request::Run ? request.state->done
                                                            : request.state->probed) = true;
            request.state->changed.notify_all();
        }
        return true;
    }
};

std::mutex receiverLock;
Receiver* receiver = nullptr;

bool post(ReceiverEvent::Request request, const std::shared_ptr<WorkState>& state) {
    const std::lock_guard guard(receiverLock);
    if (!receiver) {
        return false;
    }
    // Posting while receiverLock is held keeps UnregisterMainThreadWindow from deleting the
    // receiver between the null check and the post.
    QCoreApplication::postEvent(receiver, new ReceiverEvent(request, state), Qt::HighEventPriority);
    return true;
}

bool inMainThread() {
    const std::lock_guard guard(receiverLock);
    return receiver && receiver->thread() == QThread::currentThread();
}

} // namespace

void RegisterMainThreadWindow() {
    const std::lock_guard guard(receiverLock);
    if (!receiver) {
        receiver = new Receiver;
    }
}

void UnregisterMainThreadWindow() {
    const std::lock_guard guard(receiverLock);
    delete receiver; // with the events still queued for it
    receiver = nullptr;
}

bool MainThreadWindowExists() {
    const std::lock_guard guard(receiverLock);
    return receiver != nullptr;
}

bool RunInMainThread(const std::function<void()>& work, std::chrono::milliseconds probeTimeout) {
    // Called from the main thread itself, the work runs directly: a posted event could not be
    // handled while this thread blocked waiting for it.
    if (inMainThread()) {
        work();
        return true;
    }
    auto state = std::make_shared<WorkState>();
    state->work = work;
    if (!post(ReceiverEvent::Request::Probe, state)) {
        return false;
    }
    std::unique_lock guard(state->lock);
    if (!state->changed.wait_for(guard, probeTimeout, [&] { return state->probed; })) {
        return false;
    }
    // The state lock is released while posting, so the main thread is never held on it; wait
    // checks done under the lock before sleeping, so an early finish is not missed.
    guard.unlock();
    if (!post(ReceiverEvent::Request::Run, state)) {
        return false;
    }
    guard.lock();
    state->changed.wait(guard, [&] { return state->done; });
    return true;
}

void WakeMainThread() {
    post(ReceiverEvent::Request::Wake, nullptr);
}
