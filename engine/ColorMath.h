#pragma once

#include "engine/Types.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The rounding of colour maths: to the nearest integer, ties to even.
inline double roundHalfEven(double value) {
    return std::nearbyint(value);
}

// Hue, lightness and saturation on the 0..240 scale; greys have hue 160.
struct HlsColor {
    int h = 0;
    int l = 0;
    int s = 0;
    friend bool operator==(const HlsColor&, const HlsColor&) = default;
};

// Hue, lightness and saturation run from 0 to hlsMax; a grey, which has no hue, gets the hue of
// blue.
inline constexpr int hlsMax = 240;
inline constexpr int hlsHalf = hlsMax / 2;
inline constexpr int hlsBlueHue = hlsMax * 2 / 3;

HlsColor colorRGBToHLS(TColor color);
// The hue of `colorRGBToHLS`, without the lightness and saturation.
int colorHue(TColor color);
// `h` may lie outside 0..240 (a shifted hue) and wraps around; `l` and `s` are clamped to 0..240.
TColor colorHLSToRGB(int h, int l, int s);

// (59 red + 30 green + 11 blue) div 100.
int getGreyLevel(TColor color);
// Converts between `TColor` order and RGB order (0x00RRGGBB).
TColor swapRedBlue(TColor color);

// ratio × a + (1 − ratio) × b per channel, ratio clamped to 0..1.
TColor blendColors(TColor a, TColor b, double ratio);

// Six upper-case hex digits: blue, green, red.
std::string colorToHex(TColor color);
// Squared distance in RGB.
std::int64_t colorDistance(TColor a, TColor b);

// Lightness and saturation moved by their deltas and clamped, hue turned by dH.
TColor shiftColorHls(TColor color, int dH, int dL, int dS);
// The same on a pixel's low 24 bits taken as they stand (blue as red), keeping its alpha.
TColor32 adjustColorHLS(TColor32 pixel, int dH, int dL, int dS);

class TStringListEx;
class Bitmap32;

// A set of 24-bit colours, one bit each (2 MB): sheets may hold millions of colours.
class ColorSet {
public:
    ColorSet();
    void add(TColor c) { words_[(c & 0xFFFFFF) >> 6] |= std::uint64_t(1) << (c & 63); }
    bool contains(TColor c) const { return (words_[(c & 0xFFFFFF) >> 6] >> (c & 63)) & 1; }
    bool full() const;
    // Bit c % 64 of word c / 64 stands for the colour c.
    std::span<const std::uint64_t> words() const { return {words_.get(), wordCount}; }

private:
    static constexpr std::size_t wordCount = std::size_t(1) << 18;
    struct Free {
        void operator()(std::uint64_t* words) const { std::free(words); }
    };
    std::unique_ptr<std::uint64_t[], Free> words_;
};

// The `TColor` of every pixel whose alpha is not 0.
ColorSet usedColors(const Bitmap32& bitmap);

// Adds the decimal text of the `TColor` of every pixel whose alpha is not 0, once each.
void collectColors(const Bitmap32& bitmap, TStringListEx& list);
