#include "engine/LogLines.h"

void LogLines::add(const std::string& text) {
    std::unique_lock lock(mutex_);
    lines_.push_back(text);
    changed(lock);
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
    ++revision_;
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

std::uint64_t LogLines::revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
}
