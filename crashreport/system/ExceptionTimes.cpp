/*
 * Keeps exception times in a ten-slot ring under a mutex; next_ marks the slot to overwrite, which
 * is the oldest.
 */
#include "crashreport/system/ExceptionTimes.h"

#include "crashreport/system/ReporterSystem.h"

#include <algorithm>

void TExceptionTimeTable::Record(std::uint64_t utcSeconds) {
    const std::lock_guard guard(lock_);
    // The oldest slot is overwritten.
    times_[next_] = utcSeconds;
    next_ = (next_ + 1) % times_.size();
}

void TExceptionTimeTable::Clear() {
    const std::lock_guard guard(lock_);
    times_.fill(0);
    next_ = 0;
}

TExceptionTimes TExceptionTimeTable::Get() const {
    const std::lock_guard guard(lock_);
    TExceptionTimes newestFirst{};
    const std::size_t count = times_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The newest time sits just before next_: with next_ 3, entry 0 is times_[2].
        newestFirst[i] = times_[(next_ + count - 1 - i) % count];
    }
    return newestFirst;
}

void TExceptionTimeTable::Set(const TExceptionTimes& newestFirst) {
    const std::lock_guard guard(lock_);
    const std::size_t count = times_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Stored reversed so the newest lands in slot 9 and next_ 0 points at the oldest.
        times_[count - 1 - i] = newestFirst[i];
    }
    next_ = 0;
}

bool TExceptionTimeTable::Within(std::uint32_t seconds) const {
    return Within(seconds, UtcSeconds());
}

bool TExceptionTimeTable::Within(std::uint32_t seconds, std::uint64_t nowUtcSeconds) const {
    if (seconds <= 1) {
        return seconds == 1;
    }
    const std::lock_guard guard(lock_);
    return std::all_of(times_.begin(), times_.end(), [&](std::uint64_t time) {
        // With seconds 60 and now 1000, a time of 950 passes because 1010 >= 1000.
        return time != 0 && time + seconds >= nowUtcSeconds;
    });
}
