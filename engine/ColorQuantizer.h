#pragma once

#include <cstdint>
#include <vector>

// One distinct colour (0xRRGGBB) and how many pixels have it.
struct ColorCount {
    std::uint32_t rgb = 0;
    std::uint32_t pixels = 0;
};

struct ColorReduction {
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    std::vector<int> indexOf;           // palette index of each input colour, in input order
};

// Median cut: splits the colour box with the widest channel at the pixel-weighted median until
// there are `maxColors` boxes; each palette entry is the pixel-weighted mean of its box. Fewer
// distinct colours than `maxColors` are kept exactly.
ColorReduction reduceColors(const std::vector<ColorCount>& colors, int maxColors);
