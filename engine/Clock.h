#pragma once

#include <cstdint>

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
