#include "engine/FloodFill.h"

#include "engine/RegionScan.h"

#include <algorithm>

void floodFill(Bitmap32& bitmap, TPoint start, TColor32 fillColour, TRect clip) {
    clip = intersectRect(clip, bitmap.boundsRect());
    if (!clip.contains(start.x, start.y)) {
        return;
    }
    const TColor32 startColour = bitmap.pixel(start.x, start.y);
    if (startColour == fillColour) {
        return;
    }
    scanRegion(
        start, clip, [&](int x, int y) { return bitmap.pixel(x, y) == startColour; },
        [&](int y, int left, int right) {
            std::fill(bitmap.scanLine(y) + left, bitmap.scanLine(y) + right, fillColour);
        });
}
