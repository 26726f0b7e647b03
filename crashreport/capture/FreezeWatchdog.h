#pragma once

#include <cstdint>

// The freeze watchdog: asks the main thread every FreezeTimeout / 10 ms for a reply and
// reports a freeze after ten misses in a row. Started by the main thread once its receiver
// exists; it begins to count only at StartFreezeCounting, which the main event loop's first
// pass calls, so that a slow start-up is no freeze. Without a timeout the main settings'
// FreezeTimeout is taken.
void StartFreezeWatchdog();
void StartFreezeWatchdog(std::int32_t freezeTimeoutMs);
void StartFreezeCounting();
// Returns within a bound also while a freeze report waits for its box: the watchdog thread is
// then left to end by itself.
void StopFreezeWatchdog();
// Nested: each pause needs its resume. A paused watchdog counts no misses.
void PauseFreezeWatchdog(bool pause);
void ResetFreezeMisses();

// How the watchdog judges its intervals: a freeze after ten misses in a row; each freeze makes
// the next interval half as long again, and any reply brings back the first.
class TFreezeRules {
public:
    explicit TFreezeRules(std::int32_t freezeTimeoutMs);
    std::int32_t Interval() const { return interval_; }
    // One interval has passed; true when it completes a freeze.
    bool Judge(bool replied);
    void ClearMisses() { misses_ = 0; }

private:
    std::int32_t firstInterval_;
    std::int32_t interval_;
    int misses_ = 0;
};
