#pragma once

#include "engine/Bitmap32.h"

// Cuts `rect` out of `target` (cut to the bitmap): returns its pixels, alpha-0 ones as
// transparent white, and leaves transparent white in their place.
Bitmap32 liftPixels(Bitmap32& target, TRect rect);
// Copies `buffer`, whose top-left lies at rect's, into `target` within `area`; never reads
// outside the buffer. With `keepUnderTransparent` the buffer's alpha-0 pixels are skipped.
void stampPixels(Bitmap32& target, const Bitmap32& buffer, TRect rect, TRect area,
                 bool keepUnderTransparent);
