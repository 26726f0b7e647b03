#pragma once

#include "engine/Bitmap32.h"
#include "engine/Types.h"

#include <cstdint>
#include <string>

// What the tools are doing: the current tool, the modifier keys, the stroke under way, the
// rectangle selection and its floating pixels, the filter preview, the drag of the cell marks
// and the clipboards.
struct ToolState {
    std::uint8_t currentTool = 0;
    // Modifier keys as the message hook last saw them.
    bool shiftKeyDown = false;
    bool ctrlKeyDown = false;
    bool altKeyDown = false;

    // The board stroke under way.
    bool boardMouseDown = false;
    std::uint8_t boardMouseButton = 0; // 0 left, 1 right

    TRect selectionRect{-1, -1, -1, -1};
    Bitmap32 selectionBuffer;
    Bitmap32 selectionBackup;
    bool selectionActive = false;
    bool selectionFloating = false;
    bool selectionDragging = false;
    bool filterPreviewActive = false;
    TPoint selectionStartCell{-1, -1}; // currentCell when the dragged rectangle began
    TPoint selectionDragAnchor;        // pixel of the last drag step

    int selectionShiftX = 0; // the cell marks are shown shifted by this many cells
    int selectionShiftY = 0;
    std::string sheetSelectionBackup; // the cell marks as the image mode set them
    bool cellsCopied = false;         // cellClipboard holds the marked cells
    bool cellDragActive = false;
    TPoint cellDragStart; // column and row of the last step of a drag of the marks
    TPoint previousCell;

    Bitmap32 clipboardImage;
    TRect clipboardRect; // where the content came from, relative to the cell (or icon)
    bool clipboardFilled = false;
    Bitmap32 cellClipboard;
    Bitmap32 cellScratch;
};
