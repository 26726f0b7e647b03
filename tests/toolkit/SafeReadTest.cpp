/*
 * Tests memory reads that report failure instead of faulting: TryReadMemory, ReadMemoryPrefix, and
 * the map of readable areas built from the process's mappings. The GuardedPages fixture maps three
 * pages and removes all access to the middle one. Reads that end at the guard page, start inside
 * it or cross it can then be compared with reads that stay wholly inside readable pages. A parsed
 * sample of a maps listing shows how the map fills gaps and merges neighbouring mappings.
 */
#include "crashreport/toolkit/process/SafeRead.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Three pages: readable, PROT_NONE, readable.
class GuardedPages : public ::testing::Test {
protected:
    void SetUp() override {
        page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p =
            ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base = static_cast<unsigned char*>(p);
        std::memset(base, 0x5a, 3 * page);
        // The first and third pages stay readable and hold 0x5a; only the middle page faults.
        ASSERT_EQ(::mprotect(base + page, page, PROT_NONE), 0);
    }
    void TearDown() override { ::munmap(base, 3 * page); }

    std::uintptr_t at(std::size_t offset) const {
        return reinterpret_cast<std::uintptr_t>(base) + offset;
    }

    std::size_t page = 0;
    unsigned char* base = nullptr;
};

TEST_F(GuardedPages, ReadsFailAtTheProtectedPageWithoutASignal) {
    unsigned char buf[64] = {};
    EXPECT_TRUE(TryReadMemory(at(page - 32), buf, 32));
    EXPECT_EQ(buf[31], 0x5a);
    // Starting 16 bytes before the guard page, a 32-byte read runs 16 bytes into it, and the whole
    // read fails, not just its tail.
    EXPECT_FALSE(TryReadMemory(at(page - 16), buf, 32));
    EXPECT_FALSE(TryReadMemory(at(page + 8), buf, 4));
    EXPECT_TRUE(TryReadMemory(at(2 * page), buf, 64));
    // The prefix form returns how many bytes it could read: 5 from page - 5 up to the guard page,
    // and 0 when it starts on the guard page.
    EXPECT_EQ(ReadMemoryPrefix(at(page - 5), buf, 15), 5u);
    EXPECT_EQ(ReadMemoryPrefix(at(page), buf, 15), 0u);
}

TEST_F(GuardedPages, MapMarksTheProtectedPageAndRefusesRangesAcrossIt) {
    const TDATryRead map = BuildReadableAreas();
    EXPECT_TRUE(IsRangeReadable(map, at(0), page));
    EXPECT_FALSE(IsRangeReadable(map, at(0), page + 1));
    EXPECT_FALSE(IsRangeReadable(map, at(page), 1));
    EXPECT_TRUE(IsRangeReadable(map, at(2 * page), page));
    unsigned char buf[8];
    // With the map given, the same rules come from the map: a read that crosses into the guard
    // page fails, and one that ends right at it succeeds.
    EXPECT_FALSE(TryReadMemory(at(page - 4), buf, 8, &map));
    EXPECT_TRUE(TryReadMemory(at(page - 8), buf, 8, &map));
    EXPECT_EQ(ReadMemoryPrefix(at(page - 3), buf, 8, &map), 3u);
}

TEST(SafeRead, UnmappedAndNullAddressesFail) {
    unsigned char buf[16];
    EXPECT_FALSE(TryReadMemory(0, buf, 1));
    EXPECT_FALSE(TryReadMemory(16, buf, 16));
    // UINTPTR_MAX - 7 plus 16 bytes wraps past the top of the address space.
    EXPECT_FALSE(TryReadMemory(UINTPTR_MAX - 7, buf, 16));
    // A zero-length read succeeds even at address 0.
    EXPECT_TRUE(TryReadMemory(0, buf, 0));
    const TDATryRead map = BuildReadableAreas();
    EXPECT_FALSE(IsRangeReadable(map, 0, 1));
}

TEST(SafeRead, MapCoversGapsAndMergesNeighbours) {
    const std::string maps = "1000-2000 rw-p 0 0:0 0\n"
                             "2000-3000 r-xp 0 0:0 0 /bin/x\n"
                             "3000-4000 ---p 0 0:0 0\n"
                             "5000-6000 rw-p 0 0:0 0 [heap]\n";
    // Four mappings give five areas: an unreadable area below 0x1000; the two adjacent readable
    // mappings merged into 0x1000-0x3000; the ---p mapping and the hole after it joined into one
    // unreadable area up to 0x5000; the heap; and a last area reaching UINTPTR_MAX.
    const TDATryRead map = ReadableAreasFromMaps(maps.data(), maps.size());
    ASSERT_EQ(map.size(), 5u);
    EXPECT_FALSE(map[0].readable);
    EXPECT_EQ(map[1].start, 0x1000u);
    EXPECT_EQ(map[1].end, 0x3000u);
    EXPECT_TRUE(map[1].readable);
    EXPECT_FALSE(map[2].readable);
    EXPECT_EQ(map[2].end, 0x5000u);
    EXPECT_TRUE(map[3].readable);
    EXPECT_EQ(map[4].end, UINTPTR_MAX);
    EXPECT_TRUE(IsRangeReadable(map, 0x1800, 0x1000));
    EXPECT_FALSE(IsRangeReadable(map, 0x2800, 0x1000));
    EXPECT_FALSE(IsRangeReadable(map, 0x4800, 1));
    // Here start plus SIZE_MAX overflows, and the range must still be refused.
    EXPECT_FALSE(IsRangeReadable(map, 0x5800, SIZE_MAX));
}

} // namespace
