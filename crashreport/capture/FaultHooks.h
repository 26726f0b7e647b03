#pragma once

#include <csignal>
#include <cstdint>

// The hooks that report a failure through HandleException: the fault signals (on the
// alternate stack; a signal a sanitizer handles is left to it), the terminate handler and the
// handler of fatal toolkit messages. A failure that passes through two of them in one thread
// (a terminate that aborts) is reported once.
void InstallFaultHooks();
// Puts back what the hooks replaced, each only while the hook is still in place.
void RemoveFaultHooks();

// Reports the exception the calling thread is handling in a catch block.
void ReportCaughtException(std::uintptr_t address, bool canContinue, std::uint8_t source);

// Blocks the fault signals in the calling thread while it lives, then puts its mask back.
class FaultSignalsBlocked {
public:
    FaultSignalsBlocked();
    ~FaultSignalsBlocked();
    FaultSignalsBlocked(const FaultSignalsBlocked&) = delete;
    FaultSignalsBlocked& operator=(const FaultSignalsBlocked&) = delete;

private:
    sigset_t before_;
};

// Runs `start`, which starts a thread of the reporter's own and returns it. The new thread
// begins with the fault signals blocked and lets them in at BeginReporterThread, once it counts
// as the reporter's: a signal sent to the process in between goes to a thread that can take
// it. A reporter thread that took it unmarked would hand it to the handling thread as its own
// failure, and wait for the handling thread that may be waiting for it.
template <typename Start> auto StartReporterThread(Start&& start) {
    const FaultSignalsBlocked blocked;
    return start();
}

// The first call of every thread started by StartReporterThread.
void BeginReporterThread();
