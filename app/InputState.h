#pragma once

#include "engine/Types.h"

#include <QPoint>
#include <cstdint>

// What the keyboard handler, the board's mouse handlers and the tick share.
struct InputState {
    bool escKeyDown = false;
    // False while the layer-rename edit is open: only modifiers and Escape are handled.
    bool shortcutsEnabled = true;
    // Board coordinates: the last mouse position over the board and the pan anchor.
    QPoint lastBoardMousePos;
    // Guards every toolAction call against a second one from a nested event loop.
    bool toolBusy = false;
    TPoint lastBoardPixel;
    bool boardPanActive = false;
    bool tilePaintActive = false;
    std::uint8_t previousTool = 0;
    // Screen position where the help hint and Escape look for a tool window.
    QPoint hintCursorPos;
};

InputState& inputState();
void resetInputState();
