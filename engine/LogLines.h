#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The notice-board log. Any thread may write; the GUI thread reads a snapshot when told of a
// change.
class LogLines {
public:
    // The new line's index, for `appendTo`.
    std::size_t add(const std::string& text);
    // Extends the line at `index`, even after other lines followed it.
    void appendTo(std::size_t index, const std::string& text);
    // Extends the last line; starts one when the log is empty.
    void appendToLast(const std::string& text);
    std::vector<std::string> snapshot() const;
    // Called after every change, on the writing thread; empty stops the calls.
    void setOnChange(std::function<void()> onChange);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::function<void()> onChange_;
    void changed(std::unique_lock<std::mutex>& lock);
};

// Text from outside (a server's reply, a listed name) made fit for one log line: at most
// `maxBytes` (cut at a character boundary, "..." marking the cut) and every control character
// shown as '?', so that it can neither flood the log nor pose as lines of the program's own.
std::string loggableText(const std::string& text, std::size_t maxBytes = 200);
