#pragma once

#include "engine/Bitmap32.h"

#include <array>

inline constexpr int paletteColumns = 20;
inline constexpr int paletteRows = 20;
inline constexpr int paletteCellSize = 16;
// Cells sit inside a one-pixel black frame: cell (c, r) starts at (1 + 16c, 1 + 16r).
inline constexpr int paletteImageSide = paletteColumns * paletteCellSize + 2;
// What an empty entry (value 0) shows.
inline constexpr TColor emptyPaletteColor = 0x433740;

using ColorPaletteEntries = std::array<TColor, paletteColumns * paletteRows>;

// The palette of a new board: a few ramps, every other entry empty.
ColorPaletteEntries initialColorPalette();

// Where an entry's cell lies in the palette image.
TRect paletteCellRect(int index);

// Draws one cell; an empty one gets white marks on the sides and corners that face used
// neighbours. Indexes outside the palette draw nothing.
void drawPaletteCell(Bitmap32& image, const ColorPaletteEntries& palette, int index,
                     bool highlight);
// index -1: every cell without highlight; otherwise that cell highlighted. The image is sized
// and framed in black.
void drawColorPalette(Bitmap32& image, const ColorPaletteEntries& palette, int index);
