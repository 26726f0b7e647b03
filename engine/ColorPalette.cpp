/*
 * Draws the board's colour palette: a 20 × 20 grid of 16-pixel cells inside a one-pixel black
 * frame. Each cell shows its entry's colour; an empty entry (0) shows the empty colour plus white
 * marks towards its used neighbours. `drawColorPalette` sizes the image, then redraws either every
 * cell or one highlighted cell through `drawPaletteCell`, which places cells with
 * `paletteCellRect`. `initialColorPalette` builds the starting entries from a sparse table of
 * index and colour.
 */
#include "engine/ColorPalette.h"

namespace {

constexpr int entryCount = paletteColumns * paletteRows;
constexpr TColor32 black = 0xFF000000;

// Positions outside the grid count as unused, so border cells get no marks facing outwards.
bool isUsed(const ColorPaletteEntries& palette, int column, int row) {
    return column >= 0 && column < paletteColumns && row >= 0 && row < paletteRows &&
           palette[std::size_t(row * paletteColumns + column)] != 0;
}

// White marks on an empty cell: a strip along each side that faces a used neighbour and a dot
// in each corner that faces one diagonally.
void drawNeighbourMarks(Bitmap32& image, const ColorPaletteEntries& palette, int index, TRect r) {
    // An index maps row by row, for example 83 is column 3, row 4.
    const int column = index % paletteColumns;
    const int row = index / paletteColumns;
    const int last = paletteCellSize - 1;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || !isUsed(palette, column + dx, row + dy)) {
                continue;
            }
            // The near edge is taken for a negative offset and the far edge otherwise; each branch
            // below uses only the coordinate whose offset is not 0.
            const int x = dx < 0 ? r.left : r.left + last;
            const int y = dy < 0 ? r.top : r.top + last;
            if (dx == 0) {
                // The strip is one pixel thick and stops one pixel short of each corner, which
                // stays free for a diagonal dot.
                image.fillRect({r.left + 1, y, r.right - 1, y + 1}, opaqueWhite);
            } else if (dy == 0) {
                image.fillRect({x, r.top + 1, x + 1, r.bottom - 1}, opaqueWhite);
            } else {
                image.setPixel(x, y, opaqueWhite);
            }
        }
    }
}

} // namespace

ColorPaletteEntries initialColorPalette() {
    static constexpr std::pair<int, TColor> entries[] = {
        {8, 0xAEC2C2},   {28, 0x94A3A8},  {48, 0x82848C},  {68, 0x67686F},  {83, 0xFCF7E8},
        {84, 0xDADAC8},  {85, 0xBCAEAE},  {86, 0x988B8E},  {87, 0x756C6D},  {88, 0x554955},
        {89, 0x7C6E79},  {90, 0x93949F},  {91, 0xB1C6CD},  {92, 0xD5ECF1},  {104, 0xC6B39A},
        {108, 0x805678}, {121, 0x3C2130}, {122, 0x57383E}, {123, 0x7C6950}, {124, 0xA49A70},
        {128, 0xA562B5}, {144, 0x787A5C}, {148, 0xB09DD2}, {164, 0x4B5044}, {165, 0x5D7461},
        {166, 0x6A9A82}, {167, 0x7CC0AF}, {180, 0x87C5C2}, {181, 0x68A18F}, {182, 0x567664},
        {183, 0x49504B}, {184, 0x57383E}, {204, 0x463E42}, {205, 0x4C5D4D}, {206, 0x5A8768},
        {207, 0x6CAC91}, {224, 0x63615F}, {244, 0x7E7E77}, {245, 0xA4A7A0}, {246, 0xC8CAC4},
        {247, 0xE9E9E2},
    };
    // Value-initialised, so every index the table does not name stays 0, that is empty.
    ColorPaletteEntries palette{};
    for (const auto& [index, color] : entries) {
        palette[std::size_t(index)] = color;
    }
    return palette;
}

TRect paletteCellRect(int index) {
    // For example, index 21 is column 1, row 1, giving a cell from (17, 17) to (33, 33).
    const int left = 1 + (index % paletteColumns) * paletteCellSize;
    const int top = 1 + (index / paletteColumns) * paletteCellSize;
    return {left, top, left + paletteCellSize, top + paletteCellSize};
}

void drawPaletteCell(Bitmap32& image, const ColorPaletteEntries& palette, int index,
                     bool highlight) {
    // This guard lets callers pass any index, including -1.
    if (index < 0 || index >= entryCount) {
        return;
    }
    const TRect r = paletteCellRect(index);
    const TColor color = palette[std::size_t(index)];
    if (color != 0) {
        image.fillRect(r, toColor32(color));
    } else {
        image.fillRect(r, toColor32(emptyPaletteColor));
        drawNeighbourMarks(image, palette, index, r);
    }
    if (highlight) {
        // Black outside, white inside: visible on any colour.
        image.frameRect(r, black);
        // The inner frame is one pixel in from the black one.
        image.frameRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, opaqueWhite);
    }
}

void drawColorPalette(Bitmap32& image, const ColorPaletteEntries& palette, int index) {
    // The image is resized only when its side is wrong, so a correctly sized image keeps its
    // pixels.
    if (image.width() != paletteImageSide || image.height() != paletteImageSide) {
        image.setSize(paletteImageSide, paletteImageSide, black);
    }
    if (index == -1) {
        for (int i = 0; i < entryCount; ++i) {
            drawPaletteCell(image, palette, i, false);
        }
    } else {
        drawPaletteCell(image, palette, index, true);
    }
    // The outer frame is redrawn on every call, because the cell rectangles start one pixel inside
    // it.
    image.frameRect(image.boundsRect(), black);
}
