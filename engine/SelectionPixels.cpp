/*
 * Moves rectangles of pixels between a bitmap and a separate buffer, in both directions.
 * liftPixels cuts them out and leaves transparency behind. stampPixels writes a buffer back,
 * clipped to the buffer, an allowed area and the bitmap.
 */
#include "engine/SelectionPixels.h"

#include <algorithm>

Bitmap32 liftPixels(Bitmap32& target, TRect rect) {
    // The buffer has the full rectangle's size even where the rectangle leaves the bitmap; that
    // part stays transparent white.
    Bitmap32 buffer(rect.width(), rect.height(), transparentWhite);
    const TRect inside = intersect(rect, target.boundsRect());
    for (int y = inside.top; y < inside.bottom; ++y) {
        for (int x = inside.left; x < inside.right; ++x) {
            const TColor32 c = target.pixel(x, y);
            // Every alpha-0 pixel becomes the same value, so transparent pixels compare equal
            // whatever colour they carried.
            buffer.setPixel(x - rect.left, y - rect.top, alphaOf(c) == 0 ? transparentWhite : c);
        }
    }
    target.fillRect(inside, transparentWhite);
    return buffer;
}

void stampPixels(Bitmap32& target, const Bitmap32& buffer, TRect rect, TRect area,
                 bool keepUnderTransparent) {
    const TRect bufferPlace{rect.left, rect.top, rect.left + buffer.width(),
                            rect.top + buffer.height()};
    // Clipping to bufferPlace stops reads past a buffer smaller than `rect`. A 4×4 rect at (10,10)
    // with a 2×2 buffer writes only x and y 10..11.
    const TRect place =
        intersect(intersect(intersect(rect, bufferPlace), area), target.boundsRect());
    for (int y = place.top; y < place.bottom; ++y) {
        for (int x = place.left; x < place.right; ++x) {
            const TColor32 c = buffer.pixel(x - rect.left, y - rect.top);
            if (!(keepUnderTransparent && alphaOf(c) == 0)) {
                target.setPixel(x, y, c);
            }
        }
    }
}
