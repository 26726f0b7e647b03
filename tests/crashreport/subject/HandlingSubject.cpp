// A process that fails on purpose and goes through the whole exception handling with a box
// that only writes the report. Its first argument says how it fails, its second names the
// file the box writes:
//   worker   a fault in a worker thread while `count` (third argument, 3 by default) others wait,
//            after the milliseconds of the fourth argument (0 by default)
//   main     a fault in the main thread
//   hang     a worker's fault whose handling hangs in a handler; the failing thread gives up
//   abort    the main thread reports an EAbort that cannot continue
//   idle     `count` threads and the main thread wait for ever (for a debugger to trace)
// After the report the box writes how long it took from the fault: "took <microseconds> us".
// The fault hook here is the smallest one that passes a signal on to the handling.
#include "crashreport/flow/ExceptionHandlers.h"
#include "crashreport/flow/FlowServices.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/report/LiveStackTracer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Named as the handling looks for it, outside any namespace.
class EAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace {

const char* outPath = nullptr;
std::atomic<int> waiting{0};
std::atomic<std::int64_t> faultMicros{0};

std::int64_t nowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

void onFault(int signal, siginfo_t* info, void* context) {
    faultMicros = nowMicros();
    const auto address = RegistersFromSignalContext(context).InstructionPointer();
    HandleException(TExceptionKind::Exception, nullptr, address, false, 0, 0, context, SourceSignal,
                    static_cast<std::uint32_t>(signal), static_cast<std::uint32_t>(info->si_code),
                    nullptr);
    // Given up: the fault comes again and ends the process as the system would.
    ::signal(signal, SIG_DFL);
}

void installFaultHook() {
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
}

void writeReport(TIQEException& exception) {
    const std::string report = exception.BugReport(true);
    FILE* out = std::fopen(outPath, "a");
    std::fprintf(out, "shown %s\n%s\ntook %lld us\n", exception.ClassName().c_str(), report.c_str(),
                 static_cast<long long>(nowMicros() - faultMicros));
    std::fclose(out);
}

__attribute__((noinline)) void waitForever() {
    ++waiting;
    for (;;) {
        pause();
    }
}

__attribute__((noinline, noclone)) void failHere() {
    // An address in the first page, which is never mapped.
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(16);
    *nowhere = 1;
    asm volatile("" ::: "memory");
}

void startWaiting(int count) {
    for (int i = 0; i < count; ++i) {
        std::thread(waitForever).detach();
    }
    while (waiting < count) {
        usleep(1000);
    }
}

void failInWorker(int others, int settleMs = 0) {
    startWaiting(others);
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    std::thread(failHere).join();
}

void hangInHandler(std::uint8_t, TIQEException&, bool&) {
    for (;;) {
        pause();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    const std::string mode = argv[1];
    outPath = argv[2];
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Never freed: the handling thread and failing threads use them to the end.
    auto& services = *new TFlowServices;
    TFlowEnds ends;
    ends.endProcess = [](int exitCode) { _exit(exitCode); };
    services.ends.Set(ends);
    InstallLiveStackTracer(*services.report);
    StartHandleExceptionThread(services);
    services.report->showException.Set(writeReport);
    installFaultHook();
    const int count = argc > 3 ? std::atoi(argv[3]) : 3;
    if (mode == "worker") {
        failInWorker(count, argc > 4 ? std::atoi(argv[4]) : 0);
    } else if (mode == "main") {
        failHere();
    } else if (mode == "hang") {
        services.SetGiveUpBound(std::chrono::milliseconds(1000));
        RegisterExceptionHandler(THandlerListKind::Exception, {hangInHandler},
                                 THandlerMode::HandlingThread, 1);
        failInWorker(1);
    } else if (mode == "idle") {
        startWaiting(count);
        FILE* out = std::fopen(outPath, "w");
        std::fprintf(out, "ready\n");
        std::fclose(out);
        waitForever();
    } else if (mode == "abort") {
        try {
            throw EAbort("stop quietly");
        } catch (...) {
            HandleException(TExceptionKind::Exception, std::current_exception(), 0, false, 0, 0,
                            nullptr, SourceShowException, 0, 0, nullptr);
        }
    }
    return 3; // the handling should have ended the process
}
