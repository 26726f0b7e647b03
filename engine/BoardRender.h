#pragma once

#include "engine/Types.h"

#include <vector>

class Bitmap32;

// Rebuilds `boardBitmap`: the edited cell or icon of the composed bitmap at the board's zoom in
// a black frame, the grid from zoom 5, and with the Rect tool the selection. Only the part
// `boardVisibleRect` (all when empty) of the picture is redrawn.
void renderBoard();

// One line of the selection drawing, from `from` to `to` with the end point excluded; lines are
// horizontal or vertical.
struct SelectionLine {
    TPoint from;
    TPoint to;
};

// The outline of a floating selection's content, in the buffer's pixel coordinates: along its
// outer edges around the runs of pixels that are not fully transparent, and between
// neighbouring rows and columns around the runs where the alpha differs.
std::vector<SelectionLine> contentOutline(const Bitmap32& buffer);
