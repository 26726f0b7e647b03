/*
 * Tests stack capture and tracing. ParkThreads stops the process's other threads with a signal and
 * captures each one, and threads that block the signal are still listed, marked as uncaptured. A
 * fault handler captures from its signal context inside a forked child, traces the capture and
 * sends the text back through a pipe so the parent can check the frames and their order. Another
 * test checks that TraceCapturedThread's progress callback moves forward and that its cancel flag
 * leaves nothing. A separate check looks at which library resolves the runtime's unwinding entry
 * point.
 */
#include "crashreport/toolkit/stack/ThreadStacks.h"

#include "crashreport/toolkit/stack/StackTracer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// tid is written by the thread itself via gettid, so the main thread spins until it is non-zero
// before parking.
struct Worker {
    std::atomic<pid_t> tid{0};
    std::thread thread;
};

// The unwinder library defines the runtime's unwinding entry points too: throws must keep the
// runtime's own, which is many times faster. A sanitizer's runtime may stand in front of it.
TEST(ThreadStacks, ThrowsKeepTheRuntimesOwnUnwinder) {
    Dl_info info{};
    // dlsym with RTLD_DEFAULT returns the first definition in global lookup order, and dladdr
    // names the library holding it.
    ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "_Unwind_RaiseException"), &info), 0);
    const std::string library = info.dli_fname;
    EXPECT_TRUE(library.find("libgcc_s") != std::string::npos ||
                library.find("libasan") != std::string::npos)
        << library;
}

TEST(ThreadStacks, ThreadThatBlocksTheSignalIsListedUncaptured) {
    std::atomic<bool> stop{false};
    Worker blocking, answering;
    const auto run = [&stop](Worker& w, bool block) {
        w.thread = std::thread([&stop, &w, block] {
            if (block) {
                sigset_t set;
                sigemptyset(&set);
                // With the park signal blocked it stays pending, so this thread can never answer
                // the park request.
                sigaddset(&set, ThreadParkSignal());
                pthread_sigmask(SIG_BLOCK, &set, nullptr);
            }
            w.tid = static_cast<pid_t>(::syscall(SYS_gettid));
            while (!stop) {
                usleep(1000);
            }
        });
    };
    run(blocking, true);
    run(answering, false);
    while (!blocking.tid || !answering.tid) {
        usleep(1000);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto captures = ParkThreads({}, 100);
    // Released at once, before joining, because parked workers would otherwise never see stop.
    ReleaseParkedThreads();
    const auto spent = std::chrono::steady_clock::now() - start;
    stop = true;
    blocking.thread.join();
    answering.thread.join();

    int seen = 0;
    for (const TThreadCapture& c : captures) {
        if (c.threadId == blocking.tid) {
            EXPECT_FALSE(c.captured);
            ++seen;
        } else if (c.threadId == answering.tid) {
            EXPECT_TRUE(c.captured);
            EXPECT_GT(c.frameCount, 2u);
            // The innermost frame's stack address must lie inside the captured stack bounds.
            EXPECT_LE(c.stackLow, c.frames[0].stackAddress);
            EXPECT_GT(c.stackHigh, c.stackLow);
            ++seen;
        }
        // The calling thread does the parking and is never listed among the captures.
        EXPECT_NE(c.threadId, static_cast<pid_t>(::syscall(SYS_gettid)));
    }
    EXPECT_EQ(seen, 2);
    EXPECT_LT(spent, std::chrono::seconds(5));
}

// Globals because the signal handler receives no user arguments. They are set up in the child
// before the fault.
TAddressSnapshot faultSnapshot;
TThreadCapture faultCapture;
int faultPipe = -1;

void onFault(int, siginfo_t*, void* context) {
    // The ucontext holds the registers at the faulting instruction, so the trace starts at the
    // store rather than inside this handler.
    CaptureFromContext(*static_cast<const ucontext_t*>(context), faultSnapshot, faultCapture);
    // The test's child ends here; the naming may allocate, the fault was no allocator's.
    TTraceResult result;
    TraceCapturedThread(faultCapture, {}, result);
    const ssize_t written = ::write(faultPipe, result.text.data(), result.text.size());
    // _exit skips atexit handlers and test teardown in the child. The exit status is 0 only if
    // some text reached the pipe.
    _exit(written > 0 ? 0 : 1);
}

constexpr int kFaultLine = __LINE__ + 3;
__attribute__((noinline)) void faultingStore(std::uintptr_t address) {
    // The memory-clobbering empty asm keeps the compiler from moving or dropping the store.
    // noinline keeps faultingStore as a named frame of its own.
    asm volatile("" ::: "memory");
    *reinterpret_cast<volatile int*>(address) = 1;
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void callsTheFault() {
    // The asm after the call keeps this from becoming a tail call, so callsTheFault stays on the
    // stack as the caller.
    faultingStore(16);
    asm volatile("" ::: "memory");
}

TEST(ThreadStacks, FaultingThreadIsTracedFromItsSignalContext) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        faultPipe = fds[1];
        TakeAddressSnapshot(faultSnapshot);
        // The handler runs on this alternate stack because SA_ONSTACK is set, separate from the
        // stack of the faulting thread.
        static char altStack[64 * 1024];
        stack_t alt{};
        alt.ss_sp = altStack;
        alt.ss_size = sizeof altStack;
        sigaltstack(&alt, nullptr);
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(SIGSEGV, &action, nullptr);
        callsTheFault();
        _exit(2);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // Reads until end of file, which comes when the child exits. The parent closed its own write
    // end first, otherwise end of file would never arrive.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The faulting instruction first, then its callers.
    const std::string firstLine = text.substr(0, text.find('\r'));
    std::istringstream first(firstLine);
    const std::vector<std::string> words{std::istream_iterator<std::string>(first), {}};
    // Only the third and fourth words are checked by value: the file name and the line of the
    // store.
    ASSERT_EQ(words.size(), 6u) << text;
    EXPECT_EQ(words[2], "ThreadStacksTest.cpp");
    EXPECT_EQ(words[3], std::to_string(kFaultLine));
    EXPECT_TRUE(firstLine.ends_with(" (anonymous namespace)::faultingStore")) << firstLine;
    const std::size_t caller = text.find("(anonymous namespace)::callsTheFault");
    EXPECT_NE(caller, std::string::npos) << text;
    // The caller's name must appear before the test function's, showing that frames run from
    // callee outward.
    EXPECT_LT(caller, text.find("FaultingThreadIsTracedFromItsSignalContext")) << text;
}

TEST(ThreadStacks, ProgressMovesForwardAndCancelEndsWithoutText) {
    auto snapshot = std::make_unique<TAddressSnapshot>();
    auto capture = std::make_unique<TThreadCapture>();
    ASSERT_TRUE(TakeAddressSnapshot(*snapshot));
    CaptureCurrentThread(*snapshot, *capture);
    std::vector<int> steps;
    TTraceOptions watched;
    watched.progress = [&steps](int perMille) { steps.push_back(perMille); };
    TTraceResult traced;
    TraceCapturedThread(*capture, watched, traced);
    // Progress is reported in thousandths, must never go backwards, and ends at 1000.
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 1000);

    const std::uint8_t cancel = 1;
    TTraceOptions options;
    // A non-zero cancel byte set before tracing starts yields empty text and no items.
    options.cancel = &cancel;
    TTraceResult result;
    TraceCapturedThread(*capture, options, result);
    EXPECT_EQ(result.text, "");
    EXPECT_TRUE(result.items.empty());
}

} // namespace
