#include "engine/ColorPanels.h"

namespace {

constexpr TColor32 penBlack = 0xFF000000;
constexpr TColor32 hatchWhite = 0xFFFFFFFF;
constexpr int hatchSpacing = 8;

// A filled rectangle with a one-pixel black outline, right and bottom exclusive.
void drawRectangle(Bitmap32& image, TRect r, TColor fill) {
    image.fillRect(r, toColor32(fill));
    image.frameRect(r, penBlack);
}

// A rectangle of `fill` crossed by white diagonals in both directions.
void drawHatchedRectangle(Bitmap32& image, TRect r, TColor fill) {
    drawRectangle(image, r, fill);
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        for (int x = r.left + 1; x < r.right - 1; ++x) {
            if ((x + y) % hatchSpacing == 0 || (x - y) % hatchSpacing == 0) {
                image.setPixel(x, y, hatchWhite);
            }
        }
    }
}

// Pen line segments whose end point is left out, horizontal or vertical only.
void drawPolyline(Bitmap32& image, std::initializer_list<TPoint> points) {
    const TPoint* previous = nullptr;
    for (const TPoint& p : points) {
        if (previous) {
            const TPoint a = *previous;
            const int stepX = (p.x > a.x) - (p.x < a.x);
            const int stepY = (p.y > a.y) - (p.y < a.y);
            for (TPoint q = a; q != p; q = {q.x + stepX, q.y + stepY}) {
                if (image.contains(q.x, q.y)) {
                    image.setPixel(q.x, q.y, penBlack);
                }
            }
        }
        previous = &p;
    }
}

} // namespace

void drawColorWindow(Bitmap32& image, TColor windowColor, const TAppSettings& settings,
                     int currentTool) {
    const ColorWindowGeometry g{image.width(), image.height()};
    const int w = g.width;
    const int h = g.height;
    image.clear(toColor32(windowColor));
    if (settings.alphaOnRightClick && currentTool == brushTool) {
        drawHatchedRectangle(image, g.back(), settings.alphaColor);
        drawRectangle(image, {w - 15, h / 3, w - 5, h / 3 + 10}, settings.secondaryColor);
        drawRectangle(image, g.front(), settings.primaryColor);
    } else if (currentTool == alphaTool || currentTool == fillAlphaTool) {
        drawRectangle(image, g.back(), 0xFFFFFF);
        drawHatchedRectangle(image, g.front(), settings.alphaColor);
        const int right = 2 * (w / 3);
        drawRectangle(image, {right - 10, 5, right, 15}, settings.primaryColor);
    } else {
        drawRectangle(image, g.back(), settings.secondaryColor);
        drawRectangle(image, g.front(), settings.primaryColor);
    }
    drawPolyline(image, {{17, h - 13}, {10, h - 13}, {10, h - 20}});
    drawPolyline(image, {{w - 19, 10}, {w - 12, 10}, {w - 12, 17}});
}
