/*
 * Pauses the main thread and the named non-reporter threads at a cooperative pause point while a
 * failure is handled, and lets them go on afterwards. PauseOtherThreads fills one shared
 * PauseState under its mutex and raises the atomic pausing flag. CheckThreadPause, also reached
 * before each Qt event once InstallThreadPauseCheck has registered beforeEachEvent, blocks on the
 * condition variable when the calling thread is listed. ReleaseMainThread and RepauseMainThread
 * change only the main thread's release, so it can run work for the handling in between.
 */
#include "crashreport/capture/ThreadPause.h"

#include "crashreport/capture/MainThreadReceiver.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct PauseState {
    std::mutex lock;
    std::condition_variable changed;
    bool active = false; // a pause was made; its events stay until the next one
    // False when the failing thread is the main thread, so the main thread is then never held.
    bool mainPaused = false;
    bool mainReleased = true;
    bool othersReleased = true;
    // The ids held at the pause point. The list is rebuilt on each pause and searched linearly by
    // CheckThreadPause.
    std::vector<TThreadId> paused;
};

// Between a pause and its resume: the pause point's quick test.
std::atomic<bool> pausing{false};

PauseState& state() {
    static PauseState pauseState;
    return pauseState;
}

} // namespace

void PauseOtherThreads(bool pause, TThreadId failingThread) {
    PauseState& s = state();
    {
        const std::lock_guard guard(s.lock);
        if (pause) {
            s.active = true;
            s.mainPaused = failingThread != MainThreadId();
            s.mainReleased = false;
            s.othersReleased = false;
            const TThreadId self = CurrentThreadId();
            // Raised while the lock is held, so a thread that sees it blocks on the lock until the
            // list below is complete.
            pausing = true;
            s.paused.clear();
            for (const TThreadId thread : EnumProcessThreads()) {
                // The reporter's own threads ("-") go on: the handling may need them.
                if (thread != self && thread != MainThreadId() && thread != failingThread &&
                    !GetThreadName(thread, false).empty()) {
                    s.paused.push_back(thread);
                }
            }
        } else {
            pausing = false;
            s.mainReleased = true;
            s.othersReleased = true;
            s.changed.notify_all();
        }
    }
    // Called after the lock is released, so WakeMainThread never runs under s.lock.
    WakeMainThread();
}

void CheckThreadPause() {
    if (!pausing) {
        return;
    }
    // The pause point runs in the middle of other code, before event delivery, and waiting can
    // change errno, so errno is put back afterwards.
    const int savedErrno = errno;
    PauseState& s = state();
    std::unique_lock guard(s.lock);
    if (s.active) {
        const TThreadId self = CurrentThreadId();
        if (self == MainThreadId()) {
            // The main thread waits only when it was paused and is not yet released.
            // ReleaseMainThread lets it through while the others stay held.
            s.changed.wait(guard, [&] { return !s.mainPaused || s.mainReleased; });
        } else if (std::find(s.paused.begin(), s.paused.end(), self) != s.paused.end()) {
            s.changed.wait(guard, [&] { return s.othersReleased; });
        }
    }
    guard.unlock();
    errno = savedErrno;
}

bool ReleaseMainThread() {
    PauseState& s = state();
    const std::lock_guard guard(s.lock);
    // False when no pause was made or the main thread is already free, so the caller knows not to
    // repause it.
    if (!s.active || s.mainReleased) {
        return false;
    }
    s.mainReleased = true;
    s.changed.notify_all();
    return true;
}

void RepauseMainThread() {
    {
        PauseState& s = state();
        const std::lock_guard guard(s.lock);
        s.mainReleased = false;
    }
    WakeMainThread();
}

namespace {

bool beforeEachEvent(void**) {
    if (pausing) {
        const THiddenFrames ownFrames(__builtin_frame_address(0));
        CheckThreadPause();
    }
    return false; // the event is delivered as usual
}

std::mutex checkLock;
bool checkInstalled = false;

} // namespace

void InstallThreadPauseCheck() {
    const std::lock_guard guard(checkLock);
    if (!checkInstalled) {
        // The registration result is kept, so a failed registration is tried again on the next
        // call, and removal unregisters only what was registered.
        checkInstalled =
            QInternal::registerCallback(QInternal::EventNotifyCallback, beforeEachEvent);
    }
}

void RemoveThreadPauseCheck() {
    const std::lock_guard guard(checkLock);
    if (checkInstalled) {
        QInternal::unregisterCallback(QInternal::EventNotifyCallback, beforeEachEvent);
        checkInstalled = false;
    }
}
