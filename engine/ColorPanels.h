#pragma once

#include "engine/AppSettings.h"
#include "engine/Bitmap32.h"

#include <cstdint>

// Tool ids the colour panels look at.
inline constexpr int brushTool = 0;
inline constexpr int fillTool = 1;
inline constexpr int selectTool = 2;
inline constexpr int alphaTool = 5;
inline constexpr int fillAlphaTool = 6;

// The "Color" window: the front swatch (left button colour) over the back swatch (right button
// colour), or the Alpha-tool variants with `alphaColor` hatched, and the two corner marks.
struct ColorWindowGeometry {
    int width = 0;
    int height = 0;
    TRect front() const { return {5, 5, 2 * (width / 3), 2 * (height / 3)}; }
    TRect back() const { return {width / 3, height / 3, width - 5, height - 5}; }
    TRect betweenSwatches() const { return {5, 5, width - 5, height - 5}; }
};

void drawColorWindow(Bitmap32& image, TColor windowColor, const TAppSettings& settings,
                     int currentTool);
