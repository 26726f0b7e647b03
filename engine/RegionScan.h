#pragma once

#include "engine/Types.h"

#include <vector>

// Walks the 4-connected region around `start` inside `clip` one row span at a time, without
// recursion. The region object answers three questions about the pixels that belong to the
// region and have not been handed out yet:
//   bool inside(int x, int y);
//   int runEnd(int y, int x, int limit);    // first x' in [x, limit) not inside, or limit
//   int nextRun(int y, int x, int limit);   // first x' in [x, limit) inside, or limit
// and takes each span through `onSpan(y, left, right)` (pixels left..right-1), after which those
// pixels must no longer be inside (painted or marked).
template <typename Region, typename OnSpan>
void scanRegion(TPoint start, const TRect& clip, Region& region, OnSpan onSpan) {
    if (!clip.contains(start.x, start.y) || !region.inside(start.x, start.y)) {
        return;
    }
    // A seed is the start of a run of region pixels found next to a span, up to `known` (the
    // run may go on beyond it); it remembers that span, whose row need not be scanned again
    // there. Pixels only ever leave the region, so a run is still whole when its first pixel is.
    struct Seed {
        int x, known, y, dir, parentLeft, parentRight;
    };
    std::vector<Seed> seeds{{start.x, start.x, start.y, 1, start.x, start.x}};
    auto seedRuns = [&](int y, int from, int to, int dir, int left, int right) {
        if (y < clip.top || y >= clip.bottom) {
            return;
        }
        for (int x = region.nextRun(y, from, to); x < to;) {
            const int end = region.runEnd(y, x, to);
            seeds.push_back({x, end, y, dir, left, right});
            x = region.nextRun(y, end, to);
        }
    };
    while (!seeds.empty()) {
        const Seed seed = seeds.back();
        seeds.pop_back();
        if (!region.inside(seed.x, seed.y)) {
            continue;
        }
        int left = seed.x;
        while (left > clip.left && region.inside(left - 1, seed.y)) {
            --left;
        }
        const int right = region.runEnd(seed.y, seed.known, clip.right);
        onSpan(seed.y, left, right);
        seedRuns(seed.y + seed.dir, left, right, seed.dir, left, right);
        const int back = seed.y - seed.dir;
        seedRuns(back, left, std::min(right, seed.parentLeft), -seed.dir, left, right);
        seedRuns(back, std::max(left, seed.parentRight), right, -seed.dir, left, right);
    }
}

// The region of one exact pixel value in a bitmap that is being painted over: a pixel leaves
// the region by taking another value.
class EqualPixelRegion {
public:
    EqualPixelRegion(const TColor32* bits, int width, TColor32 value)
        : bits_(bits), width_(std::size_t(width)), value_(value) {}

    bool inside(int x, int y) const { return row(y)[x] == value_; }
    int runEnd(int y, int x, int limit) const { return skip(row(y), x, limit, true); }
    int nextRun(int y, int x, int limit) const { return skip(row(y), x, limit, false); }

private:
    const TColor32* row(int y) const { return bits_ + std::size_t(y) * width_; }
    // First x in [x, limit) whose equality to the value differs from `equal`; eight pixels at a
    // time while whole blocks agree.
    int skip(const TColor32* row, int x, int limit, bool equal) const {
        constexpr int block = 8;
        for (; x + block <= limit; x += block) {
            unsigned differing = 0;
            for (int i = 0; i < block; ++i) {
                differing |= unsigned((row[x + i] == value_) != equal);
            }
            if (differing != 0) {
                break;
            }
        }
        while (x < limit && (row[x] == value_) == equal) {
            ++x;
        }
        return x;
    }

    const TColor32* bits_;
    std::size_t width_;
    TColor32 value_;
};
