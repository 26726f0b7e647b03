#pragma once

#include "crashreport/report/QEException.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

// The one road by which every failure is handled. Callable from any thread; with a context
// (a ucontext_t of a signal handler) the caller is taken to be in a signal handler, and
// everything up to the hand-over and the wait is async-signal-safe. Returns once the handling
// thread is done with the failure (or when the program goes on without it); always 0.
// bugReportOut, when given, receives the bug report once the handling is done. A fault signal
// passes its number as value9 and its si_code as value10, and is named from them.
// Returns early, without a handling, when the handling thread gave no sign of life for the
// give-up bound: a signal hook then lets the signal's default action end the process.
std::int32_t HandleException(TExceptionKind kind, std::exception_ptr exceptObject,
                             std::uintptr_t exceptAddr, bool canContinue,
                             std::uintptr_t stackPointer, std::uintptr_t framePointer,
                             const void* context, std::uint8_t source, std::uint32_t value9,
                             std::uint32_t value10, std::string* bugReportOut);

// Hidden exceptions, seen at the throw: wanted while hidden-exception handlers listen, in
// every thread but the reporter's own (and not again while one is being reported).
// ReportHiddenException runs in the throwing thread with the exception in flight; it hands it
// over as kind 2 from source 15 unless it was marked as handled, and returns once the hidden
// handlers have seen it.
bool HiddenExceptionsWanted();
void ReportHiddenException(const std::exception_ptr& object, std::uintptr_t address);

struct TFlowServices;

// The handling thread that serves the requests one at a time, with the services it is handed
// (they must outlive it and every failing thread). Start makes it once (false when it cannot be
// made) and lays the hooks' road to HandleException; stop ends it and is safe to call without a
// start. Started after InstallLiveStackTracer, the thread loads the debug maps while it has
// nothing to do.
bool StartHandleExceptionThread(TFlowServices& services);
void StopHandleExceptionThread();

// How a handling ends, the same whether the rules or the box chose it. A missing one does
// nothing.
struct TFlowEnds {
    // Makes the report complete and saves it as configured; with wait, after the background
    // send.
    std::function<void(TIQEException& exception, bool wait)> finish;
    // Starts the program again; returns only when that failed.
    std::function<void(TIQEException& exception)> restart;
    std::function<void(int exitCode)> endProcess;

    // After finish: the restart when wanted, then the end of the process with the exit code
    // (also when the restart failed); returns only when those do.
    void Leave(TIQEException& exception, bool restartWanted, int exitCode) const;
};

// What the handling does for the automatic actions, set by the parts of the reporter that own
// them (TFlowServices::actions); a missing one does nothing.
struct TExceptionFlowActions {
    std::function<void(TIQEException& exception)> sendBugReport;
    std::function<void(const std::string& text)> copyToClipboard;
    // Takes the screenshot of the failing program for the exception.
    std::function<void(TIQEException& exception)> takeScreenshot;
    // Lets the windows get ready while the handling goes on, before anything is shown.
    std::function<void()> prepareWindows;
    // The settings of the module that holds the exception address (GetAddressSettings).
    std::function<std::shared_ptr<TIQESettings>(std::uintptr_t address)> settingsFor;
};

// Exit codes of the ends the handling chooses.
inline constexpr int CloseExitCode = 1;
inline constexpr int RestartExitCode = 2;
