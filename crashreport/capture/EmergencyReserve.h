#pragma once

#include <cstddef>
#include <vector>

// Address space and memory held back for the report of a program that ran out of them:
// released at the start of each handling, made again at its end. Both are async-signal-safe.
void MakeEmergencyReserve();
void ReleaseEmergencyReserve();

struct TReserveRegion {
    const void* address;
    std::size_t size;
};
// The regions the reserve holds now.
std::vector<TReserveRegion> EmergencyReserveRegions();
