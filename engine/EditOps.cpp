/*
 * Carries out the board's Edit-menu commands, transforms and cell selection on the shared state
 * from vars(). Copy, cut and paste move pixels between the edited cell or icon and a board
 * clipboard kept with a cell-relative rectangle; a paste becomes a selection that dropSelection
 * later puts back. Select All and whole-cell transforms are built from cut then paste.
 */
#include "engine/EditOps.h"

#include "engine/Board.h"
#include "engine/EditTarget.h"
#include "engine/RectSelection.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"
#include "engine/WorkingCommit.h"

namespace {

// The board edits need a visible current layer.
bool editAllowed() {
    if (vars().doc.project->layerVisible()) {
        return true;
    }
    showStatusMessage(onlyVisibleLayersText, statusErrorColor);
    return false;
}

// The top-left of the edited cell in the sheet, or (0, 0) for the icon.
TPoint editedOrigin() {
    const TRect r = editedRect();
    return {r.left, r.top};
}

// Ends the selection without putting it back. Every flag goes with it, so that nothing left
// of it (a filter preview's backup above all) can reach the next selection.
void discardSelection() {
    Vars& v = vars();
    v.tools.selectionActive = false;
    v.tools.selectionRect = noSelection;
    v.tools.selectionFloating = false;
    v.tools.selectionDragging = false;
    v.tools.filterPreviewActive = false;
}

void showDirectionHint(TPoint cell) {
    if (vars().services.appSettings.imageMode != imSpriteSheet) {
        return;
    }
    static constexpr const char* rowHints[] = {
        "Ingame Direction: Looking Up", "Ingame Direction: Looking Right",
        "Ingame Direction: Looking Down", "Ingame Direction: Looking Left"};
    // The icon gets a drawing-style note; rows 0 to 3 each name a direction, and other rows show
    // nothing.
    if (cell == TPoint{-1, -1}) {
        showStatusMessage("Please use the two by two pixel style!", statusOkColor);
    } else if (cell.y >= 0 && cell.y < 4) {
        showStatusMessage(rowHints[cell.y], statusOkColor);
    }
}

bool cellInGrid(TPoint cell) {
    const Vars& v = vars();
    return cell.x >= 0 && cell.y >= 0 && cell.x <= v.doc.lastCell.x && cell.y <= v.doc.lastCell.y;
}

} // namespace

bool copySelection() {
    Vars& v = vars();
    if (!editAllowed()) {
        return false;
    }
    if (v.tools.selectionActive) {
        // Kept relative to the cell: a selection at (30, 40) in a cell at (24, 32) is stored as
        // (6, 8), which paste adds to the next cell's origin.
        v.tools.clipboardImage = v.tools.selectionBuffer;
        const TPoint origin = editedOrigin();
        v.tools.clipboardRect = offsetRect(v.tools.selectionRect, {-origin.x, -origin.y});
    } else {
        const EditTarget target = editTarget();
        v.tools.clipboardImage = target.bitmap.copyRect(target.area);
        v.tools.clipboardRect = {0, 0, v.tools.clipboardImage.width(),
                                 v.tools.clipboardImage.height()};
    }
    v.tools.clipboardFilled = true;
    v.services.view->enablePasteItems(true);
    return true;
}

bool cutSelection() {
    if (!copySelection()) {
        return false;
    }
    deleteSelection();
    return true;
}

void pasteSelection(bool transparent) {
    Vars& v = vars();
    if (!v.tools.clipboardFilled || !editAllowed()) {
        return;
    }
    v.services.view->setTool(toolRect, false);
    // Any current selection is put back first, then every flag is cleared so the pasted one starts
    // fresh.
    dropSelection();
    discardSelection();
    v.tools.selectionBuffer = v.tools.clipboardImage;
    v.tools.selectionRect = offsetRect(v.tools.clipboardRect, editedOrigin());
    v.tools.selectionActive = true;
    v.tools.selectionFloating = transparent;
    refreshAllViews(false, true);
    drawSheetView(1);
}

void deleteSelection() {
    Vars& v = vars();
    if (!editAllowed()) {
        return;
    }
    // Without a selection the cell is cleared to transparent and committed; with one, it is
    // discarded unless it is being dragged, when nothing happens.
    if (!v.tools.selectionActive) {
        const EditTarget target = editTarget();
        target.bitmap.fillRect(target.area, transparentWhite);
        commitWorkingBitmap(false, target.area);
        refreshAllViews(true, false);
    } else if (!v.tools.selectionDragging) {
        discardSelection();
        refreshAllViews(true, false);
    }
}

void selectAll() {
    // Cuts the whole cell, replacing the clipboard, and pastes it back as a floating selection at
    // the same place, since its clipboard rectangle starts at (0, 0).
    dropSelection();
    if (cutSelection()) {
        pasteSelection(true);
    }
}

void transformMenuCommand(TransformOp op) {
    Vars& v = vars();
    if (!editAllowed()) {
        return;
    }
    if (v.tools.selectionActive) {
        transformImage(op);
        v.services.view->setTool(toolRect, false);
        return;
    }
    // Without a selection: cut, paste, transform and drop, so the cell's result is committed at
    // once.
    if (!cutSelection()) {
        return;
    }
    pasteSelection(true);
    transformImage(op);
    v.services.view->setTool(toolRect, false);
    dropSelection();
}

void transformImage(TransformOp op) {
    Vars& v = vars();
    if (!v.tools.selectionActive) {
        return;
    }
    // A filter preview is settled first: transforming the previewed pixels would be undone by
    // the next drop, which restores the untransformed backup.
    restoreFilterPreview();
    v.tools.selectionBuffer = transformed(v.tools.selectionBuffer, op);
    TRect& r = v.tools.selectionRect;
    // Example: a transform that turns a 10 by 20 buffer at (5, 5) into 20 by 10 gives the
    // rectangle (5, 5, 25, 15).
    r = {r.left, r.top, r.left + v.tools.selectionBuffer.width(),
         r.top + v.tools.selectionBuffer.height()};
    refreshAllViews(true, false);
}

std::optional<TPoint> sheetPointToCell(TPoint point) {
    const Vars& v = vars();
    // The view has a one-pixel border, so point (25, 1) with 24 by 32 cells becomes p (24, 0),
    // which is cell (1, 0).
    const TPoint p{point.x - 1, point.y - 1};
    if (v.doc.cellSize.x <= 0 || v.doc.cellSize.y <= 0 || p.x < 0 || p.y < 0) {
        return std::nullopt;
    }
    const TPoint cell{p.x / v.doc.cellSize.x, p.y / v.doc.cellSize.y};
    // Only whole cells count: with 72 pixels and 24 pixel cells, column 3 and beyond yields
    // nothing.
    if (cell.x >= v.doc.imageSize.x / v.doc.cellSize.x ||
        cell.y >= v.doc.imageSize.y / v.doc.cellSize.y) {
        return std::nullopt;
    }
    return cell;
}

void selectSubImage(TPoint cell) {
    Vars& v = vars();
    if (!v.doc.project->currentLayerValid()) {
        showStatusMessage(selectLayerFirstText, statusErrorColor);
        return;
    }
    // Reselecting the current cell or a cell outside the grid does nothing; the icon, (-1, -1), is
    // accepted although it lies outside the grid.
    if (cell == v.doc.currentCell || (cell != TPoint{-1, -1} && !cellInGrid(cell))) {
        return;
    }
    v.tools.previousCell = v.doc.currentCell;
    // The selection is dropped into the old cell before the switch; the sheet view is drawn once
    // on each side of it.
    dropSelection();
    drawSheetView(0);
    v.doc.currentCell = cell;
    drawSheetView(0);
    if (!v.doc.iconEdited()) {
        frameCurrentCell();
        v.services.view->sheetViewChanged(offsetRect(cellRect(v.doc, cell), {1, 1}));
    }
    v.doc.project->saveHistoryIfChanged();
    if (!v.doc.iconEdited()) {
        v.doc.animCell.y = cell.y;
    }
    updateBoardLayout(false);
    layoutSheetViews(false, false);
    showDirectionHint(cell);
}

void fillWithTile() {
    Vars& v = vars();
    if (v.doc.iconEdited()) {
        return;
    }
    // The cell is copied out first because every draw, including the one onto the cell itself,
    // writes into currentImage.
    v.tools.cellScratch = v.doc.currentImage.copyRect(editedRect());
    for (int c = 0; c <= v.doc.lastCell.x; ++c) {
        for (int r = 0; r <= v.doc.lastCell.y; ++r) {
            v.doc.currentImage.draw(c * v.doc.cellSize.x, r * v.doc.cellSize.y, v.tools.cellScratch,
                                    v.tools.cellScratch.boundsRect(), DrawMode::Opaque);
        }
    }
}
