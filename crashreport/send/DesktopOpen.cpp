/*
 * Starts outside programs without a shell and judges how a desktop opener fared. StartProgram
 * spawns the program through PATH. WaitForProgram polls the child without blocking until a
 * deadline. RunDesktopOpener maps the exit status, or a child still running, to a TOpenResult. A
 * child still running at the deadline is waited for by a detached thread, so it does not linger
 * unreaped.
 */
#include "crashreport/send/DesktopOpen.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// The program may outlive the caller's interest in it; its exit is collected aside.
void collectAside(pid_t child) {
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

} // namespace

pid_t StartProgram(std::vector<std::string> arguments) {
    if (arguments.empty()) {
        return 0;
    }
    std::vector<char*> argv;
    // The vector is taken by value so data() gives writable char pointers that stay valid while
    // posix_spawnp runs; the list ends in the null pointer it requires.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return 0;
    }
    return child;
}

std::optional<int> WaitForProgram(pid_t child, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs; an EINTR falls through to the
        // deadline check and the pause, then polls again.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            collectAside(child);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TOpenResult RunDesktopOpener(std::vector<std::string> arguments, std::chrono::milliseconds wait) {
    // The openers' own exit code for "no method available".
    constexpr int noMethod = 3;
    const pid_t child = StartProgram(std::move(arguments));
    if (child == 0) {
        return TOpenResult::NoHandler;
    }
    const std::optional<int> status = WaitForProgram(child, wait);
    // No status means the opener still ran at the deadline, which counts as having started a
    // program.
    if (!status || *status == 0) {
        return TOpenResult::Opened;
    }
    return *status == noMethod ? TOpenResult::NoHandler : TOpenResult::Failed;
}

TOpenResult OpenWithDesktop(const std::string& url, std::chrono::milliseconds wait) {
    return RunDesktopOpener({"xdg-open", url}, wait);
}
