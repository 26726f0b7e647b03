#pragma once

#include "engine/Types.h"

struct Document;
struct ToolState;

// The marked cells of the sprite-sheet view (`selectedSubImages`), their shift while they are
// dragged, and the popup menu that copies, cuts and pastes whole cells through a sheet-sized
// cell clipboard.

// Whether the mark shown at cell (c, r) is set: the cell (c, r) shifted like the marks is
// marked. Cells outside the grid or the text are not.
bool cellMarked(const Document& doc, const ToolState& tools, int c, int r);

// The tints over marked cells: red, or blue while the marks are shifted.
void setCellMarkTints(bool shifted);

enum class SheetButton { Left, Right };

// Mouse on the sprite-sheet view, in the view's coordinates (inside its one-pixel border). A
// press answers whether it asks for the popup menu at the cursor: a right press on a marked
// cell while the marks differ from those the mode set.
bool sheetMouseDown(TPoint point, SheetButton button, bool ctrl);
void sheetMouseMove(TPoint point);
void sheetMouseUp();

// What the popup enables when it opens.
struct CellPopupItems {
    bool copy = false;
    bool cut = false;
    bool paste = false;
    bool deselectAll = true;
    bool reset = false;
    friend bool operator==(const CellPopupItems&, const CellPopupItems&) = default;
};
CellPopupItems cellPopupItems();

void popupCopyCells();
void popupCutCells();
// Blends the copied cells onto the sheet where the shifted marks show them.
void popupPasteCells();
void popupDeselectAll();
void popupResetShift();
