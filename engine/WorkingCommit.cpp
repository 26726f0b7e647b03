#include "engine/WorkingCommit.h"

#include "engine/IconMask.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <algorithm>
#include <optional>

namespace {

// Sets rows 0, 32, 64 and 96 (the top row of each sprite-sheet cell row) to transparent white
// over the whole width; rows beyond the bitmap are skipped. Returns the rows it changed.
TRect applyRowMask(Bitmap32& image) {
    TRect masked;
    for (int row : {0, 32, 64, 96}) {
        if (row >= image.height()) {
            continue;
        }
        const TColor32* line = image.scanLine(row);
        if (std::any_of(line, line + image.width(),
                        [](TColor32 c) { return c != transparentWhite; })) {
            image.fillRect({0, row, image.width(), row + 1}, transparentWhite);
            masked = unionRect(masked, {0, row, image.width(), row + 1});
        }
    }
    return masked;
}

void commitIcon(Vars& v, bool replaceLast) {
    if (v.doc.iconMaskEnabled) {
        applyIconMask(v.doc.currentIcon);
    }
    v.doc.project->updateIcon(v.doc.currentIcon, replaceLast, true);
}

// Where the working sheet may differ from the current layer's image, once `changed` is added
// to what the tools changed since the last refresh: that, and what changed in the layer since.
// Unknown when the working sheet was not loaded from this layer.
std::optional<TRect> knownWorkingDifference(Vars& v, TRect changed) {
    v.doc.workingImageChanged = unionRect(v.doc.workingImageChanged, changed);
    const TVLProject& project = *v.doc.project;
    if (!project.currentLayerValid() ||
        project.layer(project.current).uid != v.doc.workingImageLayer) {
        return std::nullopt;
    }
    return unionRect(v.doc.workingImageChanged, project.layer(project.current).imageUnshown);
}

// `changed`: where the edit changed the working sheet, when the caller knows it.
void commitImage(Vars& v, bool replaceLast, std::optional<TRect> changed) {
    const TRect masked = v.doc.iconMaskEnabled ? applyRowMask(v.doc.currentImage) : TRect{};
    if (changed) {
        if (const auto known = knownWorkingDifference(v, unionRect(*changed, masked))) {
            v.doc.project->updateBitmap(v.doc.currentImage, *known, replaceLast, true);
            return;
        }
    }
    v.doc.workingImageChanged = v.doc.currentImage.boundsRect();
    v.doc.project->updateBitmap(v.doc.currentImage, replaceLast, true);
}

void commitWorking(bool replaceLast, std::optional<TRect> changed) {
    Vars& v = vars();
    if (v.doc.iconEdited()) {
        commitIcon(v, replaceLast);
    } else {
        commitImage(v, replaceLast, changed);
    }
}

} // namespace

void commitWorkingBitmap(bool replaceLast) {
    commitWorking(replaceLast, std::nullopt);
}

void commitWorkingBitmap(bool replaceLast, TRect changed) {
    commitWorking(replaceLast, changed);
}

void commitAfterIconChange() {
    Vars& v = vars();
    commitIcon(v, false);
    commitImage(v, false, std::nullopt);
}

void commitAfterIconChange(TRect imageChanged) {
    Vars& v = vars();
    commitIcon(v, false);
    commitImage(v, false, imageChanged);
}
