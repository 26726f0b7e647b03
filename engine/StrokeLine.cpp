#include "engine/StrokeLine.h"

#include "engine/Tools.h"

#include <algorithm>
#include <cstdlib>

bool toolFollowsMouse(int tool) {
    return tool == toolBrush || tool == toolSwap || tool == toolAlpha;
}

std::vector<TPoint> linePixelsAfter(TPoint from, TPoint to) {
    // Integer line stepping over the longer axis, so that neighbouring pixels touch at edges or
    // corners and no pixel repeats.
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int stepX = from.x < to.x ? 1 : -1;
    const int stepY = from.y < to.y ? 1 : -1;
    std::vector<TPoint> pixels;
    pixels.reserve(std::size_t(std::max(dx, -dy)));
    int error = dx + dy;
    TPoint p = from;
    while (p != to) {
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            p.y += stepY;
        }
        pixels.push_back(p);
    }
    return pixels;
}
