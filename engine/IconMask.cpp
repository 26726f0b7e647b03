/*
 * Blacks out an icon's frame in place.
 */
#include "engine/IconMask.h"

void applyIconMask(Bitmap32& icon) {
    const int w = icon.width();
    const int h = icon.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool border = x < 3 || y < 3 || x > w - 4 || y > h - 4;
            const bool nearLeft = x < 5;
            const bool nearRight = x > w - 6;
            const bool nearTop = y < 5;
            const bool nearBottom = y > h - 6;
            // For a 32-pixel side the border is 0..2 and 29..31, and a notch needs x in 0..4 or
            // 27..31 together with y in those ranges.
            const bool notch = (nearLeft || nearRight) && (nearTop || nearBottom);
            if (border || notch) {
                icon.setPixel(x, y, maskBlack);
            }
        }
    }
}
