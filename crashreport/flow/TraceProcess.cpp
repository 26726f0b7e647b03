#include "crashreport/flow/TraceProcess.h"

#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/flow/FlowServices.h"
#include "crashreport/report/QEException.h"
#include "crashreport/system/ProcessLifeThread.h"
#include "crashreport/toolkit/files/PrivateFile.h"
#include "fdio/FdTransfer.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What a tool's call reaches, set while the listener runs: a debugger calls the trace function
// without arguments of ours.
std::atomic<TFlowServices*> traceServices{nullptr};

std::string presentReport(const TFlowServices* services) {
    TExceptionRequest request;
    request.kind = TExceptionKind::Freeze;
    request.calculateAtOnce = true;
    if (services) {
        request.services = services->report;
    }
    return TIQEException::Create(*GetMainSettings(), request)->BugReport(true);
}

// Copies the report and a zero into the tool's block: at most maxLength bytes in all, and never
// more than the block holds. Written through the descriptor, not a mapping, so that a block the
// tool shrinks meanwhile cannot fault the program; a block others may read gets nothing.
void writeIntoBlock(const std::string& report, std::int32_t maxLength) {
    const int fd = ::shm_open(TraceBlockName().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    if (IsOwnPrivateFile(fd) && ::fstat(fd, &status) == 0 && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        const std::size_t length =
            std::min({report.size(), static_cast<std::size_t>(maxLength) - 1, size - 1});
        std::string text = report.substr(0, length);
        text.push_back('\0');
        WriteAllAt(fd, text.data(), text.size(), 0);
    }
    ::close(fd);
}

// The trace signal's listener: the handler passes the requested length through a pipe to a
// thread of the reporter, which makes the report.
struct TraceListener {
    int readEnd = -1;
    int writeEnd = -1;
    ProcessLifeThread thread;
    struct sigaction previous {};
};
TraceListener listener;

void onTraceSignal(int, siginfo_t* info, void*) {
    const std::int32_t maxLength = info->si_code == SI_QUEUE ? info->si_value.sival_int : 0;
    const int saved = errno;
    [[maybe_unused]] const ssize_t written =
        ::write(listener.writeEnd, &maxLength, sizeof maxLength);
    errno = saved;
}

void answerTraceRequests(int readEnd) {
    BeginReporterThread();
    std::int32_t maxLength = 0;
    while (::read(readEnd, &maxLength, sizeof maxLength) == sizeof maxLength) {
        qelTraceProcess(maxLength);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"), used)) std::int32_t
qelTraceProcess(std::int32_t maxLength) {
    const TThreadId self = CurrentThreadId();
    NameThread(self, "-");
    const TFlowServices* services = traceServices.load();
    const std::string report = presentReport(services);
    if (!report.empty()) {
        if (maxLength >= 1) {
            writeIntoBlock(report, maxLength);
        } else if (const auto copy = services ? services->actions.Get().copyToClipboard : nullptr) {
            copy(report);
        }
    }
    SetThreadInfo(self, {}, {}, {});
    return 0;
}

std::string TraceBlockName() {
    return "/qelTraceProcessMap." + std::to_string(::geteuid());
}

int TraceSignal() {
    return SIGRTMIN + 5;
}

void StartTraceListener(TFlowServices& services) {
    int fds[2];
    if (listener.thread.joinable() || ::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    traceServices = &services;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    listener.readEnd = fds[0];
    listener.writeEnd = fds[1];
    listener.thread = StartReporterThread([&] { return std::thread(answerTraceRequests, fds[0]); });
    struct sigaction action {};
    action.sa_sigaction = onTraceSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(TraceSignal(), &action, &listener.previous);
}

void StopTraceListener() {
    if (!listener.thread.joinable()) {
        return;
    }
    struct sigaction current {};
    ::sigaction(TraceSignal(), nullptr, &current);
    if (current.sa_sigaction == onTraceSignal) {
        ::sigaction(TraceSignal(), &listener.previous, nullptr);
    }
    ::close(listener.writeEnd);
    listener.thread.join();
    ::close(listener.readEnd);
    listener = {};
    traceServices = nullptr;
}
