#pragma once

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
// Current UTC time in seconds since 1601-01-01.
std::uint64_t UtcSeconds();
// Milliseconds of the monotonic clock; async-signal-safe.
std::int64_t MonotonicMs();
