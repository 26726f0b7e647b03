#include "crashreport/toolkit/QelZip.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <zlib.h>

namespace {

std::uint32_t crcOf(const std::string& bytes) {
    return ~UpdateCrc32(0xFFFFFFFF, bytes.data(), bytes.size());
}

} // namespace

TEST(Crc32, KnownAnswers) {
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf(""), 0u);
    EXPECT_EQ(crcOf("a"), 0xE8B7BE43u);
    EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, BlockwiseEqualsWholeAndZlib) {
    std::mt19937 random(32);
    std::string data(10007, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    const std::uint32_t whole = crcOf(data);
    EXPECT_EQ(whole, crc32(0, bytes, static_cast<uInt>(data.size())));
    for (const std::size_t split : {1u, 7u, 8u, 9u, 4096u, 10006u}) {
        std::uint32_t crc = UpdateCrc32(0xFFFFFFFF, data.data(), split);
        crc = UpdateCrc32(crc, data.data() + split, data.size() - split);
        EXPECT_EQ(~crc, whole) << split;
    }
    // No inversion inside: any start value continues like zlib's inverted form.
    EXPECT_EQ(UpdateCrc32(0x12345678, data.data(), 100),
              crc32(0x12345678 ^ 0xFFFFFFFF, bytes, 100) ^ 0xFFFFFFFF);
}
