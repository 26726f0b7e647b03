#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One loaded ELF object: its handle (the load bias, as the toolkit's module layer uses it) and
// its file name without the folder.
struct TModuleListEntry {
    std::uintptr_t handle = 0;
    std::string fileName;
};

// Loaded modules in address order; the program first when it lies lowest.
std::vector<TModuleListEntry> ListModules();
// Full file name of a module; the program's own for 0 and for its handle; empty when unknown.
std::string GetModuleFileName(std::uintptr_t module);
// The program's module handle (its load bias); what module 0 stands for.
std::uintptr_t ProgramModuleHandle();
bool IsProgramModule(std::uintptr_t module);

std::string GetComputerName();
// Puts the text on the clipboard, which the crash-UI process holds for the program; nothing
// when there is no such process.
void CopyTextToClipboard(const std::string& text);
// Current UTC time in seconds since 1601-01-01.
std::uint64_t UtcSeconds();
// Milliseconds of the monotonic clock; async-signal-safe.
std::int64_t MonotonicMs();

// The times of the ten latest exceptions, kept by the exception handling.
void RecordExceptionTime(std::uint64_t utcSeconds);
void ClearExceptionTimes();
// The ten times, newest first (0 where none is set); a restart hands them to the new copy.
using TExceptionTimes = std::array<std::uint64_t, 10>;
TExceptionTimes GetExceptionTimes();
void SetExceptionTimes(const TExceptionTimes& newestFirst);
// False for 0, true for 1; otherwise true only when all ten times are set and none lies more
// than the given seconds before now.
bool RecentTimesWithin(std::uint32_t seconds);
bool RecentTimesWithin(std::uint32_t seconds, std::uint64_t nowUtcSeconds);
