/*
 * Keeps the sprite sheet's cell marks as a text of '0' and '1', one character per grid cell in
 * row-major order, plus a shift that moves where the marks are shown without changing the text.
 * Dragging a shown mark changes the shift and turns the tints blue; Ctrl-clicking toggles a mark
 * after dropping any shift and copy. Copy takes the marked cells' pixels into a sheet-sized
 * clipboard at their own places; paste blends that clipboard back moved by the shift, so the cells
 * land under the shifted marks. Cut and paste commit the working sheet and refresh all views.
 */
#include "engine/CellMarks.h"

#include "engine/Board.h"
#include "engine/EditOps.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"
#include "engine/WorkingCommit.h"

namespace {

constexpr TColor unshiftedTint = 0x0000FF; // red
constexpr TColor shiftedTint = 0xFF0000;   // blue
constexpr std::uint8_t tintAlpha = 64;
constexpr std::uint8_t tintFrameAlpha = 160;

bool shifted(const ToolState& tools) {
    return tools.selectionShiftX != 0 || tools.selectionShiftY != 0;
}

int cellCount(const Document& doc) {
    // lastCell holds the last column and row index, hence the + 1 on each.
    return (doc.lastCell.x + 1) * (doc.lastCell.y + 1);
}

// Marks shorter than the grid count as unmarked where they are missing.
void fitMarksToGrid(Document& doc) {
    // Only pads with '0'; a longer text is kept as it is, and a negative count pads nothing.
    const std::size_t count = std::size_t(std::max(cellCount(doc), 0));
    if (doc.selectedSubImages.size() < count) {
        doc.selectedSubImages.resize(count, '0');
    }
}

// Where cell (c, r) of the grid lies in the marks' text.
std::size_t markIndex(const Document& doc, int c, int r) {
    // Row-major with lastCell.x + 1 columns: with lastCell.x = 3, cell (1, 2) is at 2 × 4 + 1 = 9.
    return std::size_t(r) * std::size_t(doc.lastCell.x + 1) + std::size_t(c);
}

// Whether cell (c, r) of the grid is marked, unshifted; cells beyond the text are not.
bool markSet(const Document& doc, int c, int r) {
    const std::size_t i = markIndex(doc, c, r);
    return i < doc.selectedSubImages.size() && doc.selectedSubImages[i] == '1';
}

void resetShift(ToolState& tools) {
    // Drops the shift, brings back the red tints and repaints every view.
    tools.selectionShiftX = 0;
    tools.selectionShiftY = 0;
    setCellMarkTints(false);
    refreshAllViews(true, false);
}

void resetCellSelection(ToolState& tools) {
    // Also drops the copied cells, so paste is disabled again.
    tools.cellsCopied = false;
    resetShift(tools);
}

void toggleMark(Document& doc, TPoint cell) {
    // Padding first keeps the index inside the text.
    fitMarksToGrid(doc);
    char& mark = doc.selectedSubImages[markIndex(doc, cell.x, cell.y)];
    mark = mark == '1' ? '0' : '1';
    doc.project->changed = true;
    // The toggled cell stands in as the current cell only while drawSheetView draws it, then the
    // old one is restored; inset 1 is used when the toggled cell is the current one.
    const TPoint current = doc.currentCell;
    doc.currentCell = cell;
    drawSheetView(cell == current ? 1 : 0);
    doc.currentCell = current;
}

// Calls `f` with the area of every marked cell, unshifted.
template <typename F> void forEachMarkedCell(const Document& doc, F f) {
    for (int r = 0; r <= doc.lastCell.y; ++r) {
        for (int c = 0; c <= doc.lastCell.x; ++c) {
            if (markSet(doc, c, r)) {
                f(cellRect(doc, {c, r}));
            }
        }
    }
}

bool copyMarkedCells(Document& doc, ToolState& tools) {
    // A hidden layer is not copied, and the false answer makes cut do nothing.
    if (!doc.project->layerVisible()) {
        return false;
    }
    tools.cellsCopied = true;
    // The clipboard covers the whole sheet in transparent white; each marked cell is copied opaque
    // to its own place.
    tools.cellClipboard.setSize(doc.imageSize.x, doc.imageSize.y, transparentWhite);
    forEachMarkedCell(doc, [&](TRect area) {
        tools.cellClipboard.draw(area.left, area.top, doc.currentImage, area, DrawMode::Opaque);
    });
    return true;
}

} // namespace

bool cellMarked(const Document& doc, const ToolState& tools, int c, int r) {
    // The shown mark at (c, r) is the stored mark at (c + shift, r + shift); a shifted position
    // outside the grid shows none.
    const int shiftedC = c + tools.selectionShiftX;
    const int shiftedR = r + tools.selectionShiftY;
    if (shiftedC < 0 || shiftedR < 0 || shiftedC > doc.lastCell.x || shiftedR > doc.lastCell.y) {
        return false;
    }
    return markSet(doc, shiftedC, shiftedR);
}

void setCellMarkTints(bool isShifted) {
    Vars& v = vars();
    const TColor color = isShifted ? shiftedTint : unshiftedTint;
    // The tint is cell-sized with a stronger frame; the mark layer is two pixels smaller each way,
    // inside that frame.
    v.caches.sheetSelectionOverlay.setSize(v.doc.cellSize.x, v.doc.cellSize.y,
                                           toColor32(color, tintAlpha));
    v.caches.sheetSelectionOverlay.frameRect(v.caches.sheetSelectionOverlay.boundsRect(),
                                             toColor32(color, tintFrameAlpha));
    v.caches.sheetMarkLayer.setSize(v.doc.cellSize.x - 2, v.doc.cellSize.y - 2,
                                    toColor32(color, tintAlpha));
}

bool sheetMouseDown(TPoint point, SheetButton button, bool ctrl) {
    Vars& v = vars();
    const std::optional<TPoint> cell = sheetPointToCell(point);
    if (!cell) {
        return false;
    }
    // Ctrl always toggles, first dropping a shift or a copy made under the old marks.
    if (ctrl) {
        if (v.tools.cellsCopied || shifted(v.tools)) {
            resetCellSelection(v.tools);
        }
        toggleMark(v.doc, *cell);
    } else if (button == SheetButton::Left) {
        // A left press on a shown mark starts a drag measured in whole cells; the cell is selected
        // either way.
        if (cellMarked(v.doc, v.tools, cell->x, cell->y)) {
            v.tools.cellDragActive = true;
            v.tools.cellDragStart = {point.x / v.doc.cellSize.x, point.y / v.doc.cellSize.y};
        }
        selectSubImage(*cell);
    } else {
        // A right press asks for the popup only on a shown mark and only while the marks differ
        // from the backup.
        return cellMarked(v.doc, v.tools, cell->x, cell->y) &&
               v.doc.selectedSubImages != v.tools.sheetSelectionBackup;
    }
    return false;
}

void sheetMouseMove(TPoint point) {
    Vars& v = vars();
    // Zero cell sizes would divide by zero below.
    if (!v.tools.cellDragActive || v.doc.cellSize.x <= 0 || v.doc.cellSize.y <= 0) {
        return;
    }
    const TPoint at{point.x / v.doc.cellSize.x, point.y / v.doc.cellSize.y};
    bool changed = false;
    // Moving one cell right gives cellDragStart.x − at.x = −1, so the shift drops by 1 and each
    // shown mark moves one cell right; paste later moves the pixels the same way.
    if (at.x != v.tools.cellDragStart.x) {
        v.tools.selectionShiftX += v.tools.cellDragStart.x - at.x;
        v.tools.cellDragStart.x = at.x;
        changed = true;
    }
    if (at.y != v.tools.cellDragStart.y) {
        v.tools.selectionShiftY += v.tools.cellDragStart.y - at.y;
        v.tools.cellDragStart.y = at.y;
        changed = true;
    }
    if (changed) {
        setCellMarkTints(shifted(v.tools));
        refreshAllViews(true, false);
    }
}

void sheetMouseUp() {
    vars().tools.cellDragActive = false;
}

CellPopupItems cellPopupItems() {
    const Vars& v = vars();
    const bool unshifted = !shifted(v.tools);
    // Copy and cut only while unshifted, reset only while shifted; deselect all keeps its default.
    return {.copy = unshifted, .cut = unshifted, .paste = v.tools.cellsCopied, .reset = !unshifted};
}

void popupCopyCells() {
    copyMarkedCells(vars().doc, vars().tools);
}

void popupCutCells() {
    Vars& v = vars();
    if (!copyMarkedCells(v.doc, v.tools)) {
        return;
    }
    TRect cut;
    // Clears each marked cell and commits the union of their areas once.
    forEachMarkedCell(v.doc, [&](TRect area) {
        v.doc.currentImage.fillRect(area, transparentWhite);
        cut = unionRect(cut, area);
    });
    commitAfterIconChange(cut);
    refreshAllViews(true, false);
}

void popupPasteCells() {
    Vars& v = vars();
    if (!v.tools.cellsCopied) {
        return;
    }
    // The clipboard moves opposite to the shift: shift −1 with 16-pixel cells gives at.x = 16, one
    // cell right.
    const TPoint at{-v.tools.selectionShiftX * v.doc.cellSize.x,
                    -v.tools.selectionShiftY * v.doc.cellSize.y};
    v.doc.currentImage.draw(at.x, at.y, v.tools.cellClipboard, v.tools.cellClipboard.boundsRect(),
                            DrawMode::Blend);
    commitAfterIconChange(offsetRect(v.tools.cellClipboard.boundsRect(), at));
    refreshAllViews(true, false);
}

void popupDeselectAll() {
    Vars& v = vars();
    // Restores the marks the mode set; the project is marked changed only if they differed.
    if (v.doc.selectedSubImages != v.tools.sheetSelectionBackup) {
        v.doc.selectedSubImages = v.tools.sheetSelectionBackup;
        v.doc.project->changed = true;
    }
    resetCellSelection(v.tools);
}

void popupResetShift() {
    resetShift(vars().tools);
}
