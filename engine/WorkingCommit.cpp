#include "engine/WorkingCommit.h"

#include "engine/IconMask.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

namespace {

// Sets rows 0, 32, 64 and 96 (the top row of each sprite-sheet cell row) to transparent white
// over the whole width; rows beyond the bitmap are skipped.
void applyRowMask(Bitmap32& image) {
    for (int row : {0, 32, 64, 96}) {
        image.fillRect({0, row, image.width(), row + 1}, transparentWhite);
    }
}

void commitIcon(Vars& v, bool replaceLast) {
    if (v.iconMaskEnabled) {
        applyIconMask(v.currentIcon);
    }
    v.project->updateIcon(v.currentIcon, replaceLast, true);
}

void commitImage(Vars& v, bool replaceLast) {
    if (v.iconMaskEnabled) {
        applyRowMask(v.currentImage);
    }
    v.project->updateBitmap(v.currentImage, replaceLast, true);
}

} // namespace

void commitWorkingBitmap(bool replaceLast) {
    Vars& v = vars();
    if (v.iconEdited()) {
        commitIcon(v, replaceLast);
    } else {
        commitImage(v, replaceLast);
    }
}

void commitAfterIconChange() {
    Vars& v = vars();
    commitIcon(v, false);
    commitImage(v, false);
}
