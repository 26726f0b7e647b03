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
    if (vars().project->layerVisible()) {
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
    v.selectionActive = false;
    v.selectionRect = noSelection;
    v.selectionFloating = false;
    v.selectionDragging = false;
    v.filterPreviewActive = false;
}

void showDirectionHint(TPoint cell) {
    if (vars().appSettings.imageMode != imSpriteSheet) {
        return;
    }
    static constexpr const char* rowHints[] = {
        "Ingame Direction: Looking Up", "Ingame Direction: Looking Right",
        "Ingame Direction: Looking Down", "Ingame Direction: Looking Left"};
    if (cell == TPoint{-1, -1}) {
        showStatusMessage("Please use the two by two pixel style!", statusOkColor);
    } else if (cell.y >= 0 && cell.y < 4) {
        showStatusMessage(rowHints[cell.y], statusOkColor);
    }
}

bool cellInGrid(TPoint cell) {
    const Vars& v = vars();
    return cell.x >= 0 && cell.y >= 0 && cell.x <= v.lastCell.x && cell.y <= v.lastCell.y;
}

} // namespace

bool copySelection() {
    Vars& v = vars();
    if (!editAllowed()) {
        return false;
    }
    if (v.selectionActive) {
        v.clipboardImage = v.selectionBuffer;
        const TPoint origin = editedOrigin();
        v.clipboardRect = offsetRect(v.selectionRect, {-origin.x, -origin.y});
    } else {
        const EditTarget target = editTarget();
        v.clipboardImage = target.bitmap.copyRect(target.area);
        v.clipboardRect = {0, 0, v.clipboardImage.width(), v.clipboardImage.height()};
    }
    v.clipboardFilled = true;
    v.view->enablePasteItems(true);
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
    if (!v.clipboardFilled || !editAllowed()) {
        return;
    }
    v.view->setTool(toolRect, false);
    dropSelection();
    discardSelection();
    v.selectionBuffer = v.clipboardImage;
    v.selectionRect = offsetRect(v.clipboardRect, editedOrigin());
    v.selectionActive = true;
    v.selectionFloating = transparent;
    refreshAllViews(false, true);
    drawSheetView(1);
}

void deleteSelection() {
    Vars& v = vars();
    if (!editAllowed()) {
        return;
    }
    if (!v.selectionActive) {
        const EditTarget target = editTarget();
        target.bitmap.fillRect(target.area, transparentWhite);
        commitWorkingBitmap(false, target.area);
        refreshAllViews(true, false);
    } else if (!v.selectionDragging) {
        discardSelection();
        refreshAllViews(true, false);
    }
}

void selectAll() {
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
    if (v.selectionActive) {
        transformImage(op);
        v.view->setTool(toolRect, false);
        return;
    }
    if (!cutSelection()) {
        return;
    }
    pasteSelection(true);
    transformImage(op);
    v.view->setTool(toolRect, false);
    dropSelection();
}

void transformImage(TransformOp op) {
    Vars& v = vars();
    if (!v.selectionActive) {
        return;
    }
    // A filter preview is settled first: transforming the previewed pixels would be undone by
    // the next drop, which restores the untransformed backup.
    restoreFilterPreview();
    v.selectionBuffer = transformed(v.selectionBuffer, op);
    TRect& r = v.selectionRect;
    r = {r.left, r.top, r.left + v.selectionBuffer.width(), r.top + v.selectionBuffer.height()};
    refreshAllViews(true, false);
}

std::optional<TPoint> sheetPointToCell(TPoint point) {
    const Vars& v = vars();
    const TPoint p{point.x - 1, point.y - 1};
    if (v.cellSize.x <= 0 || v.cellSize.y <= 0 || p.x < 0 || p.y < 0) {
        return std::nullopt;
    }
    const TPoint cell{p.x / v.cellSize.x, p.y / v.cellSize.y};
    if (cell.x >= v.imageSize.x / v.cellSize.x || cell.y >= v.imageSize.y / v.cellSize.y) {
        return std::nullopt;
    }
    return cell;
}

void selectSubImage(TPoint cell) {
    Vars& v = vars();
    if (!v.project->currentLayerValid()) {
        showStatusMessage(selectLayerFirstText, statusErrorColor);
        return;
    }
    if (cell == v.currentCell || (cell != TPoint{-1, -1} && !cellInGrid(cell))) {
        return;
    }
    v.previousCell = v.currentCell;
    dropSelection();
    drawSheetView(0);
    v.currentCell = cell;
    drawSheetView(0);
    if (!v.iconEdited()) {
        frameCurrentCell();
        v.view->sheetViewChanged(offsetRect(cellRect(v, cell), {1, 1}));
    }
    v.project->saveHistoryIfChanged();
    if (!v.iconEdited()) {
        v.animCell.y = cell.y;
    }
    updateBoardLayout(false);
    layoutSheetViews(false, false);
    showDirectionHint(cell);
}

void fillWithTile() {
    Vars& v = vars();
    if (v.iconEdited()) {
        return;
    }
    v.cellScratch = v.currentImage.copyRect(editedRect());
    for (int c = 0; c <= v.lastCell.x; ++c) {
        for (int r = 0; r <= v.lastCell.y; ++r) {
            v.currentImage.draw(c * v.cellSize.x, r * v.cellSize.y, v.cellScratch,
                                v.cellScratch.boundsRect(), DrawMode::Opaque);
        }
    }
}
