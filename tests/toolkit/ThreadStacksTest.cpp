#include "crashreport/toolkit/ThreadStacks.h"

#include "crashreport/toolkit/StackTracer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

struct Worker {
    std::atomic<pid_t> tid{0};
    std::thread thread;
};

TEST(ThreadStacks, ThreadThatBlocksTheSignalIsListedUncaptured) {
    std::atomic<bool> stop{false};
    Worker blocking, answering;
    const auto run = [&stop](Worker& w, bool block) {
        w.thread = std::thread([&stop, &w, block] {
            if (block) {
                sigset_t set;
                sigemptyset(&set);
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
            EXPECT_LE(c.stackLow, c.frames[0].stackAddress);
            EXPECT_GT(c.stackHigh, c.stackLow);
            ++seen;
        }
        EXPECT_NE(c.threadId, static_cast<pid_t>(::syscall(SYS_gettid)));
    }
    EXPECT_EQ(seen, 2);
    EXPECT_LT(spent, std::chrono::seconds(5));
}

TEST(ThreadStacks, CancelledTraceEndsWithoutText) {
    auto snapshot = std::make_unique<TAddressSnapshot>();
    auto capture = std::make_unique<TThreadCapture>();
    ASSERT_TRUE(TakeAddressSnapshot(*snapshot));
    CaptureCurrentThread(*snapshot, *capture);
    const std::uint8_t cancel = 1;
    TTraceOptions options;
    options.cancel = &cancel;
    TTraceResult result;
    TraceCapturedThread(*capture, options, result);
    EXPECT_EQ(result.text, "");
    EXPECT_TRUE(result.items.empty());
}

} // namespace
