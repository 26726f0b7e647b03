// Programs that really fail, each in a child process: the whole road from the fault to the
// process's end.
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so the child runs with this process's environment.
extern char** environ;

namespace {

// exited and exitCode describe a normal exit, and signal holds the signal that ended the child. A
// spawn that fails leaves all of them at their defaults.
struct ChildEnd {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::chrono::milliseconds took{0};
    std::string out; // what its box wrote
};

// Creates an empty temporary file, starts the subject with the mode and the file's path, and polls
// every 5 ms until the child ends. After 30 s it sends SIGKILL on each poll until waitpid reaps
// the child.
ChildEnd runSubject(const std::string& mode) {
    char pattern[] = "/tmp/handlingsubjectXXXXXX";
    const int fd = ::mkstemp(pattern);
    ::close(fd);
    const std::string outPath = pattern;
    std::vector<std::string> args{TAMBERLY_HANDLING_SUBJECT, mode, outPath};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ChildEnd end;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return end;
    }
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Time from just before the spawn to the reaping of the child, at a granularity of about 5 ms.
    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    end.exited = WIFEXITED(status);
    end.exitCode = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Reads whatever the child wrote into the file, which may be nothing, then deletes the file.
    std::ifstream in(outPath);
    end.out.assign(std::istreambuf_iterator<char>(in), {});
    ::unlink(outPath.c_str());
    return end;
}

// The search restarts one character past each hit, so matches may overlap: "aa" occurs twice in
// "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The title and lines of the report's first section (after the header's blank line).
std::pair<std::string, std::string> firstSection(const std::string& report) {
    std::istringstream lines(report);
    std::string line, title, body;
    bool inHeader = true;
    while (std::getline(lines, line)) {
        // Drops a trailing carriage return so lines written with CRLF compare the same.
        line = line.substr(0, line.find('\r'));
        if (inHeader) {
            // The header ends at its first blank line.
            inHeader = !line.empty();
        } else if (title.empty()) {
            title = line;
        } else if (!line.empty() && line.back() == ':') {
            break;
        } else {
            body += line + "\n";
        }
    }
    return {title, body};
}

// Faults on a worker thread and on the main thread must each give one report. The first section
// must be titled after the failing thread and must name failHere.
TEST(HandlingCrash, FaultIsReportedOnceWithTheFailingStackFirstAndClosesTheProgram) {
    const struct {
        const char* mode;
        const char* firstTitle; // prefix
    } cases[] = {{"worker", "thread $"}, {"main", "main thread"}};
    for (const auto& c : cases) {
        const ChildEnd end = runSubject(c.mode);
        EXPECT_TRUE(end.exited) << c.mode << " signal " << end.signal;
        EXPECT_EQ(end.exitCode, 1) << c.mode;
        EXPECT_EQ(countOf(end.out, "shown QelException\n"), 1u) << end.out;
        EXPECT_NE(end.out.find("Access violation at address"), std::string::npos) << end.out;
        const auto [title, body] = firstSection(end.out);
        // rfind at position 0 returns 0 only when the title starts with the expected prefix.
        EXPECT_EQ(title.rfind(c.firstTitle, 0), 0u) << title;
        EXPECT_NE(body.find("failHere"), std::string::npos) << c.mode << "\n" << end.out;
    }
}

// When the handling hangs, the child must die of SIGSEGV after at least one second and under ten,
// having written nothing.
TEST(HandlingCrash, FailingThreadGivesUpOnAHungHandlingAndDiesOfItsSignal) {
    const ChildEnd end = runSubject("hang");
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_GE(end.took, std::chrono::milliseconds(1000));
    EXPECT_LT(end.took, std::chrono::milliseconds(10000));
    EXPECT_EQ(end.out, "");
}

TEST(HandlingCrash, AbortThatCannotContinueEndsWithoutAReport) {
    const ChildEnd end = runSubject("abort");
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.out, "");
}

} // namespace
