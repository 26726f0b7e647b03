#pragma once

#include "engine/Types.h"

#include <cstdint>
#include <vector>

// The drawing tools, as `currentTool` holds them.
enum TTool : std::uint8_t {
    toolBrush = 0,
    toolFill = 1,
    toolSelect = 2,
    toolRect = 3,
    toolSwap = 4,
    toolAlpha = 5,
    toolFillAlpha = 6,
    toolGrade = 7,
};

// The steps of a mouse stroke on the board.
enum ToolPhase { phaseDown = 0, phaseMove = 1, phaseUp = 2 };

// One step of a mouse stroke on the board with the current tool: phase 0 button down, 1 move to
// a new pixel, 2 button up. `point` is relative to the edited cell or icon and is clamped into
// it. The edit is committed to the current layer and the views are redrawn.
void toolAction(TPoint point, int phase);
// Phase 1 at each pixel of `path` in turn, committed once: the pixels that one mouse report
// brings make one history step.
void toolActionAlong(const std::vector<TPoint>& path);
