/*
 * Draws a 32 × 32 envelope pixel by pixel and packs it as a 40-byte info header followed by 32-bit
 * pixels, for the sending window's icon. envelopeAt works top-down; SendIconBytes flips the rows
 * while writing.
 */
#include "crashreport/send/SendIcon.h"

#include "crashreport/toolkit/files/ByteOrder.h"

#include <algorithm>

namespace {

constexpr int side = 32;

struct Pixel {
    unsigned char blue, green, red, alpha;
};

// Top-down: the envelope's body from (3, 7) to (28, 24), its edge and the flap's two lines.
Pixel envelopeAt(int x, int y) {
    const bool inside = x >= 3 && x <= 28 && y >= 7 && y <= 24;
    if (!inside) {
        return {0, 0, 0, 0};
    }
    const bool edge = x == 3 || x == 28 || y == 7 || y == 24;
    const int fromSide = std::min(x - 3, 28 - x);
    // The flap runs from the top corners down to the middle: x = 3 gives y = 7, x = 15 or 16 gives
    // fromSide 12 and y = 17.
    const bool flap = y == 7 + fromSide * 10 / 12;
    if (edge || flap) {
        return {140, 70, 40, 255};
    }
    return {200, 240, 250, 255};
}

} // namespace

std::string SendIconBytes() {
    // 40 + 32 * 32 * 4 = 4136 bytes, zero-filled, so every header field not set below stays 0.
    std::string bytes(40 + side * side * 4, '\0');
    auto* header = reinterpret_cast<unsigned char*>(bytes.data());
    storeLittle32(header, 40);
    storeLittle32(header + 4, side);
    storeLittle32(header + 8, side);
    header[12] = 1;  // planes
    header[14] = 32; // bits per pixel
    for (int row = 0; row < side; ++row) {
        // Row 0 of the output is the picture's bottom line, y = 31.
        const int y = side - 1 - row; // bottom-up
        for (int x = 0; x < side; ++x) {
            const Pixel p = envelopeAt(x, y);
            unsigned char* out = header + 40 + (row * side + x) * 4;
            out[0] = p.blue;
            out[1] = p.green;
            out[2] = p.red;
            out[3] = p.alpha;
        }
    }
    return bytes;
}
