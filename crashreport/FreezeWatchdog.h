#pragma once

#include <cstdint>

// The freeze watchdog: asks the main thread every FreezeTimeout / 10 ms for a reply and
// reports a freeze after ten misses in a row. Started by the main thread once its receiver
// exists; it begins to count once the main event loop runs. Without a timeout the main
// settings' FreezeTimeout is taken.
void StartFreezeWatchdog();
void StartFreezeWatchdog(std::int32_t freezeTimeoutMs);
void StopFreezeWatchdog();
// Nested: each pause needs its resume. A paused watchdog counts no misses.
void PauseFreezeWatchdog(bool pause);
void ResetFreezeMisses();
