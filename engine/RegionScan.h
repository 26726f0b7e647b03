#pragma once

#include "engine/Types.h"

#include <vector>

// Walks the 4-connected region around `start` inside `clip` one row span at a time, without
// recursion. `inside(x, y)` tells whether a pixel belongs to the region and has not been
// handed out yet; `onSpan(y, left, right)` receives the pixels left..right-1 of a row and must
// make them fail `inside` from then on (by painting or marking them).
template <typename Inside, typename OnSpan>
void scanRegion(TPoint start, const TRect& clip, Inside inside, OnSpan onSpan) {
    if (!clip.contains(start.x, start.y) || !inside(start.x, start.y)) {
        return;
    }
    std::vector<TPoint> seeds{start};
    while (!seeds.empty()) {
        const TPoint seed = seeds.back();
        seeds.pop_back();
        if (!inside(seed.x, seed.y)) {
            continue;
        }
        int left = seed.x;
        while (left > clip.left && inside(left - 1, seed.y)) {
            --left;
        }
        int right = seed.x + 1;
        while (right < clip.right && inside(right, seed.y)) {
            ++right;
        }
        onSpan(seed.y, left, right);
        // One seed for every run of region pixels next to the span, above and below.
        for (const int y : {seed.y - 1, seed.y + 1}) {
            if (y < clip.top || y >= clip.bottom) {
                continue;
            }
            bool inRun = false;
            for (int x = left; x < right; ++x) {
                const bool in = inside(x, y);
                if (in && !inRun) {
                    seeds.push_back({x, y});
                }
                inRun = in;
            }
        }
    }
}
