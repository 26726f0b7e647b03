#pragma once

#include "engine/Types.h"

#include <cmath>
#include <cstdint>
#include <string>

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

HlsColor colorRGBToHLS(TColor color);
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

// Adds the decimal text of the `TColor` of every pixel whose alpha is not 0, once each.
void collectColors(const Bitmap32& bitmap, TStringListEx& list);
