#pragma once

#include <thread>
#include <utility>

// A thread the reporter keeps for the life of the process. Its owner stops and joins it at
// shut-down; when the process ends through exit() without that (the windowing library does so
// when the display goes away), the thread ends with the process instead of std::thread's
// destructor calling std::terminate, which the reporter would take for a failure.
class ProcessLifeThread : public std::thread {
public:
    ProcessLifeThread() = default;
    ProcessLifeThread(ProcessLifeThread&&) noexcept = default;
    ProcessLifeThread& operator=(ProcessLifeThread&&) noexcept = default;
    ProcessLifeThread& operator=(std::thread&& started) noexcept {
        std::thread::operator=(std::move(started));
        return *this;
    }
    ~ProcessLifeThread() {
        if (joinable()) {
            detach();
        }
    }
};
