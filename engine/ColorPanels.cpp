#include "engine/ColorPanels.h"

#include "engine/Board.h"
#include "engine/ColorMath.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

namespace {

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
                image.setPixel(x, y, opaqueWhite);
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

// What one tick may spend, about 10 ms of a quiet machine, so that the scan of a large sheet of
// many colours (2400 × 2400, a colour of its own in every pixel) ends within about two seconds
// while no tick stalls the editor. A pixel costs one unit, a colour seen for the first time (its
// hue, its place among the kept ones) about as much as 10 pixels. A tick scans cells until it
// has spent that; a larger cell is scanned some rows at a time, over several ticks.
constexpr std::size_t newColorCost = 10;
constexpr std::size_t usedColorTickBudget = 4'000'000;

// Collects rows of `cell` from `firstRow` that the budget surely pays for, one row at least;
// returns the row after them.
int collectCellRows(const Document& doc, ToolState& tools, ViewCaches& caches, TPoint cell,
                    int firstRow, std::size_t& budget) {
    const TRect r = cellRect(doc, cell);
    const std::size_t width = std::size_t(std::max(r.width(), 1));
    const std::size_t affordable = budget / (width * (1 + newColorCost));
    const int rows = int(std::min<std::size_t>(std::max<std::size_t>(affordable, 1),
                                               std::size_t(std::max(r.height() - firstRow, 0))));
    if (rows == 0) {
        return firstRow;
    }
    UsedColorSet& found = caches.colorPanels.usedColorScan;
    const std::size_t before = found.size();
    const int top = r.top + firstRow;
    tools.cellScratch = doc.currentImage.copyRect({r.left, top, r.right, top + rows});
    found.addPixels(tools.cellScratch);
    const std::size_t spent = std::size_t(rows) * width + (found.size() - before) * newColorCost;
    budget -= std::min(budget, spent);
    return firstRow + rows;
}

// The next cell, row by row.
void advanceScan(const Document& doc, ViewCaches& caches) {
    TPoint& pos = caches.usedColorScanPos;
    if (++pos.x > doc.lastCell.x) {
        pos = {0, pos.y + 1};
    }
}

// The scan position moves past a cell as it is begun, so that a reset to (0, 0) always starts
// a new scan.
void beginCell(const Document& doc, ViewCaches& caches) {
    caches.colorPanels.usedColorSlice = {caches.usedColorScanPos, 0, true};
    advanceScan(doc, caches);
}

// Goes on with the begun cell as far as the budget pays.
void continueCell(const Document& doc, ToolState& tools, ViewCaches& caches, std::size_t& budget) {
    auto& slice = caches.colorPanels.usedColorSlice;
    slice.row = collectCellRows(doc, tools, caches, slice.cell, slice.row, budget);
    slice.pending = slice.row < cellRect(doc, slice.cell).height();
}

// The used colours as far as anyone looks at them: the swatches that fit the panel and the
// dialog's custom colours.
std::size_t shownUsedColorCount(const ColorPanelState& p) {
    const int swatches =
        (p.usedColors.width() / usedColorCellSize) * (p.usedColors.height() / usedColorCellSize);
    return std::size_t(std::max(swatches, 15));
}

// What a scan keeps: the shown colours, and room for a panel that grows meanwhile.
constexpr std::size_t usedColorsKeptAtLeast = 1024;

void showUsedColors(ColorPanelState& p) {
    p.usedColorList = p.usedColorScan.firstInHueOrder(shownUsedColorCount(p));
    drawColorSwatches(p.usedColors, p.usedColorList, -1, usedColorCellSize);
    vars().services.view->colorPanelsChanged();
}

} // namespace

void drawColorWindow(Bitmap32& image, TColor windowColor, const TAppSettings& settings,
                     int currentTool) {
    const ColorWindowGeometry g{image.width(), image.height()};
    const int w = g.width;
    const int h = g.height;
    image.clear(toColor32(windowColor));
    if (settings.alphaOnRightClick && currentTool == toolBrush) {
        drawHatchedRectangle(image, g.back(), settings.alphaColor);
        drawRectangle(image, {w - 15, h / 3, w - 5, h / 3 + 10}, settings.secondaryColor);
        drawRectangle(image, g.front(), settings.primaryColor);
    } else if (currentTool == toolAlpha || currentTool == toolFillAlpha) {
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

void buildShadingList(TColor color, std::vector<TColor>& list, int& selectedIndex) {
    const HlsColor hls = colorRGBToHLS(color);
    list.clear();
    for (int i = 1; i <= shadingStepCount; ++i) {
        list.push_back(colorHLSToRGB(hls.h, 3 * i + 3, hls.s));
    }
    selectedIndex = findClosestColorIndex(color, list);
}

int findClosestColorIndex(TColor color, const std::vector<TColor>& list) {
    const int lightness = colorRGBToHLS(color).l;
    int best = -1;
    int bestDifference = 0;
    for (int i = 0; i < int(list.size()); ++i) {
        const int difference = std::abs(colorRGBToHLS(list[std::size_t(i)]).l - lightness);
        if (best < 0 || difference < bestDifference) {
            best = i;
            bestDifference = difference;
        }
    }
    return best;
}

TRect swatchRect(const Bitmap32& bitmap, int k, int swatchSize) {
    const int columns = bitmap.width() / swatchSize;
    const int rows = bitmap.height() / swatchSize;
    if (columns <= 0 || k < 0 || k / columns >= rows) {
        return {};
    }
    const int c = k % columns;
    const int r = k / columns;
    return {c * swatchSize + 1, r * swatchSize + 1, (c + 1) * swatchSize + 1,
            (r + 1) * swatchSize + 1};
}

void drawColorSwatches(Bitmap32& bitmap, const std::vector<TColor>& list, int selectedIndex,
                       int swatchSize) {
    bitmap.clear(opaqueWhite);
    bitmap.frameRect(bitmap.boundsRect(), penBlack);
    for (int k = 0; k < int(list.size()); ++k) {
        const TRect r = swatchRect(bitmap, k, swatchSize);
        if (r.isEmpty()) {
            break;
        }
        const TColor color = list[std::size_t(k)];
        bitmap.fillRect(r, toColor32(color));
        if (k == selectedIndex) {
            bitmap.frameRect(r, colorRGBToHLS(color).l < 123 ? opaqueWhite : penBlack);
        }
    }
}

int clampedMixerSteps(int steps) {
    return std::clamp(steps, minMixerSteps, maxMixerSteps);
}

TColor mixerShapePen(TColor color) {
    return getGreyLevel(color) < 128 ? 0xFFFFFF : 0;
}

void drawColorMixer(Bitmap32& image, TColor first, TColor last, int steps) {
    const int w = image.width();
    const int h = image.height();
    if (image.isEmpty()) {
        return;
    }
    image.frameRect(image.boundsRect(), opaqueWhite);
    image.fillRect({0, 0, w, 1}, penBlack);
    image.fillRect({0, h - 1, w, h}, penBlack);
    const int n = clampedMixerSteps(steps);
    const double bandWidth = double(w) / (n + 1);
    auto bandColor = [&](int i) { return blendColors(last, first, double(i) / n); };
    auto bandLeft = [&](int i) { return int(std::floor(i * bandWidth)); };
    for (int i = 0; i <= n; ++i) {
        image.fillRect({bandLeft(i), 0, int(std::ceil((i + 1) * bandWidth)), h},
                       toColor32(bandColor(i)));
    }
    // The panel's own picture, always opaque: its numbers may be painted on it directly.
    QImage canvas(reinterpret_cast<uchar*>(image.bits()), w, h, w * int(sizeof(TColor32)),
                  QImage::Format_ARGB32);
    QPainter painter(&canvas);
    QFont font("Verdana");
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i <= n; ++i) {
        painter.setPen(QColor::fromRgb(toColor32(mixerShapePen(bandColor(i)))));
        painter.drawText(QRect(bandLeft(i) + 3, 3, w, h), Qt::AlignLeft | Qt::AlignTop,
                         QString::number(i + 1));
    }
}

bool drawHueLightnessField(Bitmap32& image, int startColumn, int bandCount) {
    const int w = image.width();
    const int h = image.height();
    if (w < 3 || h < 3 || bandCount <= 0) {
        return true;
    }
    if (startColumn == 0) {
        drawRectangle(image, image.boundsRect(), 0x808080);
    }
    const int b = (w + bandCount - 1) / bandCount;
    std::vector<int> saturations(static_cast<std::size_t>(h));
    for (int y = 1; y <= h - 2; ++y) {
        saturations[std::size_t(y)] = int(roundHalfEven(double(h - y) / h * hlsMax));
    }
    for (int k = 0; k <= bandCount; ++k) {
        const int x = std::min(k * b + 1 + startColumn, w - 2);
        const int end = std::min((k + 1) * b + 1, w - 1);
        if (x >= end) {
            continue;
        }
        const int hue = int(roundHalfEven(double(x) / w * hlsMax));
        for (int y = 1; y <= h - 2; ++y) {
            std::fill(image.scanLine(y) + x, image.scanLine(y) + end,
                      toColor32(colorHLSToRGB(hue, 128, saturations[std::size_t(y)])));
        }
    }
    return startColumn + 1 >= b;
}

TPoint colorToSelectPos(const Bitmap32& image, TColor color) {
    const HlsColor hls = colorRGBToHLS(color);
    return {int(roundHalfEven(hls.h / double(hlsMax) * image.width())),
            int(roundHalfEven((1 - hls.s / double(hlsMax)) * image.height()))};
}

std::vector<std::string> customColorEntries(TColor primary, const std::vector<TColor>& used) {
    std::vector<std::string> entries{"ColorA=" + colorToHex(primary)};
    for (int i = 0; i < 15; ++i) {
        const std::string name = std::string("Color") + char('B' + i) + "=";
        entries.push_back(name + (i < int(used.size()) ? colorToHex(used[std::size_t(i)])
                                                       : std::string("ffffff")));
    }
    return entries;
}

void drawColorPanels(bool updateShading) {
    Vars& v = vars();
    ColorPanelState& p = v.caches.colorPanels;
    const TAppSettings& s = v.services.appSettings;
    p.customColors = customColorEntries(s.primaryColor, p.usedColorList);
    if (!p.colorWindow.isEmpty()) {
        drawColorWindow(p.colorWindow, p.windowColor, s, v.tools.currentTool);
    }
    if (updateShading) {
        buildShadingList(s.primaryColor, p.pickerColorList, p.pickerSelectedIndex);
        drawColorSwatches(p.shading, p.pickerColorList, p.pickerSelectedIndex, pickerSwatchSize);
    }
    p.primaryMarker = colorToSelectPos(p.colorSelect, s.primaryColor);
    p.secondaryMarker = colorToSelectPos(p.colorSelect, s.secondaryColor);
    v.services.view->colorPanelsChanged();
}

bool updateUsedColors() {
    Vars& v = vars();
    std::size_t budget = usedColorTickBudget;
    if (v.caches.usedColorScanPos == TPoint{0, 0}) {
        drawColorPanels(true);
        ColorPanelState& panels = v.caches.colorPanels;
        panels.usedColorScan.clear(std::max(shownUsedColorCount(panels), usedColorsKeptAtLeast));
        if (v.services.appSettings.imageMode == imSpriteSheet) {
            panels.usedColorScan.addPixels(v.doc.currentIcon);
        }
        // A first look at the edited cell; the scan reaches all of it in turn.
        if (!v.doc.iconEdited()) {
            collectCellRows(v.doc, v.tools, v.caches, v.doc.currentCell, 0, budget);
        }
        beginCell(v.doc, v.caches);
        continueCell(v.doc, v.tools, v.caches, budget);
        return false;
    }
    const auto& slice = v.caches.colorPanels.usedColorSlice;
    while (budget > 0) {
        if (!slice.pending) {
            if (v.caches.usedColorScanPos.y > v.doc.lastCell.y) {
                break;
            }
            beginCell(v.doc, v.caches);
        }
        continueCell(v.doc, v.tools, v.caches, budget);
    }
    showUsedColors(v.caches.colorPanels);
    return !slice.pending && v.caches.usedColorScanPos.y > v.doc.lastCell.y;
}
