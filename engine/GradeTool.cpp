#include "engine/GradeTool.h"

#include "engine/ColorMath.h"
#include "engine/RegionScan.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// The near colour's share at a distance from the start, before clamping to 0..1.
double nearRatio(double distance, double k, double scale, bool twoByTwo) {
    const double d = twoByTwo ? 2.0 * std::floor(distance / 2.0) : distance;
    return 1.0 - d * k / scale;
}

// The pixels of the start colour not graded yet. A graded pixel may take the start colour
// again, so the region is tracked in a visited set, one bit per pixel of the clip.
class UngradedRegion {
public:
    UngradedRegion(const Bitmap32& bitmap, TRect clip, TColor32 colour)
        : bitmap_(bitmap), clip_(clip), colour_(colour),
          visited_(std::size_t(clip.width()) * std::size_t(clip.height())) {}

    bool inside(int x, int y) const {
        return !visited_[bit(x, y)] && bitmap_.pixel(x, y) == colour_;
    }
    int runEnd(int y, int x, int limit) const {
        while (x < limit && inside(x, y)) {
            ++x;
        }
        return x;
    }
    int nextRun(int y, int x, int limit) const {
        while (x < limit && !inside(x, y)) {
            ++x;
        }
        return x;
    }
    void markVisited(int x, int y) { visited_[bit(x, y)] = true; }

private:
    std::size_t bit(int x, int y) const {
        return std::size_t(y - clip_.top) * std::size_t(clip_.width()) +
               std::size_t(x - clip_.left);
    }

    const Bitmap32& bitmap_;
    TRect clip_;
    TColor32 colour_;
    std::vector<bool> visited_;
};

} // namespace

void gradientFill(Bitmap32& bitmap, TPoint start, TColor nearColour, TColor farColour, TRect area,
                  GradeStyle style) {
    const double scale =
        std::sqrt(double(area.width()) * area.width() + double(area.height()) * area.height()) /
        2.0;
    const double k = (500.0 - 5.0 * style.range) / 100.0; // in double: a range from a file
    const TRect clip = intersect(area, bitmap.boundsRect());
    if (!clip.contains(start.x, start.y)) {
        return;
    }
    UngradedRegion region(bitmap, clip, bitmap.pixel(start.x, start.y));
    scanRegion(start, clip, region, [&](int y, int left, int right) {
        for (int x = left; x < right; ++x) {
            region.markVisited(x, y);
            const double dx = start.x - x;
            const double dy = start.y - y;
            const double distance = std::sqrt(dx * dx + dy * dy);
            const double ratio = nearRatio(distance, k, scale, style.twoByTwo);
            bitmap.setPixel(x, y, toColor32(blendColors(nearColour, farColour, ratio)));
        }
    });
}
