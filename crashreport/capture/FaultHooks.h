#pragma once

#include <cstdint>

// The hooks that report a failure through HandleException: the fault signals (on the
// alternate stack; a signal a sanitizer handles is left to it), the terminate handler and the
// handler of fatal toolkit messages. A failure that passes through two of them in one thread
// (a terminate that aborts) is reported once.
void InstallFaultHooks();
// Puts back what the hooks replaced, each only while the hook is still in place.
void RemoveFaultHooks();

// Reports the exception the calling thread is handling in a catch block.
void ReportCaughtException(std::uintptr_t address, bool canContinue, std::uint8_t source);
