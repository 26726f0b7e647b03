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

// What a desktop opener (xdg-open, xdg-email) did with what it was given.
enum class TOpenResult {
    Opened,    // a program took it: the opener ended well, or still runs after the wait
    NoHandler, // the desktop has no program for it (or no opener at all)
    Failed,
};

// The openers return once the program they start has taken the item, which for some programs
// is when their window closes: one still running after this long was started.
inline constexpr std::chrono::seconds DesktopOpenerWait{8};

// Runs an opener and waits for its verdict, at most `wait`.
TOpenResult RunDesktopOpener(std::vector<std::string> arguments,
                             std::chrono::milliseconds wait = DesktopOpenerWait);

// Hands a URL to the desktop's handler (xdg-open) as one argument.
TOpenResult OpenWithDesktop(const std::string& url,
                            std::chrono::milliseconds wait = DesktopOpenerWait);
