#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The notice-board log. Any thread may write; the GUI thread reads a snapshot when the revision
// it last showed is behind.
class LogLines {
public:
    void add(const std::string& text);
    // Extends the last line; starts one when the log is empty.
    void appendToLast(const std::string& text);
    std::vector<std::string> snapshot() const;
    std::uint64_t revision() const;
    // Called after every change, on the writing thread and under the log's lock, so it must not
    // use the log itself (a queued call to the GUI thread is what it is for); empty stops the
    // calls, and once this returns no earlier call is still running.
    void setOnChange(std::function<void()> onChange);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::uint64_t revision_ = 0;
    std::function<void()> onChange_;
    void changed();
};
