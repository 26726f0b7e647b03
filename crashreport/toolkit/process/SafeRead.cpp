/*
 * Reads memory of the own process through process_vm_readv, so a bad address gives a short or
 * failed copy instead of a fault. Reads can first be checked against a map of readable areas
 * parsed from /proc/self/maps. Gaps before each mapping and the tail up to UINTPTR_MAX become
 * unreadable areas, so every address below UINTPTR_MAX lies in exactly one area. Lookups
 * binary-search the sorted areas. TryReadMemory needs the whole range readable, while
 * ReadMemoryPrefix clips the count to the end of the area that holds the start.
 */
#include "crashreport/toolkit/process/SafeRead.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Extends the last area when the new one continues it with the same readability; this keeps
// neighbours always differing. Empty or reversed spans, such as a zero-length gap when a mapping
// starts where the last ended, are dropped.
void appendArea(TDATryRead& map, std::uintptr_t start, std::uintptr_t end, bool readable) {
    if (start >= end) {
        return;
    }
    if (!map.empty() && map.back().readable == readable && map.back().end == start) {
        map.back().end = end;
        return;
    }
    map.push_back({start, end, readable});
}

// On a parse failure p jumps to end and 0 comes back, so the caller's later checks on *q fail and
// the line is skipped.
std::uintptr_t parseHex(const char*& p, const char* end) {
    std::uintptr_t value = 0;
    const auto [next, ec] = std::from_chars(p, end, value, 16);
    p = ec == std::errc() ? next : end;
    return value;
}

// Signal interruptions are retried. A file that cannot be opened gives empty text, which parses to
// the single unreadable area [0, UINTPTR_MAX).
std::string readWholeFile(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The kernel refuses a single iovec larger than this; longer reads go in pieces.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// A short read ends the loop, since the bytes after it were not copied. Only what arrived
// contiguously from address is counted.
std::size_t readOwnMemory(std::uintptr_t address, void* buffer, std::size_t count) {
    std::size_t done = 0;
    const pid_t self = ::getpid();
    while (done < count) {
        const std::size_t want = std::min(count - done, kMaxChunk);
        iovec local{static_cast<char*>(buffer) + done, want};
        iovec remote{reinterpret_cast<void*>(address + done), want};
        const ssize_t n = ::process_vm_readv(self, &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < want) {
            break;
        }
    }
    return done;
}

// The area that holds address, found by binary search; null when none does.
const TDATryReadArea* areaOf(const TDATryRead& map, std::uintptr_t address) {
    // Example with areas [0x1000,0x2000) and [0x2000,MAX): address 0x1800 makes after point at the
    // second area, and prev is the first, whose end 0x2000 lies above 0x1800.
    const auto after = std::upper_bound(
        map.begin(), map.end(), address,
        [](std::uintptr_t a, const TDATryReadArea& area) { return a < area.start; });
    if (after == map.begin() || address >= std::prev(after)->end) {
        return nullptr;
    }
    return &*std::prev(after);
}

} // namespace

// Example: "1000-3000 r-xp" then "5000-6000 ---p" gives [0,1000) unreadable, [1000,3000) readable,
// then [3000,MAX) unreadable, because the gap, the second mapping and the tail merge.
TDATryRead ReadableAreasFromMaps(const char* text, std::size_t length) {
    TDATryRead map;
    map.reserve(64);
    std::uintptr_t covered = 0;
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        const char* lineEnd = std::find(p, end, '\n');
        const char* q = p;
        const std::uintptr_t start = parseHex(q, lineEnd);
        std::uintptr_t stop = 0;
        if (q < lineEnd && *q == '-') {
            ++q;
            stop = parseHex(q, lineEnd);
        }
        // Lines that fail to parse, are empty, or start below what earlier lines covered are
        // skipped; q + 1 < lineEnd makes q[1], the permission field's first character, exist.
        if (q + 1 < lineEnd && *q == ' ' && stop > start && start >= covered) {
            appendArea(map, covered, start, false);
            appendArea(map, start, stop, q[1] == 'r');
            covered = stop;
        }
        p = lineEnd == end ? end : lineEnd + 1;
    }
    appendArea(map, covered, UINTPTR_MAX, false);
    return map;
}

TDATryRead BuildReadableAreas() {
    const std::string maps = readWholeFile("/proc/self/maps");
    return ReadableAreasFromMaps(maps.data(), maps.size());
}

bool IsRangeReadable(const TDATryRead& map, std::uintptr_t address, std::size_t length) {
    const TDATryReadArea* area = areaOf(map, address);
    // Adjacent readable mappings were merged into one area, so checking a single area covers
    // ranges across them; address < end keeps the subtraction from wrapping.
    return area && area->readable && length <= area->end - address;
}

bool TryReadMemory(std::uintptr_t address, void* buffer, std::size_t count, const TDATryRead* map) {
    if (count == 0) {
        return true;
    }
    if (map && !IsRangeReadable(*map, address, count)) {
        return false;
    }
    return readOwnMemory(address, buffer, count) == count;
}

std::size_t ReadMemoryPrefix(std::uintptr_t address, void* buffer, std::size_t count,
                             const TDATryRead* map) {
    if (map) {
        const TDATryReadArea* area = areaOf(*map, address);
        if (!area || !area->readable) {
            return 0;
        }
        // Clips the count to the end of the area, e.g. address 0x1ff0 in an area ending at 0x2000
        // reads at most 16 bytes.
        count = std::min<std::size_t>(count, area->end - address);
    }
    return readOwnMemory(address, buffer, count);
}
