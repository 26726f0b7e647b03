#pragma once

#include "engine/Types.h"

#include <cmath>

// The rounding of colour maths: to the nearest integer, ties to even.
inline double roundHalfEven(double value) {
    return std::nearbyint(value);
}

// ratio × a + (1 − ratio) × b per channel, ratio clamped to 0..1.
TColor blendColors(TColor a, TColor b, double ratio);

class TStringListEx;
class Bitmap32;

// Adds the decimal text of the `TColor` of every pixel whose alpha is not 0, once each.
void collectColors(const Bitmap32& bitmap, TStringListEx& list);
