#include "engine/RectSelection.h"

#include "engine/Board.h"
#include "engine/EditTarget.h"
#include "engine/SelectionPixels.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"
#include "engine/WorkingCommit.h"

namespace {

// The Ctrl and Alt transfers of one pixel between the selection and the image. Ctrl moves an
// opaque selection pixel out into the image, Alt takes an image pixel into a transparent place
// of the selection; anything else is no change at all.
void transferPixel(const EditTarget& target, TPoint pixel, bool& redraw) {
    Vars& v = vars();
    const TPoint inBuffer{pixel.x - v.selectionRect.left, pixel.y - v.selectionRect.top};
    const bool ctrl = v.ctrlKeyDown;
    if (!ctrl && !v.altKeyDown) {
        return;
    }
    if (!v.selectionBuffer.contains(inBuffer.x, inBuffer.y) ||
        ctrl != (alphaOf(v.selectionBuffer.pixel(inBuffer.x, inBuffer.y)) != 0)) {
        redraw = false;
        return;
    }
    restoreFilterPreview();
    const TColor32 fromBuffer = v.selectionBuffer.pixel(inBuffer.x, inBuffer.y);
    const TColor32 fromImage = target.bitmap.pixel(pixel.x, pixel.y);
    target.bitmap.setPixel(pixel.x, pixel.y, ctrl ? fromBuffer : transparentWhite);
    v.selectionBuffer.setPixel(inBuffer.x, inBuffer.y, ctrl ? transparentWhite : fromImage);
    if (!v.project->subImageChanged()) {
        commitWorkingBitmap(true, {pixel.x, pixel.y, pixel.x + 1, pixel.y + 1});
    }
}

void onActiveSelection(const EditTarget& target, TPoint pixel, int phase, bool& redraw) {
    Vars& v = vars();
    const bool inside = v.selectionRect.contains(pixel.x, pixel.y);
    if (phase == phaseDown) {
        if (v.ctrlKeyDown || v.altKeyDown) {
            transferPixel(target, pixel, redraw);
            return;
        }
        v.selectionDragAnchor = pixel;
        restoreFilterPreview();
        v.selectionDragging = true;
    } else if (phase == phaseMove && v.selectionDragging) {
        v.selectionRect = offsetRect(v.selectionRect, {pixel.x - v.selectionDragAnchor.x,
                                                       pixel.y - v.selectionDragAnchor.y});
        v.selectionDragAnchor = pixel;
    } else if (phase == phaseMove && v.boardMouseDown && inside) {
        transferPixel(target, pixel, redraw);
    } else if (phase == phaseUp) {
        v.selectionDragging = false;
    }
}

void liftSelection(const EditTarget& target) {
    Vars& v = vars();
    v.selectionRect = intersect(v.selectionRect, target.area);
    v.selectionBuffer = liftPixels(target.bitmap, v.selectionRect);
    v.selectionActive = true;
    v.selectionFloating = true;
    v.selectionDragging = false;
    // A preview left from an earlier selection must never replace this content.
    v.filterPreviewActive = false;
}

// Drawing the rectangle. Once the stroke has left its cell the rectangle is gone for good, even
// if the stroke comes back.
void onRectangleDrag(const EditTarget& target, TPoint pixel, int phase) {
    Vars& v = vars();
    TRect& r = v.selectionRect;
    if (phase == phaseDown) {
        v.selectionStartCell = v.currentCell;
        r = {pixel.x, pixel.y, pixel.x + 1, pixel.y + 1};
    } else if (phase == phaseMove) {
        if (v.currentCell == v.selectionStartCell && r != noSelection) {
            r.right = pixel.x + 1;
            r.bottom = pixel.y + 1;
        } else {
            r = noSelection;
        }
    } else if (phase == phaseUp) {
        if (r == noSelection || v.currentCell != v.selectionStartCell) {
            r = noSelection;
            return;
        }
        r = normalizeRect(r);
        if (r.isEmpty()) {
            r = noSelection;
            return;
        }
        liftSelection(target);
    }
}

} // namespace

void restoreFilterPreview() {
    Vars& v = vars();
    if (v.filterPreviewActive) {
        v.selectionBuffer = v.selectionBackup;
        v.filterPreviewActive = false;
    }
}

void dropSelection() {
    Vars& v = vars();
    if (!v.selectionActive) {
        return;
    }
    restoreFilterPreview();
    const EditTarget target = editTarget();
    stampPixels(target.bitmap, v.selectionBuffer, v.selectionRect, target.area,
                v.selectionFloating);
    v.selectionRect = noSelection;
    v.selectionActive = false;
    commitWorkingBitmap(false, target.area);
    refreshAllViews(false, true);
    if (!target.icon) {
        drawSheetView(1);
    }
}

void rectToolAction(const EditTarget& target, TPoint pixel, int phase, bool& redraw) {
    Vars& v = vars();
    if (v.selectionActive && phase == phaseDown && !v.selectionRect.contains(pixel.x, pixel.y)) {
        dropSelection();
    }
    if (v.selectionActive) {
        onActiveSelection(target, pixel, phase, redraw);
    } else {
        onRectangleDrag(target, pixel, phase);
    }
}
