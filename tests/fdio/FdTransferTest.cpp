#include "fdio/FdTransfer.h"

#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Step {
    ssize_t result;
    int error;
};

// A transfer that answers each call from a script and records where it was asked to go on.
struct ScriptedTransfer {
    std::vector<Step> script;
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    ssize_t operator()(std::size_t done, std::size_t left) {
        calls.emplace_back(done, left);
        const Step step = script.at(calls.size() - 1);
        errno = step.error;
        return step.result;
    }
};

TEST(FdTransfer, GoesOnAfterShortTransfersAndInterruptions) {
    using Calls = std::vector<std::pair<std::size_t, std::size_t>>;
    const struct {
        const char* name;
        std::vector<Step> script;
        bool whole;
        Calls calls;
        int errorAfter;
    } cases[] = {
        {"at once", {{10, 0}}, true, {{0, 10}}, 0},
        {"short pieces", {{3, 0}, {4, 0}, {3, 0}}, true, {{0, 10}, {3, 7}, {7, 3}}, 0},
        {"interrupted",
         {{-1, EINTR}, {6, 0}, {-1, EINTR}, {4, 0}},
         true,
         {{0, 10}, {0, 10}, {6, 4}, {6, 4}},
         0},
        {"end of input", {{4, 0}, {0, 0}}, false, {{0, 10}, {4, 6}}, 0},
        {"failure", {{4, 0}, {-1, EPIPE}}, false, {{0, 10}, {4, 6}}, EPIPE},
    };
    for (const auto& c : cases) {
        ScriptedTransfer transfer{c.script, {}};
        errno = 0;
        EXPECT_EQ(TransferAll(10, transfer), c.whole) << c.name;
        EXPECT_EQ(transfer.calls, c.calls) << c.name;
        EXPECT_EQ(errno, c.errorAfter) << c.name;
    }
}

extern "C" void ignoreSignal(int) {}

// A writer blocked on a full pipe is interrupted again and again by a signal that does not
// restart system calls: every byte still arrives once, in order.
TEST(FdTransfer, WholeWriteThroughSignals) {
    struct sigaction quiet {};
    quiet.sa_handler = ignoreSignal;
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &old), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::vector<std::uint8_t> sent(8 << 20);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    bool written = false;
    std::thread writer([&] { written = WriteAll(pipeEnds[1], sent.data(), sent.size()); });
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> chunk(16384);
    while (received.size() < sent.size()) {
        // Only while the writer cannot be done yet: the pipe holds far less than this.
        if (sent.size() - received.size() > (1 << 20)) {
            pthread_kill(writer.native_handle(), SIGUSR1);
        }
        const ssize_t n = read(pipeEnds[0], chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ASSERT_GT(n, 0);
        received.insert(received.end(), chunk.begin(), chunk.begin() + n);
    }
    writer.join();
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(written);
    EXPECT_TRUE(received == sent);
}

TEST(FdTransfer, SendToAGonePeerFailsWithoutEndingTheProgram) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    close(ends[1]);
    const char bytes[] = "frame";
    EXPECT_FALSE(SendAll(ends[0], bytes, sizeof bytes));
    EXPECT_EQ(errno, EPIPE);
    close(ends[0]);
}

} // namespace
