/*
 * Gives each thread a message window: a handle in one process-wide table that holds the thread's
 * handlers and a queue of posted messages. A thread creates its own window on first request. Any
 * thread may post by handle, but only the owning thread drains its queue in ProcessThreadMessages,
 * which dispatches each message to the handlers for its id. One mutex guards the table, and
 * dispatch copies the handler list so handlers run unlocked. A window goes when its last handler
 * is removed on its own thread, when a posted close reaches it with no handlers, or when the
 * thread exits.
 */
#include "crashreport/toolkit/stack/ThreadMsgHandlers.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct Entry {
    std::uint32_t message = 0;
    TMsgHandler handler;
};

struct QueuedMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

struct ThreadWindow {
    TThreadId thread = 0;
    TMsgWindow window = 0;
    // Handler order is not stable, since removals swap the last entry into the gap.
    std::vector<Entry> handlers;
    std::deque<QueuedMessage> queue;
};

// The one table of the process. Window handles count up and are never reused, so a handle
// kept after its window closed can never reach a new one.
struct HandlerTable {
    std::mutex lock;
    std::vector<ThreadWindow> windows;
    TMsgWindow lastWindow = 0;
};

HandlerTable& table() {
    // Allocated once and never freed, so cleanups running at thread exit still find the table.
    static HandlerTable* const instance = new HandlerTable; // outlives thread-exit cleanups
    return *instance;
}

ThreadWindow* findThread(HandlerTable& t, TThreadId thread) {
    const auto it = std::find_if(t.windows.begin(), t.windows.end(),
                                 [&](const ThreadWindow& w) { return w.thread == thread; });
    return it == t.windows.end() ? nullptr : &*it;
}

ThreadWindow* findWindow(HandlerTable& t, TMsgWindow window) {
    const auto it = std::find_if(t.windows.begin(), t.windows.end(),
                                 [&](const ThreadWindow& w) { return w.window == window; });
    return it == t.windows.end() ? nullptr : &*it;
}

// Swap-with-last removal, as the handler lists do.
template <typename T> void removeAt(std::vector<T>& items, std::size_t i) {
    // Order is not kept: the last item moves into slot i before the pop.
    if (i + 1 != items.size()) {
        items[i] = std::move(items.back());
    }
    items.pop_back();
}

void destroyWindow(HandlerTable& t, TMsgWindow window) {
    for (std::size_t i = 0; i < t.windows.size(); ++i) {
        if (t.windows[i].window == window) {
            removeAt(t.windows, i);
            return;
        }
    }
}

// A thread that ends without removing its handlers takes its window with it.
struct ThreadExitCleanup {
    // Runs when the thread's thread_local ends; window 0 means the window was already destroyed or
    // never made.
    ~ThreadExitCleanup() {
        if (window == 0) {
            return;
        }
        HandlerTable& t = table();
        const std::lock_guard guard(t.lock);
        destroyWindow(t, window);
    }
    TMsgWindow window = 0;
};

thread_local ThreadExitCleanup threadCleanup;

TThreadId resolve(TThreadId thread) {
    return thread == 0 ? CurrentThreadId() : thread;
}

} // namespace

TThreadId CurrentThreadId() {
    return static_cast<TThreadId>(::gettid());
}

TThreadId MainThreadId() {
    return static_cast<TThreadId>(::getpid());
}

// Thread 0 means the current thread. Another thread's window is only looked up and gives 0 when it
// has none, since windows are made only for the calling thread.
TMsgWindow GetThreadMsgWindow(TThreadId thread) {
    const TThreadId self = CurrentThreadId();
    thread = thread == 0 ? self : thread;
    HandlerTable& t = table();
    const std::lock_guard guard(t.lock);
    if (ThreadWindow* w = findThread(t, thread)) {
        return w->window;
    }
    if (thread != self) {
        return 0;
    }
    ThreadWindow created;
    created.thread = thread;
    created.window = ++t.lastWindow;
    t.windows.push_back(created);
    threadCleanup.window = created.window;
    return created.window;
}

std::uint32_t AddThreadMsgHandler(const TMsgHandler& handler, std::uint32_t message,
                                  TThreadId thread) {
    const TMsgWindow window = GetThreadMsgWindow(thread);
    if (window == 0) {
        return 0;
    }
    HandlerTable& t = table();
    const std::lock_guard guard(t.lock);
    // The lock was released after GetThreadMsgWindow, so the window is looked up again and may
    // already be gone.
    ThreadWindow* w = findWindow(t, window);
    if (!w) {
        return 0;
    }
    auto uses = [&](std::uint32_t id, bool sameHandler) {
        return std::any_of(w->handlers.begin(), w->handlers.end(), [&](const Entry& e) {
            return e.message == id && (!sameHandler || e.handler == handler);
        });
    };
    // An explicit id fails with 0 only when this handler already has it; another handler may share
    // the id. For id 0 the lowest id from kFirstFreeMessageId that no handler uses is chosen.
    if (message != 0) {
        if (uses(message, true)) {
            return 0;
        }
    } else {
        message = kFirstFreeMessageId;
        while (uses(message, false)) {
            ++message;
        }
    }
    w->handlers.push_back({message, handler});
    return message;
}

void RemoveThreadMsgHandler(const TMsgHandler& handler, std::uint32_t message, TThreadId thread) {
    thread = resolve(thread);
    HandlerTable& t = table();
    const std::lock_guard guard(t.lock);
    ThreadWindow* w = findThread(t, thread);
    if (!w) {
        return;
    }
    // Walks backwards so the entry that removeAt swaps into slot i has already been checked.
    for (std::size_t i = w->handlers.size(); i-- > 0;) {
        const Entry& e = w->handlers[i];
        // Message 0 removes every registration of this handler.
        if (e.handler == handler && (message == 0 || e.message == message)) {
            removeAt(w->handlers, i);
        }
    }
    if (!w->handlers.empty()) {
        return;
    }
    // The current thread destroys its window at once and disarms its exit cleanup. For another
    // thread a close is queued, since only the owner drains and destroys its window.
    if (thread == CurrentThreadId()) {
        destroyWindow(t, w->window);
        threadCleanup.window = 0;
    } else {
        w->queue.push_back({kCloseMessage, 0, 0});
    }
}

bool PostThreadMsg(TMsgWindow window, std::uint32_t message, std::uintptr_t wParam,
                   std::intptr_t lParam) {
    HandlerTable& t = table();
    const std::lock_guard guard(t.lock);
    ThreadWindow* w = findWindow(t, window);
    if (!w) {
        return false;
    }
    w->queue.push_back({message, wParam, lParam});
    return true;
}

// Each message is taken under the lock and dispatched without it, so handlers may post or change
// handlers. The count includes a close that destroys the window.
int ProcessThreadMessages() {
    HandlerTable& t = table();
    const TThreadId self = CurrentThreadId();
    int handled = 0;
    for (;;) {
        QueuedMessage next;
        TMsgWindow window = 0;
        {
            const std::lock_guard guard(t.lock);
            ThreadWindow* w = findThread(t, self);
            if (!w || w->queue.empty()) {
                return handled;
            }
            next = w->queue.front();
            w->queue.pop_front();
            window = w->window;
            // A close posted by another thread destroys the window here, on its own thread,
            // unless handlers were added again in the meantime.
            if (next.message == kCloseMessage && w->handlers.empty()) {
                destroyWindow(t, window);
                threadCleanup.window = 0;
                return handled + 1;
            }
        }
        DispatchThreadMessage(window, next.message, next.wParam, next.lParam);
        ++handled;
    }
}

namespace {

// The message ids from 0x218 up and a fixed set of system ones.
bool MessageReachesHandlers(std::uint32_t message) {
    if (message >= 0x218) {
        return true;
    }
    static constexpr std::uint32_t kSystemMessages[] = {0x11, 0x12, 0x15, 0x16, 0x17, 0x1A,
                                                        0x1B, 0x1C, 0x1D, 0x1E, 0x2A, 0x41,
                                                        0x48, 0x50, 0x51, 0x54, 0x7E};
    return std::find(std::begin(kSystemMessages), std::end(kSystemMessages), message) !=
           std::end(kSystemMessages);
}

} // namespace

// result is passed by reference to every matching handler in list order, so a later handler sees
// and may overwrite an earlier one's value. Ids that MessageReachesHandlers rejects, and unknown
// windows, return 0.
std::intptr_t DispatchThreadMessage(TMsgWindow window, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam) {
    std::intptr_t result = 0;
    if (!MessageReachesHandlers(message)) {
        return result;
    }
    std::vector<Entry> handlers;
    {
        HandlerTable& t = table();
        const std::lock_guard guard(t.lock);
        if (ThreadWindow* w = findWindow(t, window)) {
            // Copied so the loop below runs on a snapshot while handlers change the table.
            handlers = w->handlers;
        }
    }
    // Outside the lock, so that a handler may add or remove handlers.
    for (const Entry& e : handlers) {
        if (e.message != message) {
            continue;
        }
        if (e.handler.procedure) {
            e.handler.procedure(window, message, wParam, lParam, result);
        } else if (e.handler.method) {
            e.handler.method(e.handler.object, window, message, wParam, lParam, result);
        }
    }
    return result;
}
