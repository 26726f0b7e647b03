#pragma once

#include <array>
#include <cstdint>
#include <mutex>

// The ten times, newest first (0 where none is set); a restart hands them to the new copy.
using TExceptionTimes = std::array<std::uint64_t, 10>;

// The times of the ten latest exceptions, kept by the exception handling; the automatic close
// and restart rules read them.
class TExceptionTimeTable {
public:
    void Record(std::uint64_t utcSeconds);
    void Clear();
    TExceptionTimes Get() const;
    void Set(const TExceptionTimes& newestFirst);
    // False for 0, true for 1; otherwise true only when all ten times are set and none lies
    // more than the given seconds before now.
    bool Within(std::uint32_t seconds) const;
    bool Within(std::uint32_t seconds, std::uint64_t nowUtcSeconds) const;

private:
    mutable std::mutex lock_;
    TExceptionTimes times_{};
    std::size_t next_ = 0;
};
