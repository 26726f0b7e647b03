#pragma once

#include <cstdint>

// Per-thread message queues to which any part of the crash reporter attaches handlers: the
// in-process form of a hidden message window per thread. A queue belongs to one thread; its
// handlers run only on that thread, when it processes its messages.
using TMsgWindow = std::uintptr_t; // 0 = none

using TMsgProc = void (*)(TMsgWindow window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam, std::intptr_t& result);
// A method: called with its object in front of the same arguments.
using TMsgMethod = void (*)(void* object, TMsgWindow window, std::uint32_t message,
                            std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);

// A plain procedure, or a method with its object; entries compare by all three.
struct TMsgHandler {
    TMsgProc procedure = nullptr;
    TMsgMethod method = nullptr;
    void* object = nullptr;

    bool operator==(const TMsgHandler&) const = default;
};

constexpr std::uint32_t kFirstFreeMessageId = 1024;
constexpr std::uint32_t kCloseMessage = 0x10;

using TThreadId = std::uint32_t; // the kernel's thread id; 0 = the calling thread

TThreadId CurrentThreadId();
// The process's first thread, whose id is the process id.
TThreadId MainThreadId();

// The thread's queue; created when the calling thread asks for its own; 0 for another
// thread that has none.
TMsgWindow GetThreadMsgWindow(TThreadId thread = 0);
// The id the handler was registered under, or 0: message 0 picks the smallest free id from
// 1024 up; the same handler twice under one id is refused.
std::uint32_t AddThreadMsgHandler(const TMsgHandler& handler, std::uint32_t message = 0,
                                  TThreadId thread = 0);
// Removes the matching handlers (message 0 = any id); a queue left without handlers is
// closed, by its own thread when another thread removed the last one.
void RemoveThreadMsgHandler(const TMsgHandler& handler, std::uint32_t message = 0,
                            TThreadId thread = 0);

// Queues a message for the window's thread; false when the window does not exist.
bool PostThreadMsg(TMsgWindow window, std::uint32_t message, std::uintptr_t wParam = 0,
                   std::intptr_t lParam = 0);
// Runs the calling thread's queued messages; returns how many were handled.
int ProcessThreadMessages();
// Passes one message to the window's handlers and returns the result (0 by default). Only
// the message ids from 0x218 up and a fixed set of system ones reach handlers.
std::intptr_t DispatchThreadMessage(TMsgWindow window, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam);
