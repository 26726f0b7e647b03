#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One stretch of the address space with the same readability; end is exclusive.
struct TDATryReadArea {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
};

// The readable-memory map: ordered, gap-free, neighbours always differ in readability.
using TDATryRead = std::vector<TDATryReadArea>;

// A snapshot of the whole address space from the kernel's mapping list.
TDATryRead BuildReadableAreas();

// Mapping-list text to areas; split out so that odd lists can be tested.
TDATryRead ReadableAreasFromMaps(const char* text, std::size_t length);

bool IsRangeReadable(const TDATryRead& map, std::uintptr_t address, std::size_t length);

// Copies count bytes from the own process without ever faulting; true only when all arrived.
// With a map, ranges it marks unreadable fail before any read.
bool TryReadMemory(std::uintptr_t address, void* buffer, std::size_t count,
                   const TDATryRead* map = nullptr);

// Copies at most count bytes and stops at the first unreadable one; returns how many arrived.
std::size_t ReadMemoryPrefix(std::uintptr_t address, void* buffer, std::size_t count,
                             const TDATryRead* map = nullptr);
