#pragma once

class Bitmap32;

// Sets rows 0, 32, 64 and 96 (the top row of each sprite-sheet cell row) to transparent white
// over the whole width; rows beyond the bitmap are skipped.
void applyRowMask(Bitmap32& image);

// Commits the working bitmap of the side being edited (`currentIcon` when the current cell is
// (-1, -1), else `currentImage`) to the current layer, masked first when the icon mask is on.
void commitWorkingBitmap(bool replaceLast);

// Commits both working bitmaps, icon first, each masked when the icon mask is on.
void commitAfterIconChange();
