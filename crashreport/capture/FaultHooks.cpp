#include "crashreport/capture/FaultHooks.h"

#include "crashreport/capture/FailureRoad.h"
#include "crashreport/capture/FallbackException.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"
#include "crashreport/toolkit/text/QelTypes.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 6> faultSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct SavedSignal {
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

sigset_t faultSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : faultSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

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

bool sentBySomeone(const siginfo_t& info) {
    return info.si_code == SI_USER || info.si_code == SI_QUEUE || info.si_code == SI_TKILL;
}

// Async-signal-safe: the program name of the process from its comm file, "" when unreadable.
void readProgramName(pid_t pid, char (&name)[16]) {
    char path[32] = "/proc/";
    char digits[12];
    int count = 0;
    for (auto value = static_cast<unsigned>(pid); value != 0 || count == 0; value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
    }
    std::size_t at = 6;
    while (count > 0) {
        path[at++] = digits[--count];
    }
    std::memcpy(path + at, "/comm", 6);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const ssize_t length = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    name[length > 0 ? length : 0] = '\0';
    if (length > 0 && name[length - 1] == '\n') {
        name[length - 1] = '\0';
    }
}

TFaultSignal faultOf(int signal, const siginfo_t& info, std::uintptr_t instruction,
                     std::uintptr_t stackPointer) {
    TFaultSignal fault{signal,       info.si_code,
                       instruction,  reinterpret_cast<std::uintptr_t>(info.si_addr),
                       stackPointer, info.si_code > 0};
    if (sentBySomeone(info) && info.si_pid != ::getpid()) {
        fault.sender = info.si_pid;
        readProgramName(info.si_pid, fault.senderName);
    }
    return fault;
}

// A signal sent to the whole process (or by another process) that the kernel handed to one of
// the reporter's threads is no fault of that thread: it goes on to the main thread, with its
// sender, and is reported from there, behind the failure the reporter is busy with.
bool passedOn(int signal, const siginfo_t& info) {
    const bool processDirected = info.si_code == SI_USER || info.si_code == SI_QUEUE;
    if (!IsReporterThread() || !sentBySomeone(info) ||
        !(processDirected || info.si_pid != ::getpid())) {
        return false;
    }
    siginfo_t forwarded = info;
    forwarded.si_code = SI_QUEUE; // keeps the sender; the kernel refuses SI_USER from a thread
    return ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::getpid(), signal, &forwarded) == 0;
}

void onFaultSignal(int signal, siginfo_t* info, void* context) {
    if (passedOn(signal, *info)) {
        return;
    }
    if (IsReporterThread() && FailureReportPending()) {
        // The reporter itself failed: what it has of the report is saved before the end.
        SavePendingFailureReport();
        endWithSystemAction(signal);
        return;
    }
    if (reportingFatal) {
        endWithSystemAction(signal);
        return;
    }
    reportingFatal = true;
    const auto& registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    const auto instruction = static_cast<std::uintptr_t>(registers[REG_RIP]);
    const auto stackPointer = static_cast<std::uintptr_t>(registers[REG_RSP]);
    RecordFaultSignal(faultOf(signal, *info, instruction, stackPointer));
    HandFailureOn(TExceptionKind::Exception, nullptr, instruction, false, stackPointer,
                  static_cast<std::uintptr_t>(registers[REG_RBP]), context, SourceSignal,
                  static_cast<std::uint32_t>(signal), static_cast<std::uint32_t>(info->si_code),
                  nullptr);
    endWithSystemAction(signal);
}

// A sanitizer that handles a fault signal itself keeps it: its report is the one that counts
// in a sanitized build, and its option (ASAN_OPTIONS=handle_segv=0 ...) hands the signal over.
bool sanitizerHandles(const struct sigaction& current) {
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
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < faultSignals.size(); ++i) {
        SavedSignal& saved = savedSignals[i];
        saved.ours = ::sigaction(faultSignals[i], nullptr, &saved.previous) == 0 &&
                     !sanitizerHandles(saved.previous) &&
                     ::sigaction(faultSignals[i], &action, nullptr) == 0;
    }
}

void removeSignalHooks() {
    for (std::size_t i = 0; i < faultSignals.size(); ++i) {
        SavedSignal& saved = savedSignals[i];
        struct sigaction current {};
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
    return std::make_exception_ptr(QelException("terminate called without an active exception"));
}

[[noreturn]] void onTerminate() {
    if (!reportingFatal) {
        reportingFatal = true;
        const THiddenFrames ownFrames(__builtin_frame_address(0));
        HandFailureOn(TExceptionKind::Exception, terminateObject(), 0, false, 0, 0, nullptr,
                      SourceTerminate, 0, 0, nullptr);
    }
    restoreDefaultAction(SIGABRT);
    std::abort();
}

void writeToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousMessageHandler) {
        previousMessageHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && !reportingFatal) {
        writeToolkitMessage(type, context, text);
        reportingFatal = true;
        const THiddenFrames ownFrames(__builtin_frame_address(0));
        HandFailureOn(TExceptionKind::Exception,
                      std::make_exception_ptr(QelException(text.toStdString())),
                      reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), false, 0, 0,
                      nullptr, SourceRuntimeError, 0, 0, nullptr);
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

void ReportCaughtException(std::uintptr_t address, bool canContinue, std::uint8_t source) {
    HandFailureOn(TExceptionKind::Exception, std::current_exception(), address, canContinue, 0, 0,
                  nullptr, source, 0, 0, nullptr);
}

FaultSignalsBlocked::FaultSignalsBlocked() {
    const sigset_t faults = faultSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &faults, &before_);
}

FaultSignalsBlocked::~FaultSignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void BeginReporterThread() {
    NameThread(CurrentThreadId(), "-");
    const sigset_t faults = faultSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}
