/*
 * Keeps three lists of failure handlers and runs them for an exception, in the handling thread
 * and, for handlers that ask for it, in the main thread. Registration and removal edit a list
 * under listsLock and publish its size atomically, so HasExceptionHandlers needs no lock. Each
 * pass runs over a copy taken under the lock, so handlers may register or unregister while they
 * run. A pass runs the handling-thread entries first. If nothing handled the exception and a main
 * window exists, it then runs the main-thread entries through RunInMainThread, briefly releasing a
 * paused main thread; when that fails, the MainThreadOrHere entries run here. For the three button
 * presses, the user's assistant then runs and leads on to the matching follow-up action.
 */
#include "crashreport/flow/ExceptionHandlers.h"

#include "crashreport/capture/MainThreadReceiver.h"
#include "crashreport/capture/ThreadPause.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportServices.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct Entry {
    THandlerMode mode;
    // Compared exactly with the exception's phase during a pass, so one handler serving several
    // phases needs one entry per phase.
    std::uint8_t phase;
    TExceptionHandler handler;
};

std::mutex listsLock;
// Indexed by the value of THandlerListKind, 0 to 2.
std::array<std::vector<Entry>, 3> lists;
// The lists' sizes, read without the lock: a throw asks for the hidden ones.
std::array<std::atomic<std::size_t>, 3> listSizes{};
std::atomic<bool> mainThreadRunsHandlers{false};

enum class Place { HandlingThread, MainThread, Fallback };

// Under listsLock.
std::vector<Entry>& listOf(THandlerListKind kind) {
    return lists[static_cast<std::size_t>(kind)];
}

std::vector<Entry> entriesOf(THandlerListKind kind) {
    const std::lock_guard guard(listsLock);
    return listOf(kind);
}

// The main thread takes both MainThread and MainThreadOrHere entries. The fallback takes only
// MainThreadOrHere, so MainThread-only handlers are skipped when the main thread cannot be used.
bool fits(THandlerMode mode, Place place) {
    switch (place) {
    case Place::HandlingThread:
        return mode == THandlerMode::HandlingThread;
    case Place::MainThread:
        return mode != THandlerMode::HandlingThread;
    case Place::Fallback:
        return mode == THandlerMode::MainThreadOrHere;
    }
    return false;
}

void call(const TExceptionHandler& handler, std::uint8_t action, TIQEException& exception,
          bool& handled) {
    try {
        if (handler.procedure) {
            handler.procedure(action, exception, handled);
        } else if (handler.method) {
            handler.method(handler.object, action, exception, handled);
        }
    } catch (...) {
        // A failing handler does not stop the others.
    }
}

// Procedures first, then methods, each of the exception's phase and fitting the place.
// Below phase 3 a handler that handles ends the pass. True when a handler was called.
bool runPass(THandlerListKind kind, std::uint8_t action, bool& handled, TIQEException& exception,
             Place place) {
    // A copy, so handlers that register or unregister during the pass cannot invalidate this loop.
    const std::vector<Entry> entries = entriesOf(kind);
    bool called = false;
    // Two sweeps: entries without a method pointer first, then entries with one.
    for (const bool methods : {false, true}) {
        for (const Entry& entry : entries) {
            if ((entry.handler.method != nullptr) != methods || entry.phase != exception.Phase() ||
                !fits(entry.mode, place)) {
                continue;
            }
            call(entry.handler, action, exception, handled);
            called = true;
            // Below phase 3 the first handler that leaves handled set stops both sweeps, and so
            // does the first call when handled was already true on entry. At phase 3 every fitting
            // handler runs.
            if (handled && exception.Phase() < 3) {
                return called;
            }
        }
    }
    return called;
}

// With mainThreadOnly, only entries that may run outside the handling thread count, i.e.
// MainThread and MainThreadOrHere.
bool hasEntry(THandlerListKind kind, std::uint8_t phase, bool mainThreadOnly) {
    const std::lock_guard guard(listsLock);
    const auto& list = listOf(kind);
    return std::any_of(list.begin(), list.end(), [&](const Entry& entry) {
        return entry.phase == phase &&
               (!mainThreadOnly || entry.mode != THandlerMode::HandlingThread);
    });
}

// Sets the flag read by MainThreadRunsHandlers for exactly the scope of the main-thread pass.
class MainThreadPass {
public:
    MainThreadPass() { mainThreadRunsHandlers = true; }
    ~MainThreadPass() { mainThreadRunsHandlers = false; }
    MainThreadPass(const MainThreadPass&) = delete;
    MainThreadPass& operator=(const MainThreadPass&) = delete;
};

// The part of a pass for the main thread; false when the main thread could not be used.
bool runInMainThread(THandlerListKind kind, std::uint8_t action, bool& handled,
                     TIQEException& exception) {
    // A freeze never uses the main thread; the false result sends its MainThreadOrHere entries to
    // the fallback pass here.
    if (exception.Kind() == TExceptionKind::Freeze) {
        return false;
    }
    // The main thread is released only when this exception paused threads, and it is repaused only
    // when this call released it.
    const bool released = exception.GetPauseThreads() && ReleaseMainThread();
    const bool ran = RunInMainThread([&] {
        const MainThreadPass pass;
        runPass(kind, action, handled, exception, Place::MainThread);
    });
    if (released) {
        RepauseMainThread();
    }
    return ran;
}

void runHandlerLists(THandlerListKind kind, std::uint8_t action, bool& handled,
                     TIQEException& exception) {
    const bool called = runPass(kind, action, handled, exception, Place::HandlingThread);
    // Stops after a handling-thread handler took the exception, when there is no main window, or
    // when no main-thread entry exists for this phase. If handled was already true but no handler
    // was called, the main-thread entries still get their turn.
    if ((handled && called) || !MainThreadWindowExists() ||
        !hasEntry(kind, exception.Phase(), true)) {
        return;
    }
    if (!runInMainThread(kind, action, handled, exception)) {
        runPass(kind, action, handled, exception, Place::Fallback);
    }
}

std::string assistantNameFor(std::uint8_t action, const TIQEException& exception) {
    switch (action) {
    case ActionSendPressed:
        return exception.GetSendAssis();
    case ActionSavePressed:
        return exception.GetSaveAssis();
    // Any other action, in practice PrintPressed, uses the print assistant.
    default:
        return exception.GetPrintAssis();
    }
}

// Runs the action's assistant; false when the user cancelled it.
bool assistantAgreed(std::uintptr_t window, std::uint8_t action, TIQEException& exception) {
    const TAssistantStep step = exception.ReportServices().assistantStep.Get();
    // With no assistant step set, the action counts as agreed, and so does an empty result from
    // the step.
    if (!step) {
        return true;
    }
    const std::optional<bool> agreed = step(window, exception, assistantNameFor(action, exception));
    return agreed.value_or(true);
}

} // namespace

void RegisterExceptionHandler(THandlerListKind kind, const TExceptionHandler& handler,
                              THandlerMode mode, std::uint8_t phase) {
    const std::lock_guard guard(listsLock);
    listOf(kind).push_back({mode, phase, handler});
    // The size is published after each change while the lock is still held.
    listSizes[static_cast<std::size_t>(kind)] = listOf(kind).size();
}

void UnregisterExceptionHandler(THandlerListKind kind, const TExceptionHandler& handler) {
    const std::lock_guard guard(listsLock);
    // Removes every entry whose three pointers all match, whatever its phase or mode.
    std::erase_if(listOf(kind), [&](const Entry& entry) { return entry.handler == handler; });
    listSizes[static_cast<std::size_t>(kind)] = listOf(kind).size();
}

bool HasExceptionHandlers(THandlerListKind kind) {
    return listSizes[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed) != 0;
}

void CallExceptionHandlers(std::uintptr_t window, THandlerListKind kind, std::uint8_t action,
                           bool& handled, TIQEException& exception) {
    const bool isAction = kind == THandlerListKind::Action;
    // Before a restart or close, BugReport(true) is called when the exception waits for a complete
    // report or a phase-4 exception handler exists.
    if (isAction && (action == ActionRestart || action == ActionClose) &&
        exception.HandlersAllowed() &&
        (exception.WaitsForCompleteReport() || hasEntry(THandlerListKind::Exception, 4, false))) {
        exception.BugReport(true);
    }
    if (exception.HandlersAllowed() && HasExceptionHandlers(kind)) {
        runHandlerLists(kind, action, handled, exception);
    }
    // Only the press actions 0 to 2, with the box showing and nothing handled, reach here. A
    // cancelled assistant counts as handled; otherwise a second pass runs the follow-up action,
    // e.g. SavePressed 1 + ActionSend 3 = ActionSave 4. That value is above 2, so the recursion
    // stops after one step.
    if (isAction && window != 0 && !handled && action <= ActionPrintPressed) {
        if (!assistantAgreed(window, action, exception)) {
            handled = true;
        } else {
            CallExceptionHandlers(window, kind, action + ActionSend, handled, exception);
        }
    }
}

bool MainThreadRunsHandlers() {
    return mainThreadRunsHandlers;
}
