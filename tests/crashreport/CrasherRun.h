#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The crasher program in a child process. Its fault hooks own the fault signals: the
// sanitizers' signal handling is off in the child, and so are their alternate signal stacks,
// so that every thread runs on the stacks the reporter gave it.
inline pid_t startCrasher(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {},
                          const std::string& program = TAMBERLY_CRASHER) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("ASAN_OPTIONS",
               "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
               "use_sigaltstack=0:detect_leaks=0",
               1);
        for (const std::string& entry : environment) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The crasher's status once it ended; a crasher still running after the bound is killed
// and reported as such.
inline int statusWithin(pid_t child, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 50; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return status;
        }
        usleep(20000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "still running after " << seconds << " s";
    return status;
}

inline int waitForStatus(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

inline std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The file's lines once one of them is `line`; empty after the time-out.
inline std::vector<std::string> linesOnceShowing(const std::string& path, const std::string& line,
                                                 int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> lines = fileLines(path);
        for (const std::string& each : lines) {
            if (each == line) {
                return lines;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

inline int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}
