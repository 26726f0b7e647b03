// A process whose fourth thread fails on purpose while three workers wait in workerA ->
// workerB -> workerC and the main thread waits for the failing one. Its fault handler makes the bug
// report with the live stack tracer and writes, to the file named by its first argument, the
// failing context's rip and rsp, rip's offset in the program and the report; then it exits.
#include "crashreport/report/LiveStackTracer.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportServices.h"
#include "crashreport/settings/QESettings.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace {

const char* outPath = nullptr;
std::atomic<int> waiting{0};
std::atomic<bool> mainWaits{false};

__attribute__((noinline)) void workerC() {
    ++waiting;
    for (;;) {
        pause();
    }
}

__attribute__((noinline)) void workerB() {
    workerC();
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void workerA() {
    workerB();
    asm volatile("" ::: "memory");
}

__attribute__((noinline, noclone)) void failInner(volatile int* target) {
    *target = 1;
    asm volatile("" ::: "memory");
}

__attribute__((noinline, noclone)) void failOuter(volatile int* target) {
    failInner(target);
    asm volatile("" ::: "memory");
}

// The live tracer's services; the fault handler takes no arguments of ours.
std::shared_ptr<TReportServices> services = std::make_shared<TReportServices>();

void onFault(int, siginfo_t*, void* context) {
    const TThreadRegisters registers = RegistersFromSignalContext(context);
    const auto rip = static_cast<std::uintptr_t>(registers.InstructionPointer());
    TExceptionRequest request;
    request.className = "SIGSEGV";
    request.message = "access violation";
    request.exceptAddr = rip;
    request.context = registers;
    request.calculateAtOnce = true;
    request.services = services;
    const auto settings = GetAddressSettings(rip);
    const std::string report = TIQEException::Create(*settings, request)->BugReport(true);
    Dl_info program{};
    dladdr(reinterpret_cast<void*>(rip), &program);
    FILE* out = std::fopen(outPath, "w");
    std::fprintf(
        out, "rip %016llx\nrsp %016llx\nrip-offset %llx\n%s\n",
        static_cast<unsigned long long>(rip),
        static_cast<unsigned long long>(registers.StackPointer()),
        static_cast<unsigned long long>(rip - reinterpret_cast<std::uintptr_t>(program.dli_fbase)),
        report.c_str());
    std::fclose(out);
    _exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    outPath = argv[1];
    InstallLiveStackTracer(*services);
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back(workerA);
    }
    while (waiting < 3) {
        usleep(1000);
    }
    std::thread failing([] {
        // Only once the main thread stands on the line of its wait, so that the report and a
        // debugger see it at the same line, however fast the thread starts.
        while (!mainWaits) {
            usleep(1000);
        }
        // An address in the first page, which is never mapped.
        volatile int* volatile nowhere = reinterpret_cast<volatile int*>(16);
        failOuter(nowhere);
    });
    mainWaits = true, failing.join();
    return 1;
}
