#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 of ZIP and PNG without the inversions: start with 0xFFFFFFFF and invert the result.
// Running it block by block gives the value of one call over the whole.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* buffer, std::size_t length);
