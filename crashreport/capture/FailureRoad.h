#pragma once

#include <cstdint>
#include <exception>
#include <string>

enum class TExceptionKind : std::uint8_t { Exception = 0, Freeze = 1, HiddenException = 2 };

// Which hook reported a failure; stored in the exception object unchanged.
enum TExceptionSource : std::uint8_t {
    SourceFreeze = 1,               // the freeze watchdog
    SourceRuntimeShowException = 3, // an exception that left the main event loop
    SourceShowException = 4,        // the program's own catch blocks
    SourceApplicationNotify = 5,    // an exception thrown by an event handler
    SourceThreadWrapper = 6,        // an exception that ended a thread's function
    SourceTerminate = 7,            // std::terminate
    SourceRuntimeError = 11,        // a fatal message of the toolkit, an allocation failure
    SourceSignal = 13,              // a fault signal
    SourceRaise = 15,               // seen at the throw (hidden exceptions)
};

// Hands one failure to its handling (HandleException, whose arguments it takes).
using THandleFailure = std::int32_t (*)(TExceptionKind kind, std::exception_ptr exceptObject,
                                        std::uintptr_t exceptAddr, bool canContinue,
                                        std::uintptr_t stackPointer, std::uintptr_t framePointer,
                                        const void* context, std::uint8_t source,
                                        std::uint32_t value9, std::uint32_t value10,
                                        std::string* bugReportOut);

// The road by which the hooks hand failures on to the handling above them. The handling lays
// it when its thread starts; it is process-wide because a signal handler takes no arguments.
struct TFailureRoad {
    THandleFailure handle = nullptr;
    // Hidden exceptions, seen at the throw: whether they are wanted, and handing one on.
    bool (*hiddenWanted)() = nullptr;
    void (*reportHidden)(const std::exception_ptr& object, std::uintptr_t address) = nullptr;
    // Async-signal-safe: whether a report is being handled, and saving it before the end.
    bool (*reportPending)() = nullptr;
    void (*savePendingReport)() = nullptr;
};
void LayFailureRoad(const TFailureRoad& road);

// The road's ends for the hooks, async-signal-safe as far as the road's own functions are; each
// does nothing (0, false) until the road is laid.
std::int32_t HandFailureOn(TExceptionKind kind, std::exception_ptr exceptObject,
                           std::uintptr_t exceptAddr, bool canContinue, std::uintptr_t stackPointer,
                           std::uintptr_t framePointer, const void* context, std::uint8_t source,
                           std::uint32_t value9, std::uint32_t value10, std::string* bugReportOut);
bool HiddenFailuresWanted();
bool FailureReportPending();
void HandHiddenFailureOn(const std::exception_ptr& object, std::uintptr_t address);
void SavePendingFailureReport();
