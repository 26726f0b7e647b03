/*
 * Derives a new bitmap from a source by mirroring it, turning it a quarter or half turn, or
 * doubling each pixel, and leaves the source as it is. The transforms that move pixels between
 * rows go through remapped, which fills each result pixel from the source pixel named by a
 * coordinate map and keeps the source's draw mode. The horizontal flip and the half turn reverse a
 * copy in place instead. transformed picks one of these by operation code.
 */
#include "engine/BitmapTransforms.h"

#include <algorithm>

namespace {

// A bitmap of the given size whose pixel (x, y) is source.pixel(from(x, y)).
template <typename Map> Bitmap32 remapped(const Bitmap32& source, int width, int height, Map from) {
    Bitmap32 result(width, height);
    for (int y = 0; y < height; ++y) {
        TColor32* row = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const TPoint p = from(x, y);
            row[x] = source.pixel(p.x, p.y);
        }
    }
    result.setDrawMode(source.drawMode());
    return result;
}

} // namespace

Bitmap32 flippedHorizontally(const Bitmap32& source) {
    Bitmap32 result = source;
    for (int y = 0; y < result.height(); ++y) {
        std::reverse(result.scanLine(y), result.scanLine(y) + result.width());
    }
    return result;
}

Bitmap32 flippedVertically(const Bitmap32& source) {
    const int h = source.height();
    return remapped(source, source.width(), h, [h](int x, int y) { return TPoint{x, h - 1 - y}; });
}

Bitmap32 rotated90(const Bitmap32& source) {
    const int h = source.height();
    // The result is as wide as the source is tall; result (x, y) reads source (y, h − 1 − x), so
    // the source's bottom-left pixel lands at the result's top-left.
    return remapped(source, h, source.width(), [h](int x, int y) { return TPoint{y, h - 1 - x}; });
}

Bitmap32 rotated180(const Bitmap32& source) {
    Bitmap32 result = source;
    // Rows are contiguous, so reversing the whole array reverses both axes at once: a 2 × 2 [a b;
    // c d] becomes [d c; b a].
    std::reverse(result.bits(), result.bits() + result.pixelCount());
    return result;
}

Bitmap32 rotated270(const Bitmap32& source) {
    const int w = source.width();
    return remapped(source, source.height(), w, [w](int x, int y) { return TPoint{w - 1 - y, x}; });
}

Bitmap32 doubledSize(const Bitmap32& source) {
    if (source.width() >= doubleSizeLimit) {
        return source;
    }
    // A 3 × 2 bitmap becomes 6 × 4, and result (5, 3) reads source (2, 1).
    return remapped(source, source.width() * 2, source.height() * 2, [](int x, int y) {
        return TPoint{x / 2, y / 2};
    });
}

Bitmap32 transformed(const Bitmap32& source, TransformOp op) {
    switch (op) {
    case TransformOp::FlipHorizontal:
        return flippedHorizontally(source);
    case TransformOp::FlipVertical:
        return flippedVertically(source);
    case TransformOp::Rotate90:
        return rotated90(source);
    case TransformOp::Rotate180:
        return rotated180(source);
    case TransformOp::Rotate270:
        return rotated270(source);
    case TransformOp::DoubleSize:
        return doubledSize(source);
    }
    // Reached only by a value outside the enumerators; the source comes back unchanged.
    return source;
}
