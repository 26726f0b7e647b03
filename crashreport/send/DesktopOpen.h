#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts the program (looked up in PATH) with the arguments, never through a shell; 0 when it
// could not be started.
pid_t StartProgram(std::vector<std::string> arguments);

// Waits up to `wait` for a started program: its exit status (-1 when it did not exit
// normally), or nothing while it still runs; its end is then collected aside.
std::optional<int> WaitForProgram(pid_t child, std::chrono::milliseconds wait);

// Hands a URL to the desktop's handler (xdg-open) as one argument; true when the handler was
// started.
bool OpenWithDesktop(const std::string& url);
