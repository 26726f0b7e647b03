#include "engine/LogLines.h"

void LogLines::add(const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
    changed();
}

void LogLines::appendToLast(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) {
        lines_.push_back(text);
    } else {
        lines_.back() += text;
    }
    changed();
}

// Called under the lock, so that once `setOnChange` has replaced it no call is still running.
void LogLines::changed() {
    ++revision_;
    if (onChange_) {
        onChange_();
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
