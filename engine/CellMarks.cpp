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
    return v.tools.selectionShiftX != 0 || v.tools.selectionShiftY != 0;
}

int cellCount(const Vars& v) {
    return (v.doc.lastCell.x + 1) * (v.doc.lastCell.y + 1);
}

// Marks shorter than the grid count as unmarked where they are missing.
void fitMarksToGrid(Vars& v) {
    const std::size_t count = std::size_t(std::max(cellCount(v), 0));
    if (v.doc.selectedSubImages.size() < count) {
        v.doc.selectedSubImages.resize(count, '0');
    }
}

// Where cell (c, r) of the grid lies in the marks' text.
std::size_t markIndex(const Vars& v, int c, int r) {
    return std::size_t(r) * std::size_t(v.doc.lastCell.x + 1) + std::size_t(c);
}

// Whether cell (c, r) of the grid is marked, unshifted; cells beyond the text are not.
bool markSet(const Vars& v, int c, int r) {
    const std::size_t i = markIndex(v, c, r);
    return i < v.doc.selectedSubImages.size() && v.doc.selectedSubImages[i] == '1';
}

void resetShift(Vars& v) {
    v.tools.selectionShiftX = 0;
    v.tools.selectionShiftY = 0;
    setCellMarkTints(false);
    refreshAllViews(true, false);
}

void resetCellSelection(Vars& v) {
    v.tools.cellsCopied = false;
    resetShift(v);
}

void toggleMark(Vars& v, TPoint cell) {
    fitMarksToGrid(v);
    char& mark = v.doc.selectedSubImages[markIndex(v, cell.x, cell.y)];
    mark = mark == '1' ? '0' : '1';
    v.doc.project->changed = true;
    const TPoint current = v.doc.currentCell;
    v.doc.currentCell = cell;
    drawSheetView(cell == current ? 1 : 0);
    v.doc.currentCell = current;
}

// Calls `f` with the area of every marked cell, unshifted.
template <typename F> void forEachMarkedCell(const Vars& v, F f) {
    for (int r = 0; r <= v.doc.lastCell.y; ++r) {
        for (int c = 0; c <= v.doc.lastCell.x; ++c) {
            if (markSet(v, c, r)) {
                f(cellRect(v, {c, r}));
            }
        }
    }
}

bool copyMarkedCells(Vars& v) {
    if (!v.doc.project->layerVisible()) {
        return false;
    }
    v.tools.cellsCopied = true;
    v.tools.cellClipboard.setSize(v.doc.imageSize.x, v.doc.imageSize.y, transparentWhite);
    forEachMarkedCell(v, [&](TRect area) {
        v.tools.cellClipboard.draw(area.left, area.top, v.doc.currentImage, area, DrawMode::Opaque);
    });
    return true;
}

} // namespace

bool cellMarked(const Vars& v, int c, int r) {
    const int shiftedC = c + v.tools.selectionShiftX;
    const int shiftedR = r + v.tools.selectionShiftY;
    if (shiftedC < 0 || shiftedR < 0 || shiftedC > v.doc.lastCell.x ||
        shiftedR > v.doc.lastCell.y) {
        return false;
    }
    return markSet(v, shiftedC, shiftedR);
}

void setCellMarkTints(bool isShifted) {
    Vars& v = vars();
    const TColor color = isShifted ? shiftedTint : unshiftedTint;
    v.caches.sheetSelectionOverlay.setSize(v.doc.cellSize.x, v.doc.cellSize.y,
                                           toColor32(color, tintAlpha));
    v.caches.sheetSelectionOverlay.frameRect(v.caches.sheetSelectionOverlay.boundsRect(),
                                             toColor32(color, tintFrameAlpha));
    v.caches.sheetMarkLayer.setSize(v.doc.cellSize.x - 2, v.doc.cellSize.y - 2,
                                    toColor32(color, tintAlpha));
}

void sheetMouseDown(TPoint point, SheetButton button, bool ctrl) {
    Vars& v = vars();
    const std::optional<TPoint> cell = sheetPointToCell(point);
    if (!cell) {
        return;
    }
    if (ctrl) {
        if (v.tools.cellsCopied || shifted(v)) {
            resetCellSelection(v);
        }
        toggleMark(v, *cell);
    } else if (button == SheetButton::Left) {
        if (cellMarked(v, cell->x, cell->y)) {
            v.tools.cellDragActive = true;
            v.tools.cellDragStart = {point.x / v.doc.cellSize.x, point.y / v.doc.cellSize.y};
        }
        selectSubImage(*cell);
    } else if (cellMarked(v, cell->x, cell->y) &&
               v.doc.selectedSubImages != v.tools.sheetSelectionBackup) {
        v.services.view->openCellPopup();
    }
}

void sheetMouseMove(TPoint point) {
    Vars& v = vars();
    if (!v.tools.cellDragActive || v.doc.cellSize.x <= 0 || v.doc.cellSize.y <= 0) {
        return;
    }
    const TPoint at{point.x / v.doc.cellSize.x, point.y / v.doc.cellSize.y};
    bool changed = false;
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
        setCellMarkTints(shifted(v));
        refreshAllViews(true, false);
    }
}

void sheetMouseUp() {
    vars().tools.cellDragActive = false;
}

CellPopupItems cellPopupItems() {
    const Vars& v = vars();
    const bool unshifted = !shifted(v);
    return {.copy = unshifted, .cut = unshifted, .paste = v.tools.cellsCopied, .reset = !unshifted};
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
    const TPoint at{-v.tools.selectionShiftX * v.doc.cellSize.x,
                    -v.tools.selectionShiftY * v.doc.cellSize.y};
    v.doc.currentImage.draw(at.x, at.y, v.tools.cellClipboard, v.tools.cellClipboard.boundsRect(),
                            DrawMode::Blend);
    commitAfterIconChange(offsetRect(v.tools.cellClipboard.boundsRect(), at));
    refreshAllViews(true, false);
}

void popupDeselectAll() {
    Vars& v = vars();
    if (v.doc.selectedSubImages != v.tools.sheetSelectionBackup) {
        v.doc.selectedSubImages = v.tools.sheetSelectionBackup;
        v.doc.project->changed = true;
    }
    resetCellSelection(v);
}

void popupResetShift() {
    resetShift(vars());
}
