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

} // namespace

void gradientFill(Bitmap32& bitmap, TPoint start, TColor nearColour, TColor farColour, TRect area,
                  GradeStyle style) {
    const double scale =
        std::sqrt(double(area.width()) * area.width() + double(area.height()) * area.height()) /
        2.0;
    const double k = (500 - 5 * style.range) / 100.0;
    const TRect clip = intersectRect(area, bitmap.boundsRect());
    if (!clip.contains(start.x, start.y)) {
        return;
    }
    const TColor32 startColour = bitmap.pixel(start.x, start.y);
    // A painted pixel may take the start colour again, so the region is tracked apart.
    std::vector<bool> visited(std::size_t(clip.width()) * clip.height());
    auto bit = [&](int x, int y) {
        return std::size_t(y - clip.top) * std::size_t(clip.width()) + std::size_t(x - clip.left);
    };
    scanRegion(
        start, clip,
        [&](int x, int y) { return !visited[bit(x, y)] && bitmap.pixel(x, y) == startColour; },
        [&](int y, int left, int right) {
            for (int x = left; x < right; ++x) {
                visited[bit(x, y)] = true;
                const double dx = start.x - x;
                const double dy = start.y - y;
                const double distance = std::sqrt(dx * dx + dy * dy);
                const double ratio = nearRatio(distance, k, scale, style.twoByTwo);
                bitmap.setPixel(x, y, toColor32(blendColors(nearColour, farColour, ratio)));
            }
        });
}
