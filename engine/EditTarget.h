#pragma once

#include "engine/Bitmap32.h"

// What a tool works on: the working sheet within the current cell, or the working icon when
// the icon is edited. Reads and writes stay inside `area`, which is cut to the bitmap whatever
// the cell geometry of a loaded project claims.
struct EditTarget {
    Bitmap32& bitmap;
    const Bitmap32& pickSource; // the composed picture of the same side
    TRect area;
    bool icon;

    bool usable() const { return !area.isEmpty(); }
    // A pixel relative to the cell or icon, moved into the area and made absolute.
    TPoint clamp(TPoint point) const;
};

EditTarget editTarget();
