#include "TestTools.h"
#include "crashreport/IdeJump.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs a program with the given extra environment and returns its exit status.
int runProgram(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
    const pid_t child = fork();
    if (child == 0) {
        for (const std::string& entry : environment) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The file's lines once its last line starts with the given word; empty after the time-out.
std::vector<std::string> linesWhenDone(const std::string& path, const std::string& lastWord) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        if (!lines.empty() && lines.back().rfind(lastWord, 0) == 0) {
            return lines;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

using RestartTest = TempFolderTest;

TEST_F(RestartTest, NewCopyWaitsForTheOldOneAndKeepsArgumentsAndTimeHistory) {
    const std::string out = root_ + "/seen.txt";
    const int status = runProgram({TAMBERLY_CRASHER, "restart", out, "two words", "--x"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);

    const std::vector<std::string> lines = linesWhenDone(out, "within30");
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "old ended");
    EXPECT_EQ(lines[1], std::string("arg ") + TAMBERLY_CRASHER);
    EXPECT_EQ(lines[2], "arg restart");
    EXPECT_EQ(lines[3], "arg " + out);
    EXPECT_EQ(lines[4], "arg two words");
    EXPECT_EQ(lines[5], "arg --x");
    // Newest first, one second apart, as the old copy wrote them.
    const std::uint64_t newest = std::stoull(lines[6].substr(5));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(lines[6 + i].substr(0, 5), "time ");
        EXPECT_EQ(std::stoull(lines[6 + i].substr(5)), newest - i) << i;
    }
    EXPECT_EQ(lines[16], "within30 1");
}

TEST_F(RestartTest, FailedStartStillEndsWithCodeTwo) {
    const std::string copy = root_ + "/crasher";
    std::filesystem::copy_file(TAMBERLY_CRASHER, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    const std::string out = root_ + "/seen.txt";
    const int status = runProgram({copy, "restart", out}, {"CRASHER_REMOVE_PROGRAM=1"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(out));
}

class IdeJumpTest : public TempFolderTest {
protected:
    void SetUp() override {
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
    ASSERT_EQ(path, root_ + "/qelExceptIdeJumpCommand");
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string received;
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

    ASSERT_EQ(received.size(), 8 + text.size());
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(std::uint8_t(received[i])); };
    EXPECT_EQ(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24,
              static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24, text.size());
    EXPECT_EQ(received.substr(8), text);
}

TEST_F(IdeJumpTest, NothingListeningDoesNothing) {
    SendIdeJump("unit.cpp(1)");
    unsetenv("XDG_RUNTIME_DIR");
    SendIdeJump("unit.cpp(1)");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/qelExceptIdeJumpCommand"));
}

} // namespace
