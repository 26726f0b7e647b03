#pragma once

#include "engine/Bitmap32.h"

// Sets the 4-connected region of pixels equal (all 32 bits) to the one at `start` to
// `fillColour`, inside `clip` (cut to the bitmap). Nothing happens when the start pixel lies
// outside the clip or already has the fill colour.
void floodFill(Bitmap32& bitmap, TPoint start, TColor32 fillColour, TRect clip);
