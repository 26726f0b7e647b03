#include "crashreport/FreezeWatchdog.h"

void StartFreezeWatchdog() {}

void StartFreezeWatchdog(std::int32_t) {}

void StopFreezeWatchdog() {}

void PauseFreezeWatchdog(bool) {}

void ResetFreezeMisses() {}
