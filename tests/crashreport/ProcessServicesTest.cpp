/*
 * Runs the crash-report services against real processes. It covers the restart hand-over between
 * an old and a new copy, process traces written into a shared memory block or onto the clipboard,
 * and the socket message that asks an IDE to jump to a source line. Tests start the helper
 * crasher, then wait on files it writes or on the block's bytes before checking. All trace steps
 * use the one block name, so they run one after another inside a single test.
 */
#include "CrasherRun.h"
#include "TestTools.h"
#include "XvfbServer.h"
#include "crashreport/box/IdeJump.h"
#include "crashreport/flow/ProgramRestart.h"
#include "crashreport/flow/TraceProcess.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/files/ByteOrder.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

namespace {

// A process counts as ended once its /proc entry is gone, which happens only after it has been
// reaped.
bool processEnded(pid_t pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

void waitUntilEnded(pid_t pid) {
    // Gives up after 1500 polls of 20 ms, about 30 seconds, without failing the test.
    for (int i = 0; i < 1500 && !processEnded(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

using RestartTest = TempFolderTest;

// The old copy records nine recent failures and restarts; the new one, started with the same
// arguments, fails once in a slot: the tenth failure within 30 seconds closes it (AutoClose 30),
// where a fresh history would have let it go on.
TEST_F(RestartTest, NewCopyWaitsForTheOldOneAndCountsOnItsTimeHistory) {
    const std::string report = root_ + "/report.txt";
    // Exit code 2 is expected here and also when the restart fails (next test).
    const int status = waitForStatus(startCrasher({"restart", report, "two words", "--x"}));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);

    std::vector<std::string> lines = linesOnceShowing(report + ".seen", "time 0");
    ASSERT_EQ(lines.size(), 17u);
    waitUntilEnded(std::stoi(lines[0].substr(4)));
    EXPECT_EQ(lines[1], "old ended");
    EXPECT_EQ(lines[2], std::string("arg ") + TAMBERLY_CRASHER);
    EXPECT_EQ(lines[3], "arg restart");
    EXPECT_EQ(lines[4], "arg " + report);
    EXPECT_EQ(lines[5], "arg two words");
    EXPECT_EQ(lines[6], "arg --x");
    const std::uint64_t newest = std::stoull(lines[7].substr(5));
    // The nine recorded times are consecutive, each one less than the one before.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(std::stoull(lines[7 + i].substr(5)), newest - i) << i;
    }
    EXPECT_EQ(lines[16], "time 0");
    // The file still having 17 lines shows that the new copy closed after the slot failure.
    EXPECT_EQ(fileLines(report + ".seen").size(), 17u) << "the new copy went on";
    EXPECT_EQ(countOf(RunCommand("cat '" + report + "'"), "thrown out of a slot"), 1);
}

TEST_F(RestartTest, FailedStartStillEndsWithCodeTwo) {
    const std::string copy = root_ + "/crasher";
    std::filesystem::copy_file(TAMBERLY_CRASHER, copy);
    const std::string report = root_ + "/report.txt";
    const int status =
        waitForStatus(startCrasher({"restart", report}, {"CRASHER_REMOVE_PROGRAM=1"}, copy));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The pause gives a new copy, had one started, time to write its .seen file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(report + ".seen"));
}

bool isProcessDescriptor(int descriptor) {
    // A pidfd's /proc link reads "anon_inode:[pidfd]". On a closed descriptor the call fails and
    // returns an empty path, so the check is false.
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error) ==
           "anon_inode:[pidfd]";
}

// The hand-over as a new copy finds it when its old process has long been reaped: the old
// process's descriptor is closed in every case, and only that one.
TEST_F(RestartTest, TakeOverClosesTheOldProcessDescriptorAlsoWhenThatProcessIsGone) {
    // The cases are a full 88-byte block, a short block whose content is ignored so the time stays
    // 0, and an old descriptor that is a pipe rather than a pidfd.
    const struct {
        const char* name;
        std::size_t blockSize;
        bool processDescriptor;
        std::uint64_t takenTime;
    } cases[] = {
        {"old process reaped", 88, true, 77},
        {"block of another size", 40, true, 0},
        {"no process descriptor", 88, false, 77},
    };
    for (const auto& c : cases) {
        TExceptionTimeTable times;
        // The child exits at once. Its pidfd is opened before waitForStatus reaps it, so the
        // descriptor refers to a process that is already gone.
        const pid_t old = fork();
        if (old == 0) {
            _exit(0);
        }
        int pipeEnds[2] = {-1, -1};
        ASSERT_EQ(pipe(pipeEnds), 0);
        const int processDescriptor = int(syscall(SYS_pidfd_open, old, 0));
        ASSERT_GE(processDescriptor, 0);
        waitForStatus(old);
        const int oldDescriptor = c.processDescriptor ? processDescriptor : pipeEnds[0];
        const int block = memfd_create("block", 0);
        // The block carries the old pid at byte 0 and the block's own descriptor at byte 4, both
        // little-endian, and 77 as the first time at byte 8.
        unsigned char data[88] = {};
        storeLittle32(data, std::uint32_t(old));
        storeLittle32(data + 4, std::uint32_t(block));
        data[8] = 77;
        ASSERT_EQ(write(block, data, c.blockSize), ssize_t(c.blockSize));
        // The variable hands over "block,oldDescriptor". Overwriting it each round keeps the cases
        // apart.
        setenv(RestartVariable,
               (std::to_string(block) + "," + std::to_string(oldDescriptor)).c_str(), 1);

        TakeOverFromRestart(times);
        EXPECT_FALSE(isProcessDescriptor(oldDescriptor)) << c.name;
        // The block lost its close-on-exec flag too: once read, it must not reach any child.
        EXPECT_EQ(fcntl(block, F_GETFD) < 0, c.blockSize == sizeof data) << c.name;
        // The pipe stays open in every case, also when it was passed as the old descriptor, so
        // only a pidfd gets closed.
        EXPECT_GE(fcntl(pipeEnds[0], F_GETFD), 0) << c.name;
        EXPECT_EQ(times.Get()[0], c.takenTime) << c.name;
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // Those the hand-over did not take.
        close(c.processDescriptor ? -1 : processDescriptor);
        close(c.blockSize == sizeof data ? -1 : block);
    }
}

// The tool's block, filled with 0xFF so that every byte the trace writes shows.
class TraceBlock {
public:
    explicit TraceBlock(std::size_t size) : size_(size) {
        // Removes any block left from an earlier run, so that the exclusive create succeeds.
        shm_unlink(TraceBlockName().c_str());
        // Mode 0600: the trace writes only into a block that no one else may read (see the
        // readable case below).
        fd_ = shm_open(TraceBlockName().c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(ftruncate(fd_, static_cast<off_t>(size)), 0);
        memory_ = static_cast<unsigned char*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
        // Every byte starts as 0xFF, so Untouched and Text can tell written bytes from unwritten
        // ones.
        std::memset(memory_, 0xFF, size);
    }
    ~TraceBlock() {
        munmap(memory_, size_);
        close(fd_);
        shm_unlink(TraceBlockName().c_str());
    }
    int fd() const { return fd_; }
    bool Untouched() const {
        return std::all_of(memory_, memory_ + size_, [](unsigned char b) { return b == 0xFF; });
    }
    bool WaitForReport() const {
        // The first byte changes once the report is written; polls for up to 30 seconds.
        for (int i = 0; i < 1500 && memory_[0] == 0xFF; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return memory_[0] != 0xFF;
    }
    // The text up to the zero; the bytes after the zero must still be 0xFF.
    std::string Text() const {
        const auto* zero = static_cast<const unsigned char*>(std::memchr(memory_, 0, size_));
        // No zero byte means the text was never terminated. That fails the test, and the method
        // returns an empty string.
        EXPECT_NE(zero, nullptr);
        if (!zero) {
            return {};
        }
        const unsigned char* end = memory_ + size_;
        EXPECT_TRUE(std::all_of(zero + 1, end, [](unsigned char b) { return b == 0xFF; }));
        return {reinterpret_cast<const char*>(memory_), static_cast<std::size_t>(zero - memory_)};
    }

private:
    std::size_t size_;
    int fd_ = -1;
    unsigned char* memory_ = nullptr;
};

void askForTrace(pid_t pid, int maxLength) {
    sigval value{};
    // The queued value is the largest length the trace may write, terminator included: asking for
    // 100 yields 99 characters.
    value.sival_int = maxLength;
    ASSERT_EQ(sigqueue(pid, TraceSignal(), value), 0);
}

class TraceTest : public TempFolderTest {
protected:
    // The crasher waiting in its event loop, with the environment given.
    pid_t startIdle(const std::vector<std::string>& environment = {}) {
        const std::string report = root_ + "/report.txt";
        const pid_t pid = startCrasher({"idle", report}, environment);
        // Returns the pid only after the crasher has written "ready" to its .seen file.
        EXPECT_FALSE(linesOnceShowing(report + ".seen", "ready").empty());
        return pid;
    }
    void stop(pid_t pid) {
        // SIGTERM, then reap, so no crasher outlives the test.
        kill(pid, SIGTERM);
        waitForStatus(pid);
    }
};

// One test, as every trace of the user shares the one block name.
TEST_F(TraceTest, FromOutsideIntoTheBlockOrOntoTheClipboard) {
    // The clipboard step needs an X server, so Xvfb runs and the crasher is started with xcb.
    const XvfbServer display;
    if (!display.running()) {
        GTEST_SKIP() << "no Xvfb";
    }
    const pid_t pid = startIdle({"QT_QPA_PLATFORM=xcb"});
    {
        const TraceBlock block(4096);
        askForTrace(pid, 100);
        ASSERT_TRUE(block.WaitForReport());
        const std::string text = block.Text();
        EXPECT_EQ(text.size(), 99u);
        EXPECT_EQ(text.rfind("date/time", 0), 0u) << text;
    }
    {
        const TraceBlock small(50);
        // The 50-byte block limits the text to 49 characters, even though 100000 are allowed.
        askForTrace(pid, 100000);
        ASSERT_TRUE(small.WaitForReport());
        EXPECT_EQ(small.Text().size(), 49u);
    }
    {
        const TraceBlock untouched(4096);
        // A plain kill carries no queued length. The test expects the trace on the clipboard and
        // the block left as it was.
        ASSERT_EQ(kill(pid, TraceSignal()), 0);
        std::string clipboard;
        // Polls up to 300 times, 50 ms apart, with each xclip call capped at 5 seconds.
        for (int i = 0; i < 300 && clipboard.find("date/time") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            clipboard = RunCommand("timeout 5 xclip -o -selection clipboard 2>/dev/null");
        }
        EXPECT_EQ(clipboard.rfind("date/time", 0), 0u) << clipboard;
        EXPECT_NE(clipboard.find("main thread"), std::string::npos);
        EXPECT_TRUE(untouched.Untouched());
    }
    stop(pid);

    // In this process: only a block of the same user is written.
    {
        const TraceBlock own(4096);
        // In-process calls return 0 also when they write nothing, so the block's bytes, not the
        // result, show what happened.
        EXPECT_EQ(qelTraceProcess(100), 0);
        EXPECT_EQ(own.Text().size(), 99u);
    }
    {
        const TraceBlock readable(4096);
        // Group and others may now read the block, and the trace must leave it untouched.
        ASSERT_EQ(fchmod(readable.fd(), 0644), 0);
        EXPECT_EQ(qelTraceProcess(100), 0);
        EXPECT_TRUE(readable.Untouched());
    }
    {
        // The tool shrinks and grows its block while the reports are written into it.
        const TraceBlock changing(1 << 20);
        std::atomic<bool> done{false};
        // Switches the block between 4 KiB and 1 MiB without pause while 20 traces of up to 1 MiB
        // run; each must still return 0.
        std::thread resizer([&] {
            for (bool small = true; !done; small = !small) {
                ASSERT_EQ(ftruncate(changing.fd(), small ? 4096 : 1 << 20), 0);
            }
        });
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(qelTraceProcess(1 << 20), 0);
        }
        done = true;
        resizer.join();
    }
    // Changing the owner needs root. A block owned by another user must stay untouched.
    if (geteuid() == 0) {
        const TraceBlock foreign(4096);
        ASSERT_EQ(fchown(foreign.fd(), 65534, 65534), 0);
        EXPECT_EQ(qelTraceProcess(100), 0);
        EXPECT_TRUE(foreign.Untouched());
    }
}

class IdeJumpTest : public TempFolderTest {
protected:
    void SetUp() override {
        // Points XDG_RUNTIME_DIR at the temporary root so the socket path lands there; TearDown
        // puts back the old value.
        TempFolderTest::SetUp();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime_ = old ? old : "";
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        TempFolderTest::TearDown();
    }
    std::string oldRuntime_;
};

TEST_F(IdeJumpTest, ListeningToolReceivesProcessIdAndText) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = IdeJumpSocketPath();
    // The socket lies in the runtime folder under a fixed name.
    ASSERT_EQ(path, root_ + "/qelExceptIdeJumpCommand");
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string received;
    // Reads until end of stream, so join returns only after SendIdeJump has closed its connection.
    std::thread tool([&] {
        const int peer = accept(listener, nullptr, nullptr);
        char buffer[256];
        for (ssize_t n; (n = read(peer, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        close(peer);
    });
    const std::string text = "MainWindow.cpp(120): TForm1.open";
    SendIdeJump(text);
    tool.join();
    close(listener);

    // The message is the process id and the text length, each four bytes little-endian, followed
    // by the text with no terminator.
    ASSERT_EQ(received.size(), 8 + text.size());
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(std::uint8_t(received[i])); };
    EXPECT_EQ(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24,
              static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24, text.size());
    EXPECT_EQ(received.substr(8), text);
}

TEST_F(IdeJumpTest, NothingListeningDoesNothing) {
    // With no listener, and then with no runtime folder at all, the send just returns and creates
    // no socket file.
    SendIdeJump("unit.cpp(1)");
    unsetenv("XDG_RUNTIME_DIR");
    SendIdeJump("unit.cpp(1)");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/qelExceptIdeJumpCommand"));
}

} // namespace
