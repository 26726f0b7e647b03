#pragma once

#include <mutex>

// One replaceable service. Readers get a copy, so a service never runs under the slot's lock
// and may replace slots itself; callable from any thread, never from a signal handler.
template <typename T> class TServiceSlot {
public:
    TServiceSlot() = default;
    explicit TServiceSlot(T initial) : value_(std::move(initial)) {}

    void Set(T value) {
        const std::lock_guard guard(lock_);
        value_ = std::move(value);
    }
    T Get() const {
        const std::lock_guard guard(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    T value_{};
};
