/*
 * Loads and stores 32-bit words at byte pointers in big-endian or little-endian order by shifting
 * single bytes, so the result depends neither on the host's order nor on the pointer's alignment.
 */
#pragma once

#include <cstdint>

// Fixed byte orders of file fields and cipher blocks, whatever the host's order.
inline std::uint32_t loadBig32(const unsigned char* p) {
    // Bytes 12 34 56 78 load as 0x12345678 here and as 0x78563412 through loadLittle32.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

inline void storeBig32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline std::uint32_t loadLittle32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void storeLittle32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
