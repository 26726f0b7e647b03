#pragma once

#include <algorithm>
#include <cstdint>

// Image pixels: 0xAARRGGBB. Interface and palette colours: 0x00BBGGRR (red in the low byte).
using TColor32 = std::uint32_t;
using TColor = std::uint32_t;

struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and bottom are exclusive.
struct TRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// The common part of two rectangles; empty when they do not meet.
constexpr TRect intersect(TRect a, TRect b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The smallest rectangle holding both; an empty one adds nothing.
inline TRect unionRect(TRect a, TRect b) {
    if (a.isEmpty()) {
        return b.isEmpty() ? TRect{} : b;
    }
    if (b.isEmpty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The rectangle moved by `by`.
constexpr TRect offsetRect(TRect r, TPoint by) {
    return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

constexpr TColor32 transparentWhite = 0x00FFFFFF;
constexpr TColor32 opaqueWhite = 0xFFFFFFFF;
constexpr TColor32 maskBlack = 0x00000000;
// The pen of lines and frames drawn on the panels and views.
constexpr TColor32 penBlack = 0xFF000000;

// The only two ways between the two colour orders.
constexpr TColor32 toColor32(TColor c, std::uint8_t alpha = 0xFF) {
    return (TColor32(alpha) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr TColor toColor(TColor32 c) {
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

constexpr std::uint8_t alphaOf(TColor32 c) {
    return std::uint8_t(c >> 24);
}
constexpr std::uint8_t redOf(TColor c) {
    return std::uint8_t(c);
}
constexpr std::uint8_t greenOf(TColor c) {
    return std::uint8_t(c >> 8);
}
constexpr std::uint8_t blueOf(TColor c) {
    return std::uint8_t(c >> 16);
}
constexpr TColor rgbColor(int r, int g, int b) {
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}

// The grey of the status line at rest and of the tile background where no tile lies.
constexpr TColor restGrey = 0xABABAB;
