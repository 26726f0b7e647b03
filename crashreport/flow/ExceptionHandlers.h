#pragma once

#include <cstdint>

class TIQEException;

// The three handler lists.
enum class THandlerListKind : std::uint8_t { Exception = 0, Action = 1, Hidden = 2 };

// Where a handler runs: in the thread that does the handling, in the main thread (skipped
// when the main thread cannot be reached), or in the main thread with the handling thread as
// fallback.
enum class THandlerMode : std::uint8_t { HandlingThread = 0, MainThread = 1, MainThreadOrHere = 2 };

// Action codes passed to action handlers.
enum TExceptionAction : std::uint8_t {
    ActionSendPressed = 0,
    ActionSavePressed = 1,
    ActionPrintPressed = 2,
    ActionSend = 3,
    ActionSave = 4,
    ActionPrint = 5,
    ActionContinue = 8,
    ActionRestart = 9,
    ActionClose = 10,
};

// A plain procedure, or a method with its object. Exception and hidden-exception handlers
// ignore the action; a handler sets handled to take the exception (or cancel the action).
using TExceptionHandlerProc = void (*)(std::uint8_t action, TIQEException& exception,
                                       bool& handled);
using TExceptionHandlerMethod = void (*)(void* object, std::uint8_t action,
                                         TIQEException& exception, bool& handled);
struct TExceptionHandler {
    TExceptionHandlerProc procedure = nullptr;
    TExceptionHandlerMethod method = nullptr;
    void* object = nullptr;
    bool operator==(const TExceptionHandler&) const = default;
};

// Adds a handler to a list for one phase of the exception; removal takes every entry of it.
void RegisterExceptionHandler(THandlerListKind kind, const TExceptionHandler& handler,
                              THandlerMode mode, std::uint8_t phase);
void UnregisterExceptionHandler(THandlerListKind kind, const TExceptionHandler& handler);
bool HasExceptionHandlers(THandlerListKind kind);

// One handler pass over a list. window: nonzero while the exception box shows (the assistant
// step of send, save and print runs only then).
void CallExceptionHandlers(std::uintptr_t window, THandlerListKind kind, std::uint8_t action,
                           bool& handled, TIQEException& exception);

// True in the main thread while it runs handlers for a handling: its own failures are then
// not handled again.
bool MainThreadRunsHandlers();
