#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

// Monotonic milliseconds; 64 bits, so due times never wrap.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class SteadyClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

// The earliest of the due times offered to it: when a timer must next wake the work they belong
// to. `at` and `after` follow the two comparisons the due checks use (>= and >).
class EarliestDue {
public:
    static constexpr std::int64_t atOnce = std::numeric_limits<std::int64_t>::min();

    void at(std::int64_t tick) { due_ = due_ ? std::min(*due_, tick) : tick; }
    void after(std::int64_t tick) { at(tick + 1); }
    void merge(std::optional<std::int64_t> tick) {
        if (tick) {
            at(*tick);
        }
    }
    std::optional<std::int64_t> value() const { return due_; }

private:
    std::optional<std::int64_t> due_;
};
