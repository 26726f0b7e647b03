#pragma once

#include "engine/Types.h"

#include <optional>
#include <utility>
#include <vector>

class Bitmap32;

// The edge-correction weight of a pixel itself; the filter's strength weighs its darkest
// neighbour against it.
constexpr int edgeCentreWeight = 20;

// Moves the HLS of every pixel that is not fully transparent (and, with `onlyColor`, has that
// RGB), keeping its alpha. All deltas 0 change nothing, since the HLS round trip is lossy.
void shiftBitmapColors(Bitmap32& bitmap, int dH, int dL, int dS,
                       std::optional<TColor> onlyColor = std::nullopt);

// The colour changer. Without apply: previews on the composed bitmaps (the current cell or
// the icon) and renders the board; the document stays. With apply: recolours the whole sheet or
// the icon, commits, and with `onlyCurrent` shifts the primary colour the same way.
void applyColorAdjust(int dH, int dL, int dS, bool onlyCurrent, bool apply);
// Previews the colour changer on the floating selection.
void adjustWorkingPreview(int dH, int dL, int dS, bool onlyCurrent);

// Darkens every opaque pixel towards its darkest opaque 3 × 3 neighbour by weight : 20.
void edgeCorrectBitmap(Bitmap32& bitmap, int weight);
// Edge correction of the side being edited, committed.
void applyFilterToWorking(int weight);

// The first pair (i, j), i < j in list order, of least RGB distance; at least two colours.
std::pair<std::size_t, std::size_t> closestColorPair(const std::vector<TColor>& colors);
// Merges the two closest colours of image and icon together (the first such pair in the text
// order of the colour list), `count` times, keeping at least one colour.
void reducePaletteByOne(Bitmap32& image, Bitmap32& icon, int count);

// Fills every 2 × 2 block from (1, 1) on with its least pixel value as an unsigned ARGB number;
// column 0, row 0 and an incomplete last block stay.
void pixelate2x2(Bitmap32& bitmap);

// The filter buttons: each changes the working bitmaps, commits both and refreshes.
void reducePalette();
void pixelateIcon();
void clearIcon();
void foregroundToBackground();

// After a colour panel changed the current colours.
void commitColorChange();
