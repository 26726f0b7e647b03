#pragma once

#include "engine/Bitmap32.h"

// Sets to mask black the 3-pixel border of an icon and the 5 × 5 notches of its corners; every
// other pixel stays.
void applyIconMask(Bitmap32& icon);
