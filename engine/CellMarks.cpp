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

bool shifted(const Vars& v) {
    return v.selectionShiftX != 0 || v.selectionShiftY != 0;
}

int cellCount(const Vars& v) {
    return (v.lastCell.x + 1) * (v.lastCell.y + 1);
}

// Marks shorter than the grid count as unmarked where they are missing.
void fitMarksToGrid(Vars& v) {
    const std::size_t count = std::size_t(std::max(cellCount(v), 0));
    if (v.selectedSubImages.size() < count) {
        v.selectedSubImages.resize(count, '0');
    }
}

// Where cell (c, r) of the grid lies in the marks' text.
std::size_t markIndex(const Vars& v, int c, int r) {
    return std::size_t(r) * std::size_t(v.lastCell.x + 1) + std::size_t(c);
}

// Whether cell (c, r) of the grid is marked, unshifted; cells beyond the text are not.
bool markSet(const Vars& v, int c, int r) {
    const std::size_t i = markIndex(v, c, r);
    return i < v.selectedSubImages.size() && v.selectedSubImages[i] == '1';
}

void resetShift(Vars& v) {
    v.selectionShiftX = 0;
    v.selectionShiftY = 0;
    setCellMarkTints(false);
    refreshAllViews(true, false);
}

void resetCellSelection(Vars& v) {
    v.cellsCopied = false;
    resetShift(v);
}

void toggleMark(Vars& v, TPoint cell) {
    fitMarksToGrid(v);
    char& mark = v.selectedSubImages[markIndex(v, cell.x, cell.y)];
    mark = mark == '1' ? '0' : '1';
    v.project->changed = true;
    const TPoint current = v.currentCell;
    v.currentCell = cell;
    drawSheetView(cell == current ? 1 : 0);
    v.currentCell = current;
}

// Calls `f` with the area of every marked cell, unshifted.
template <typename F> void forEachMarkedCell(const Vars& v, F f) {
    for (int r = 0; r <= v.lastCell.y; ++r) {
        for (int c = 0; c <= v.lastCell.x; ++c) {
            if (markSet(v, c, r)) {
                f(cellRect(v, {c, r}));
            }
        }
    }
}

bool copyMarkedCells(Vars& v) {
    if (!v.project->layerVisible()) {
        return false;
    }
    v.cellsCopied = true;
    v.cellClipboard.setSize(v.imageSize.x, v.imageSize.y, transparentWhite);
    forEachMarkedCell(v, [&](TRect area) {
        v.cellClipboard.draw(area.left, area.top, v.currentImage, area, DrawMode::Opaque);
    });
    return true;
}

} // namespace

bool cellMarked(const Vars& v, int c, int r) {
    const int shiftedC = c + v.selectionShiftX;
    const int shiftedR = r + v.selectionShiftY;
    if (shiftedC < 0 || shiftedR < 0 || shiftedC > v.lastCell.x || shiftedR > v.lastCell.y) {
        return false;
    }
    return markSet(v, shiftedC, shiftedR);
}

void setCellMarkTints(bool isShifted) {
    Vars& v = vars();
    const TColor color = isShifted ? shiftedTint : unshiftedTint;
    v.sheetSelectionOverlay.setSize(v.cellSize.x, v.cellSize.y, toColor32(color, tintAlpha));
    v.sheetSelectionOverlay.frameRect(v.sheetSelectionOverlay.boundsRect(),
                                      toColor32(color, tintFrameAlpha));
    v.sheetMarkLayer.setSize(v.cellSize.x - 2, v.cellSize.y - 2, toColor32(color, tintAlpha));
}

void sheetMouseDown(TPoint point, SheetButton button, bool ctrl) {
    Vars& v = vars();
    const std::optional<TPoint> cell = sheetPointToCell(point);
    if (!cell) {
        return;
    }
    if (ctrl) {
        if (v.cellsCopied || shifted(v)) {
            resetCellSelection(v);
        }
        toggleMark(v, *cell);
    } else if (button == SheetButton::Left) {
        if (cellMarked(v, cell->x, cell->y)) {
            v.cellDragActive = true;
            v.cellDragStart = {point.x / v.cellSize.x, point.y / v.cellSize.y};
        }
        selectSubImage(*cell);
    } else if (cellMarked(v, cell->x, cell->y) && v.selectedSubImages != v.sheetSelectionBackup) {
        v.view->openCellPopup();
    }
}

void sheetMouseMove(TPoint point) {
    Vars& v = vars();
    if (!v.cellDragActive || v.cellSize.x <= 0 || v.cellSize.y <= 0) {
        return;
    }
    const TPoint at{point.x / v.cellSize.x, point.y / v.cellSize.y};
    bool changed = false;
    if (at.x != v.cellDragStart.x) {
        v.selectionShiftX += v.cellDragStart.x - at.x;
        v.cellDragStart.x = at.x;
        changed = true;
    }
    if (at.y != v.cellDragStart.y) {
        v.selectionShiftY += v.cellDragStart.y - at.y;
        v.cellDragStart.y = at.y;
        changed = true;
    }
    if (changed) {
        setCellMarkTints(shifted(v));
        refreshAllViews(true, false);
    }
}

void sheetMouseUp() {
    vars().cellDragActive = false;
}

CellPopupItems cellPopupItems() {
    const Vars& v = vars();
    const bool unshifted = !shifted(v);
    return {.copy = unshifted, .cut = unshifted, .paste = v.cellsCopied, .reset = !unshifted};
}

void popupCopyCells() {
    copyMarkedCells(vars());
}

void popupCutCells() {
    Vars& v = vars();
    if (!copyMarkedCells(v)) {
        return;
    }
    TRect cut;
    forEachMarkedCell(v, [&](TRect area) {
        v.currentImage.fillRect(area, transparentWhite);
        cut = unionRect(cut, area);
    });
    commitAfterIconChange(cut);
    refreshAllViews(true, false);
}

void popupPasteCells() {
    Vars& v = vars();
    if (!v.cellsCopied) {
        return;
    }
    const TPoint at{-v.selectionShiftX * v.cellSize.x, -v.selectionShiftY * v.cellSize.y};
    v.currentImage.draw(at.x, at.y, v.cellClipboard, v.cellClipboard.boundsRect(), DrawMode::Blend);
    commitAfterIconChange(offsetRect(v.cellClipboard.boundsRect(), at));
    refreshAllViews(true, false);
}

void popupDeselectAll() {
    Vars& v = vars();
    if (v.selectedSubImages != v.sheetSelectionBackup) {
        v.selectedSubImages = v.sheetSelectionBackup;
        v.project->changed = true;
    }
    resetCellSelection(v);
}

void popupResetShift() {
    resetShift(vars());
}
