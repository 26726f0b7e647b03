#pragma once

#include <array>
#include <cstdint>

class NVBitmap;

// Red, green, blue of up to 256 entries; entries that no box fills stay zero.
using Palette256 = std::array<std::uint8_t, 768>;

// Wu's variance-minimising colour quantiser on a 32 × 32 × 32 histogram of the picture:
// boxes are cut until maxColors exist or no box has variance left. Returns the number of boxes.
int WuQuantize(const NVBitmap& bitmap, int maxColors, Palette256& palette);
