/*
 * Implements the Rect tool. A left-button stroke either draws a new rectangle or, once a selection
 * is active, drags it or moves single pixels between it and the image. Releasing a drawn rectangle
 * lifts its pixels out of the edited bitmap into the selection buffer held in vars().tools.
 * dropSelection stamps that buffer back and commits it. All of this state is shared, so a press
 * outside an active selection must drop it before the same press can start a new rectangle. An
 * applied filter preview is undone before the buffer is changed or stamped.
 */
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
    // The buffer's origin is the rectangle's top-left. With the rectangle at (10,4), image pixel
    // (12,5) is buffer pixel (2,1).
    const TPoint inBuffer{pixel.x - v.tools.selectionRect.left,
                          pixel.y - v.tools.selectionRect.top};
    const bool ctrl = v.tools.ctrlKeyDown;
    if (!ctrl && !v.tools.altKeyDown) {
        return;
    }
    // Ctrl needs an opaque buffer pixel and Alt a transparent one. With both keys down Ctrl
    // decides.
    if (!v.tools.selectionBuffer.contains(inBuffer.x, inBuffer.y) ||
        ctrl != (alphaOf(v.tools.selectionBuffer.pixel(inBuffer.x, inBuffer.y)) != 0)) {
        redraw = false;
        return;
    }
    restoreFilterPreview();
    const TColor32 fromBuffer = v.tools.selectionBuffer.pixel(inBuffer.x, inBuffer.y);
    const TColor32 fromImage = target.bitmap.pixel(pixel.x, pixel.y);
    // The two writes swap content. Ctrl moves the buffer pixel into the image and clears it in the
    // buffer; Alt moves the image pixel into the buffer and clears it in the image.
    target.bitmap.setPixel(pixel.x, pixel.y, ctrl ? fromBuffer : transparentWhite);
    v.tools.selectionBuffer.setPixel(inBuffer.x, inBuffer.y, ctrl ? transparentWhite : fromImage);
    if (!v.doc.project->subImageChanged()) {
        commitWorkingBitmap(true, {pixel.x, pixel.y, pixel.x + 1, pixel.y + 1});
    }
}

void onActiveSelection(const EditTarget& target, TPoint pixel, int phase, bool& redraw) {
    Vars& v = vars();
    const bool inside = v.tools.selectionRect.contains(pixel.x, pixel.y);
    if (phase == phaseDown) {
        if (v.tools.ctrlKeyDown || v.tools.altKeyDown) {
            transferPixel(target, pixel, redraw);
            return;
        }
        // Each move shifts the rectangle by the distance from the last position only. With the
        // anchor at (10,10), a move to (13,11) shifts it by (3,1) and makes (13,11) the new
        // anchor.
        v.tools.selectionDragAnchor = pixel;
        restoreFilterPreview();
        v.tools.selectionDragging = true;
    } else if (phase == phaseMove && v.tools.selectionDragging) {
        v.tools.selectionRect =
            offsetRect(v.tools.selectionRect, {pixel.x - v.tools.selectionDragAnchor.x,
                                               pixel.y - v.tools.selectionDragAnchor.y});
        v.tools.selectionDragAnchor = pixel;
    } else if (phase == phaseMove && v.tools.boardMouseDown && inside) {
        transferPixel(target, pixel, redraw);
    } else if (phase == phaseUp) {
        v.tools.selectionDragging = false;
    }
}

void liftSelection(const EditTarget& target) {
    Vars& v = vars();
    // Only the part inside the edited area is lifted, so a later drop never writes outside it.
    v.tools.selectionRect = intersect(v.tools.selectionRect, target.area);
    v.tools.selectionBuffer = liftPixels(target.bitmap, v.tools.selectionRect);
    v.tools.selectionActive = true;
    // Floating makes the drop skip the buffer's transparent pixels, leaving the image under them
    // as it is.
    v.tools.selectionFloating = true;
    v.tools.selectionDragging = false;
    // A preview left from an earlier selection must never replace this content.
    v.tools.filterPreviewActive = false;
}

// Drawing the rectangle. Once the stroke has left its cell the rectangle is gone for good, even
// if the stroke comes back.
void onRectangleDrag(const EditTarget& target, TPoint pixel, int phase) {
    Vars& v = vars();
    TRect& r = v.tools.selectionRect;
    if (phase == phaseDown) {
        // The cell is remembered so that a stroke wandering into another cell can cancel the
        // rectangle.
        v.tools.selectionStartCell = v.doc.currentCell;
        // The rectangle starts as one pixel, with right and bottom exclusive. Each move then puts
        // the opposite corner one past the pointer.
        r = {pixel.x, pixel.y, pixel.x + 1, pixel.y + 1};
    } else if (phase == phaseMove) {
        if (v.doc.currentCell == v.tools.selectionStartCell && r != noSelection) {
            r.right = pixel.x + 1;
            r.bottom = pixel.y + 1;
        } else {
            r = noSelection;
        }
    } else if (phase == phaseUp) {
        if (r == noSelection || v.doc.currentCell != v.tools.selectionStartCell) {
            r = noSelection;
            return;
        }
        // A drag that went left or up leaves right and bottom before left and top. Normalising
        // orders them and keeps both end pixels.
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
    if (v.tools.filterPreviewActive) {
        // Putting the backup back discards the preview. Clearing the flag makes a second call do
        // nothing.
        v.tools.selectionBuffer = v.tools.selectionBackup;
        v.tools.filterPreviewActive = false;
    }
}

void dropSelection() {
    Vars& v = vars();
    if (!v.tools.selectionActive) {
        return;
    }
    // Stamping without this would write the previewed pixels into the image.
    restoreFilterPreview();
    const EditTarget target = editTarget();
    stampPixels(target.bitmap, v.tools.selectionBuffer, v.tools.selectionRect, target.area,
                v.tools.selectionFloating);
    v.tools.selectionRect = noSelection;
    v.tools.selectionActive = false;
    // The whole area is committed, because the stamped pixels may lie anywhere in it.
    commitWorkingBitmap(false, target.area);
    refreshAllViews(false, true);
    if (!target.icon) {
        drawSheetView(1);
    }
}

void rectToolAction(const EditTarget& target, TPoint pixel, int phase, bool& redraw) {
    Vars& v = vars();
    if (v.tools.selectionActive && phase == phaseDown &&
        !v.tools.selectionRect.contains(pixel.x, pixel.y)) {
        // Dropping clears selectionActive, so the same press then falls through to onRectangleDrag
        // and starts a new rectangle.
        dropSelection();
    }
    if (v.tools.selectionActive) {
        onActiveSelection(target, pixel, phase, redraw);
    } else {
        onRectangleDrag(target, pixel, phase);
    }
}
