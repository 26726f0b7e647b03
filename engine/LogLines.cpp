/*
 * Keeps log lines behind one mutex. Every writer changes the lines under the lock and then calls
 * `changed`, which runs the change callback only after the lock is released, so a callback that
 * takes a snapshot or writes another line does not block on the same mutex.
 */
#include "engine/LogLines.h"

#include "engine/TextCodec.h"

#include <algorithm>

std::size_t LogLines::add(const std::string& text) {
    std::unique_lock lock(mutex_);
    lines_.push_back(text);
    // The index is read while the lock is still held, so a concurrent `add` cannot make it point
    // at another thread's line.
    const std::size_t index = lines_.size() - 1;
    changed(lock);
    return index;
}

void LogLines::appendTo(std::size_t index, const std::string& text) {
    std::unique_lock lock(mutex_);
    if (index < lines_.size()) {
        lines_[index] += text;
        changed(lock);
    }
}

void LogLines::appendToLast(const std::string& text) {
    std::unique_lock lock(mutex_);
    if (lines_.empty()) {
        lines_.push_back(text);
    } else {
        lines_.back() += text;
    }
    changed(lock);
}

void LogLines::changed(std::unique_lock<std::mutex>& lock) {
    // The callback is copied while locked, so a `setOnChange` on another thread can replace
    // `onChange_` without disturbing the call already under way.
    const std::function<void()> onChange = onChange_;
    lock.unlock();
    if (onChange) {
        onChange();
    }
}

void LogLines::setOnChange(std::function<void()> onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

std::vector<std::string> LogLines::snapshot() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string loggableText(const std::string& text, std::size_t maxBytes) {
    std::string shown = cutToBytes(text, maxBytes);
    // "..." is added after the cut, so the result can be three bytes longer than `maxBytes`: a
    // 300-byte text with the default limit gives at most 203 bytes.
    if (shown.size() < text.size()) {
        shown += "...";
    }
    // Only bytes below 0x20 (newline and tab among them) and 0x7F are replaced; bytes from 0x80
    // upward are kept, so multi-byte characters survive.
    std::replace_if(
        shown.begin(), shown.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '?');
    return shown;
}
