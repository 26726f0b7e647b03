/*
 * Computes the reflected CRC-32 with eight lookup tables built at compile time. The main loop
 * folds eight input bytes per step, and the remaining bytes go one at a time. The caller supplies
 * the running value and keeps it between calls.
 */
#include "crashreport/toolkit/QelZip.h"

#include "crashreport/toolkit/ByteOrder.h"

#include <array>

namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the byte table of the reflected polynomial; table k advances a byte by k more
// zero bytes, so eight bytes are folded in per step.
constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Reflected form: shift right and XOR the reversed polynomial 0xEDB88320 whenever the
            // low bit is set.
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables crcTables = makeCrcTables();

} // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* buffer, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    const auto& t = crcTables;
    for (; length >= 8; length -= 8, p += 8) {
        // The running CRC is XORed into the first four bytes, read little-endian to match the
        // reflected bit order. Each of the eight bytes then uses the table for its distance from
        // the block's end.
        const std::uint32_t low = loadLittle32(p) ^ crc;
        const std::uint32_t high = loadLittle32(p + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; length > 0; --length, ++p) {
        // The last 0 to 7 bytes use the byte table alone.
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}
