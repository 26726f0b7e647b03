/*
 * Fills a region of equal pixels span by span, writing each span straight into the bitmap's rows.
 */
#include "engine/FloodFill.h"

#include "engine/RegionScan.h"

#include <algorithm>

void floodFill(Bitmap32& bitmap, TPoint start, TColor32 fillColour, TRect clip) {
    clip = intersect(clip, bitmap.boundsRect());
    if (!clip.contains(start.x, start.y)) {
        return;
    }
    const TColor32 startColour = bitmap.pixel(start.x, start.y);
    // Filling with the start colour would change nothing, so the scan is skipped.
    if (startColour == fillColour) {
        return;
    }
    TColor32* const bits = bitmap.bits();
    const std::size_t width = std::size_t(bitmap.width());
    EqualPixelRegion region(bits, bitmap.width(), startColour);
    // Spans are half-open: columns left to right - 1 of row y.
    scanRegion(start, clip, region, [=](int y, int left, int right) {
        TColor32* row = bits + std::size_t(y) * width;
        std::fill(row + left, row + right, fillColour);
    });
}
