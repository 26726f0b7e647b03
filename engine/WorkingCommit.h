#pragma once

#include "engine/Types.h"

// Commits the working bitmap of the side being edited (`currentIcon` when the current cell is
// (-1, -1), else `currentImage`) to the current layer, masked first when the icon mask is on.
void commitWorkingBitmap(bool replaceLast);
// The same for an edit that changed the working bitmap only inside `changed`, so that the
// commit, its history step and the next refresh work on that part alone.
void commitWorkingBitmap(bool replaceLast, TRect changed);

// Commits both working bitmaps, icon first, each masked when the icon mask is on.
void commitAfterIconChange();
// The same when the working sheet changed only inside `imageChanged` (empty: not at all).
void commitAfterIconChange(TRect imageChanged);
