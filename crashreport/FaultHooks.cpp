/*
 * Routes the process's fatal paths into the exception handling: fault signals, std::terminate and
 * fatal Qt messages each pass their failure to HandleException and then let the process end.
 * InstallFaultHooks saves the previous signal actions, terminate handler and message handler.
 * RemoveFaultHooks restores each of them only where this file's hook is still the one in place. A
 * thread-local flag set on the first fatal report makes a later failure on that thread, such as
 * the abort after a terminate, end the process without a second report. ReportCaughtException
 * reports the exception that the calling catch block is handling.
 */
#include "crashreport/FaultHooks.h"

#include "crashreport/FallbackException.h"
#include "crashreport/HandleException.h"
#include "crashreport/toolkit/QelTypes.h"
#include "crashreport/toolkit/ThreadStacks.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <string_view>
#include <ucontext.h>

namespace {

// savedSignals follows this order index by index.
constexpr std::array<int, 6> faultSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct SavedSignal {
    // True only while this file's handler was installed for the signal.
    bool ours = false;
    struct sigaction previous {};
};
std::array<SavedSignal, faultSignals.size()> savedSignals;
std::terminate_handler previousTerminate = nullptr;
QtMessageHandler previousMessageHandler = nullptr;
bool messageHandlerOurs = false;

// Set once the calling thread reports a failure it cannot go on from: whatever that failure
// passes through next (the abort after a terminate) ends the process without a second report.
__attribute__((tls_model("initial-exec"))) thread_local bool reportingFatal = false;

void restoreDefaultAction(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
}

// In a signal handler: the signal stays blocked until the handler returns, then the system's
// action ends the process as it would have without the hooks (a core dump included).
void endWithSystemAction(int signal) {
    restoreDefaultAction(signal);
    ::raise(signal);
}

void onFaultSignal(int signal, siginfo_t* info, void* context) {
    if (reportingFatal) {
        endWithSystemAction(signal);
        return;
    }
    reportingFatal = true;
    // Reads the x86-64 Linux register layout to get the program counter, the stack pointer and the
    // frame pointer at the fault.
    const auto& registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    const auto instruction = static_cast<std::uintptr_t>(registers[REG_RIP]);
    const auto stackPointer = static_cast<std::uintptr_t>(registers[REG_RSP]);
    // An si_code above zero means the kernel raised the signal, not kill or raise from a process.
    RecordFaultSignal({signal, info->si_code, instruction,
                       reinterpret_cast<std::uintptr_t>(info->si_addr), stackPointer,
                       info->si_code > 0});
    HandleException(TExceptionKind::Exception, nullptr, instruction, false, stackPointer,
                    static_cast<std::uintptr_t>(registers[REG_RBP]), context, SourceSignal,
                    static_cast<std::uint32_t>(signal), static_cast<std::uint32_t>(info->si_code),
                    nullptr);
    // Reached when handling returns. Returning from the handler instead would run the faulting
    // instruction again.
    endWithSystemAction(signal);
}

// A sanitizer that handles a fault signal itself keeps it: its report is the one that counts
// in a sanitized build, and its option (ASAN_OPTIONS=handle_segv=0 ...) hands the signal over.
bool sanitizerHandles(const struct sigaction& current) {
    // With SA_SIGINFO the handler sits in sa_sigaction, otherwise in sa_handler. SIG_DFL is null
    // and gives false, and SIG_IGN is not found by dladdr.
    const void* handler = (current.sa_flags & SA_SIGINFO)
                              ? reinterpret_cast<const void*>(current.sa_sigaction)
                              : reinterpret_cast<const void*>(current.sa_handler);
    Dl_info module{};
    if (handler == nullptr || !::dladdr(handler, &module) || !module.dli_fname) {
        return false;
    }
    const std::string_view name = module.dli_fname;
    return name.find("libasan") != name.npos || name.find("libtsan") != name.npos ||
           name.find("libubsan") != name.npos;
}

void installSignalHooks() {
    struct sigaction action {};
    action.sa_sigaction = onFaultSignal;
    // SA_ONSTACK runs the handler on the thread's alternate signal stack when it has one, so a
    // stack overflow can still be handled.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < faultSignals.size(); ++i) {
        SavedSignal& saved = savedSignals[i];
        // Short-circuit order: a signal whose current action cannot be read, or that a sanitizer
        // owns, is left alone and stays not ours.
        saved.ours = ::sigaction(faultSignals[i], nullptr, &saved.previous) == 0 &&
                     !sanitizerHandles(saved.previous) &&
                     ::sigaction(faultSignals[i], &action, nullptr) == 0;
    }
}

void removeSignalHooks() {
    for (std::size_t i = 0; i < faultSignals.size(); ++i) {
        SavedSignal& saved = savedSignals[i];
        struct sigaction current {};
        // Restored only while onFaultSignal is still the installed handler; a handler that other
        // code set later is kept.
        if (saved.ours && ::sigaction(faultSignals[i], nullptr, &current) == 0 &&
            (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onFaultSignal) {
            ::sigaction(faultSignals[i], &saved.previous, nullptr);
        }
        saved.ours = false;
    }
}

std::exception_ptr terminateObject() {
    if (std::exception_ptr current = std::current_exception()) {
        return current;
    }
    // terminate can be called with no exception in flight; a QelException carrying that message is
    // then reported.
    return std::make_exception_ptr(QelException("terminate called without an active exception"));
}

[[noreturn]] void onTerminate() {
    if (!reportingFatal) {
        reportingFatal = true;
        const THiddenFrames ownFrames(__builtin_frame_address(0));
        HandleException(TExceptionKind::Exception, terminateObject(), 0, false, 0, 0, nullptr,
                        SourceTerminate, 0, 0, nullptr);
    }
    // The default action is put back first, so the abort goes straight to the system's action
    // instead of through onFaultSignal.
    restoreDefaultAction(SIGABRT);
    std::abort();
}

void writeToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousMessageHandler) {
        previousMessageHandler(type, context, text);
    } else {
        // Without an earlier handler, the message is written in Qt's configured log format.
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && !reportingFatal) {
        // Written before reporting, so the message reaches the log even if the report never
        // returns.
        writeToolkitMessage(type, context, text);
        reportingFatal = true;
        const THiddenFrames ownFrames(__builtin_frame_address(0));
        HandleException(TExceptionKind::Exception,
                        std::make_exception_ptr(QelException(text.toStdString())),
                        reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), false, 0, 0,
                        nullptr, SourceRuntimeError, 0, 0, nullptr);
        // No second write here. Qt aborts after a fatal message, and reportingFatal makes that
        // abort end the process without another report.
        return;
    }
    writeToolkitMessage(type, context, text);
}

} // namespace

void InstallFaultHooks() {
    installSignalHooks();
    previousTerminate = std::set_terminate(onTerminate);
    previousMessageHandler = qInstallMessageHandler(onToolkitMessage);
    messageHandlerOurs = true;
}

void RemoveFaultHooks() {
    removeSignalHooks();
    // Put back only while onTerminate is still the terminate handler.
    if (std::get_terminate() == onTerminate) {
        std::set_terminate(previousTerminate);
    }
    if (messageHandlerOurs) {
        // Installing returns the handler in place: one installed after ours goes back.
        const QtMessageHandler current = qInstallMessageHandler(previousMessageHandler);
        if (current != onToolkitMessage) {
            qInstallMessageHandler(current);
        }
        messageHandlerOurs = false;
    }
}

// Must be called inside a catch block; outside one, std::current_exception is empty.
void ReportCaughtException(std::uintptr_t address, bool canContinue, std::uint8_t source) {
    HandleException(TExceptionKind::Exception, std::current_exception(), address, canContinue, 0, 0,
                    nullptr, source, 0, 0, nullptr);
}
