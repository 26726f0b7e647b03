#pragma once

#include "engine/Types.h"

// The rectangle a drag spans, whichever way it went: a drag from pixel 5 to pixel 2 gives
// 2..5, and a click without a move gives one pixel.
TRect normalizeRect(TRect r);

// The selection's "none" value.
constexpr TRect noSelection{-1, -1, -1, -1};
