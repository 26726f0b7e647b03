// A process to trace: worker threads wait in subjectA -> subjectB -> subjectC; one of them
// passes through a routine without call-frame information, which ends unwinding early.
// The process parks and traces its workers, writes the traces to the file named by its first
// argument, then stops with SIGTRAP so that a debugger can show the same stacks (unless a
// second argument says "--no-stop"). The listing of subjectA goes to "<file>.listing".
#include "crashreport/toolkit/disasm/FunctionParser.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/stack/StackTracer.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" void subjectHop(void (*function)());

// Saves no frame information and clears the frame pointer before it calls.
asm(R"(
    .text
    .globl subjectHop
    .type subjectHop, @function
subjectHop:
    push %rbx
    push %rbp
    sub $8, %rsp
    xor %ebp, %ebp
    call *%rdi
    add $8, %rsp
    pop %rbp
    pop %rbx
    ret
    .size subjectHop, .-subjectHop
)");

namespace {

std::atomic<int> waiting{0};
int hopCallLine = 0;
int brokenACallLine = 0;

__attribute__((noinline)) void subjectC() {
    ++waiting;
    for (;;) {
        pause();
    }
}

__attribute__((noinline)) void subjectB(bool broken) {
    if (broken) {
        hopCallLine = __LINE__, subjectHop(subjectC);
    } else {
        subjectC();
    }
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void subjectA(bool broken) {
    if (broken) {
        brokenACallLine = __LINE__, subjectB(true);
    } else {
        subjectB(false);
    }
    asm volatile("" ::: "memory");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    std::vector<std::thread> workers;
    for (const bool broken : {false, false, false, true}) {
        workers.emplace_back(subjectA, broken);
    }
    while (waiting < 4) {
        usleep(1000);
    }
    usleep(20000);
    // Nothing may allocate while the workers are stopped; the captures outlive the release.
    const auto captures = ParkThreads({});
    ReleaseParkedThreads();
    FILE* out = std::fopen(argv[1], "w");
    std::fprintf(out, "hop-call %d\nbroken-a-call %d\n", hopCallLine, brokenACallLine);
    for (const TThreadCapture& capture : captures) {
        TTraceResult result;
        TraceCapturedThread(capture, {}, result);
        std::fprintf(out, "thread %d %d %08x\n%s\nend\n", static_cast<int>(capture.threadId),
                     capture.captured ? 1 : 0, result.checksum, result.text.c_str());
    }
    std::fclose(out);
    InstallDebugMapHooks();
    TFunctionInfo info;
    const std::string listing = ParseFunction(reinterpret_cast<std::uintptr_t>(&subjectA), 0, info);
    FILE* listingOut = std::fopen((std::string(argv[1]) + ".listing").c_str(), "w");
    std::fputs(listing.c_str(), listingOut);
    std::fclose(listingOut);
    if (argc < 3) {
        raise(SIGTRAP);
    }
    // The workers never return.
    _exit(0);
}
