#pragma once

// Commits the working bitmap of the side being edited (`currentIcon` when the current cell is
// (-1, -1), else `currentImage`) to the current layer, masked first when the icon mask is on.
void commitWorkingBitmap(bool replaceLast);

// Commits both working bitmaps, icon first, each masked when the icon mask is on.
void commitAfterIconChange();
