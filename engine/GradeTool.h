#pragma once

#include "engine/Bitmap32.h"

// The Grade tool's settings: `range` 0..100 (100 keeps the near colour everywhere), and
// two-by-two banding of the distance.
struct GradeStyle {
    int range = 80;
    bool twoByTwo = false;
};

// Paints the 4-connected region of pixels equal to the one at `start` inside `area` with a
// radial blend from `nearColour` at the start to `farColour`, opaque. The distance scale is
// half the area's diagonal.
void gradientFill(Bitmap32& bitmap, TPoint start, TColor nearColour, TColor farColour, TRect area,
                  GradeStyle style);
