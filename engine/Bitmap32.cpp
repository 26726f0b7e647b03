#include "engine/Bitmap32.h"

#include <algorithm>
#include <cstring>

namespace {

// Eight pixels, one vector register with AVX2. Only inlined code takes them (see blendPixels).
using EightPixels = TColor32 __attribute__((vector_size(32)));

} // namespace

#pragma GCC diagnostic ignored "-Wpsabi"

// Runs of transparent source pixels are common in layer art: a chunk of them is skipped without
// a write. Each chunk is blended as one vector of pixels, without a branch; with AVX2 where the
// processor has it, whose 32-bit multiplies take the whole chunk at once.
// A composition reads many layers a band at a time, short runs the processor's own prefetch
// barely starts on before the next layer: without reading ahead, the blend waits on memory
// for most of its time.
__attribute__((target_clones("avx2", "default"))) void blendRow(const TColor32* source,
                                                                TColor32* destination, int count) {
    constexpr int chunk = 8;
    constexpr int pixelsPerCacheLine = 16;
    constexpr int readAhead = 1024;
    int i = 0;
    for (; i + chunk <= count; i += chunk) {
        if (i % pixelsPerCacheLine == 0) {
            __builtin_prefetch(source + i + readAhead);
        }
        EightPixels from, to;
        std::memcpy(&from, source + i, sizeof from);
        const EightPixels alpha = from >> 24;
        TColor32 anyAlpha = 0;
        for (int k = 0; k < chunk; ++k) {
            anyAlpha |= alpha[k];
        }
        if (anyAlpha == 0) {
            continue;
        }
        std::memcpy(&to, destination + i, sizeof to);
        to = blendPixels(from, to);
        std::memcpy(destination + i, &to, sizeof to);
    }
    for (; i < count; ++i) {
        destination[i] = blendPixel(source[i], destination[i]);
    }
}

Bitmap32::Bitmap32(int width, int height, TColor32 fill) {
    setSize(width, height, fill);
}

void Bitmap32::setSize(int width, int height, TColor32 fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(std::size_t(width_) * height_, fill);
}

void Bitmap32::clear(TColor32 c) {
    std::fill(pixels_.begin(), pixels_.end(), c);
}

void Bitmap32::fillRect(TRect r, TColor32 c) {
    r = intersect(r, boundsRect());
    if (r.isEmpty()) {
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        std::fill_n(scanLine(y) + r.left, r.width(), c);
    }
}

void Bitmap32::frameRect(TRect r, TColor32 c) {
    if (r.isEmpty()) {
        return;
    }
    fillRect({r.left, r.top, r.right, r.top + 1}, c);
    fillRect({r.left, r.bottom - 1, r.right, r.bottom}, c);
    fillRect({r.left, r.top, r.left + 1, r.bottom}, c);
    fillRect({r.right - 1, r.top, r.right, r.bottom}, c);
}

void Bitmap32::draw(int x, int y, const Bitmap32& source) {
    draw(x, y, source, source.boundsRect());
}

void Bitmap32::draw(int x, int y, const Bitmap32& source, TRect sourceRect) {
    draw(x, y, source, sourceRect, source.drawMode());
}

void Bitmap32::draw(int x, int y, const Bitmap32& source, TRect sourceRect, DrawMode mode) {
    sourceRect = intersect(sourceRect, source.boundsRect());
    // Clip the destination, then move the source rectangle by what was cut off.
    const TRect target =
        intersect({x, y, x + sourceRect.width(), y + sourceRect.height()}, boundsRect());
    if (target.isEmpty()) {
        return;
    }
    const int sx = sourceRect.left + (target.left - x);
    const int sy = sourceRect.top + (target.top - y);
    const bool blend = mode == DrawMode::Blend;
    for (int row = 0; row < target.height(); ++row) {
        const TColor32* from = source.scanLine(sy + row) + sx;
        TColor32* to = scanLine(target.top + row) + target.left;
        if (blend) {
            blendRow(from, to, target.width());
        } else {
            std::memmove(to, from, std::size_t(target.width()) * sizeof(TColor32));
        }
    }
}

Bitmap32 Bitmap32::copyRect(TRect r) const {
    r = intersect(r, boundsRect());
    if (r.isEmpty()) {
        return {};
    }
    Bitmap32 part(r.width(), r.height());
    for (int y = 0; y < r.height(); ++y) {
        std::memcpy(part.scanLine(y), scanLine(r.top + y) + r.left,
                    std::size_t(r.width()) * sizeof(TColor32));
    }
    return part;
}

bool Bitmap32::operator==(const Bitmap32& other) const {
    return sameSize(other) && pixels_ == other.pixels_;
}

QImage Bitmap32::asImage() const {
    return QImage(reinterpret_cast<const uchar*>(pixels_.data()), width_, height_,
                  width_ * int(sizeof(TColor32)), QImage::Format_ARGB32);
}
