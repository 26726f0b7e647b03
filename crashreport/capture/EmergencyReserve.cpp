/*
 * Keeps eight anonymous mappings with no access rights as an emergency reserve: four of 4 MiB that
 * only reserve address space (MAP_NORESERVE) and four of 512 KiB counted against memory. Each slot
 * is an atomic pointer, so making, releasing and listing never lock; making fills only empty
 * slots, and releasing swaps each slot to null before unmapping it.
 */
#include "crashreport/capture/EmergencyReserve.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <sys/mman.h>

namespace {

constexpr std::size_t ReservedSize = 0x400000; // address space only
constexpr std::size_t CommittedSize = 0x80000; // counted against the system's memory
constexpr std::size_t RegionsPerGroup = 4;

// The first group is only reserved, the second committed.
std::array<std::atomic<void*>, 2 * RegionsPerGroup> regions{};

// Slots 0 to 3 are reserved only and slots 4 to 7 are committed; slot 5, for instance, holds 512
// KiB.
constexpr bool isCommitted(std::size_t index) {
    return index >= RegionsPerGroup;
}

constexpr std::size_t regionSize(std::size_t index) {
    return isCommitted(index) ? CommittedSize : ReservedSize;
}

void* mapRegion(std::size_t size, bool commit) {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (commit ? 0 : MAP_NORESERVE);
    void* address = ::mmap(nullptr, size, PROT_NONE, flags, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

} // namespace

void MakeEmergencyReserve() {
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (regions[i].load() != nullptr) {
            continue;
        }
        void* address = mapRegion(regionSize(i), isCommitted(i));
        void* expected = nullptr;
        // A failed mmap leaves the slot empty for the next call. A slot filled meanwhile by
        // another caller keeps that mapping, and this one is unmapped.
        if (address && !regions[i].compare_exchange_strong(expected, address)) {
            ::munmap(address, regionSize(i));
        }
    }
}

void ReleaseEmergencyReserve() {
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // Exchanging to null first means only one caller ever unmaps a given mapping.
        if (void* address = regions[i].exchange(nullptr)) {
            ::munmap(address, regionSize(i));
        }
    }
}

std::vector<TReserveRegion> EmergencyReserveRegions() {
    std::vector<TReserveRegion> held;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (const void* address = regions[i].load()) {
            held.push_back({address, regionSize(i)});
        }
    }
    return held;
}
