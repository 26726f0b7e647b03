#pragma once

#include "engine/Types.h"

#include <QImage>
#include <cstdint>
#include <vector>

enum class DrawMode { Opaque, Blend };

// The blends below are always inlined: a vector of pixels never crosses a call, whose passing
// would differ with and without AVX.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Two channels packed in the low bytes of a word's 16-bit halves, each value / 255 rounded to
// the nearest integer (255 is odd: there are no ties). Exact for every value up to 255 × 255,
// without a division and without a carry from one half into the other. `Words` is one word or
// a vector of them.
template <typename Words> [[gnu::always_inline]] inline Words divide255RoundedPairs(Words values) {
    const Words biased = values + 0x00800080;
    return ((biased + ((biased >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
}

// Blends one pixel over another: every colour channel is (F·a + B·(255 − a)) / 255 and alpha is
// a + Ba·(255 − a) / 255, rounded to the nearest integer. Alpha is the same mix with F = 255.
// Source alpha 0 so keeps the destination and 255 gives the source, with no branch, so that
// row loops vectorise. Red with blue and alpha with green are mixed two at a time. `Pixels` is
// one pixel or a vector of them.
template <typename Pixels>
[[gnu::always_inline]] inline Pixels blendPixels(Pixels source, Pixels destination) {
    const Pixels a = source >> 24;
    const Pixels rest = 255 - a;
    const Pixels sourceRedBlue = source & 0x00FF00FF;
    const Pixels sourceAlphaGreen = 0x00FF0000 | ((source >> 8) & 0xFF);
    const Pixels redBlue =
        divide255RoundedPairs(sourceRedBlue * a + (destination & 0x00FF00FF) * rest);
    const Pixels alphaGreen =
        divide255RoundedPairs(sourceAlphaGreen * a + ((destination >> 8) & 0x00FF00FF) * rest);
    return (alphaGreen << 8) | redBlue;
}

#pragma GCC diagnostic pop

inline TColor32 blendPixel(TColor32 source, TColor32 destination) {
    return blendPixels(source, destination);
}

// Blends `count` source pixels over as many destination pixels.
void blendRow(const TColor32* source, TColor32* destination, int count);

// A 32-bit ARGB raster, rows top-down and contiguous, the layout of QImage::Format_ARGB32.
class Bitmap32 {
public:
    Bitmap32() = default;
    Bitmap32(int width, int height, TColor32 fill = 0);

    void setSize(int width, int height, TColor32 fill = 0);
    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    bool sameSize(const Bitmap32& other) const {
        return width_ == other.width_ && height_ == other.height_;
    }
    TRect boundsRect() const { return {0, 0, width_, height_}; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    TColor32 pixel(int x, int y) const { return pixels_[index(x, y)]; }
    void setPixel(int x, int y, TColor32 c) { pixels_[index(x, y)] = c; }

    TColor32* scanLine(int y) { return pixels_.data() + std::size_t(y) * width_; }
    const TColor32* scanLine(int y) const { return pixels_.data() + std::size_t(y) * width_; }
    TColor32* bits() { return pixels_.data(); }
    const TColor32* bits() const { return pixels_.data(); }
    std::size_t pixelCount() const { return pixels_.size(); }
    std::size_t byteCount() const { return pixels_.size() * sizeof(TColor32); }

    DrawMode drawMode() const { return drawMode_; }
    void setDrawMode(DrawMode mode) { drawMode_ = mode; }

    void clear(TColor32 c);
    // Rectangles are clipped to the bitmap.
    void fillRect(TRect r, TColor32 c);
    void frameRect(TRect r, TColor32 c);

    // Draws `source` (or its part `sourceRect`) with its top-left corner at (x, y), opaque or
    // blended after the source's draw mode; clipped at both bitmaps' edges.
    void draw(int x, int y, const Bitmap32& source);
    void draw(int x, int y, const Bitmap32& source, TRect sourceRect);
    // The same with the draw mode given here instead of the source's.
    void draw(int x, int y, const Bitmap32& source, TRect sourceRect, DrawMode mode);
    // Copies a part of this bitmap into a new one of that part's size (clipped).
    Bitmap32 copyRect(TRect r) const;

    bool operator==(const Bitmap32& other) const;

    // A view of the pixels without a copy; valid while this bitmap is neither resized nor freed.
    QImage asImage() const;

private:
    std::size_t index(int x, int y) const { return std::size_t(y) * width_ + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<TColor32> pixels_;
    DrawMode drawMode_ = DrawMode::Opaque;
};
