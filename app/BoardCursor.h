#pragma once

#include "engine/Types.h"

class QWidget;

// What the board's cursor depends on.
struct BoardCursorQuery {
    int tool = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    int grey = 255; // grey level of the pixel under the mouse
    bool selectionDragging = false;
    bool selectionActive = false;
    bool pixelInSelection = false;
    bool defaultCursorOnly = false;
};

// The cursor index (0 the default arrow, 1..31 as in Cursors.h) for the board.
int chooseBoardCursor(const BoardCursorQuery& query);
// The query for a point of the board (board window coordinates) from the program's state.
BoardCursorQuery boardCursorQueryAt(TPoint boardPos);
// Gives the board the cursor for the point when it differs from the one it shows; returns the
// cursor's index.
int setBoardCursor(QWidget& board, TPoint boardPos);
