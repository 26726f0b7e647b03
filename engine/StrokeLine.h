#pragma once

#include "engine/Types.h"

#include <vector>

// Tools whose strokes paint every pixel the mouse passes over: between two mouse reports the
// stroke takes the straight line, as if the mouse had reported each pixel on it.
bool toolFollowsMouse(int tool);

// The pixels of the straight line from `from` to `to`, each once and in order, without `from`
// and ending at `to`; empty when they are the same pixel.
std::vector<TPoint> linePixelsAfter(TPoint from, TPoint to);
