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

void commitIcon(Document& doc, bool replaceLast) {
    if (doc.iconMaskEnabled) {
        applyIconMask(doc.currentIcon);
    }
    doc.project->updateIcon(doc.currentIcon, replaceLast, true);
}

// Where the working sheet may differ from the current layer's image, once `changed` is added
// to what the tools changed since the last refresh: that, and what changed in the layer since.
// Unknown when the working sheet was not loaded from this layer.
std::optional<TRect> knownWorkingDifference(Document& doc, TRect changed) {
    doc.workingImageChanged = unionRect(doc.workingImageChanged, changed);
    const TVLProject& project = *doc.project;
    if (!project.currentLayerValid() ||
        project.layer(project.current).uid != doc.workingImageLayer) {
        return std::nullopt;
    }
    return unionRect(doc.workingImageChanged, project.layer(project.current).imageUnshown);
}

// `changed`: where the edit changed the working sheet, when the caller knows it.
void commitImage(Document& doc, bool replaceLast, std::optional<TRect> changed) {
    const TRect masked = doc.iconMaskEnabled ? applyRowMask(doc.currentImage) : TRect{};
    if (changed) {
        if (const auto known = knownWorkingDifference(doc, unionRect(*changed, masked))) {
            doc.project->updateBitmap(doc.currentImage, *known, replaceLast, true);
            return;
        }
    }
    doc.workingImageChanged = doc.currentImage.boundsRect();
    doc.project->updateBitmap(doc.currentImage, replaceLast, true);
}

void commitWorking(bool replaceLast, std::optional<TRect> changed) {
    Vars& v = vars();
    if (v.doc.iconEdited()) {
        commitIcon(v.doc, replaceLast);
    } else {
        commitImage(v.doc, replaceLast, changed);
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
    commitIcon(v.doc, false);
    commitImage(v.doc, false, std::nullopt);
}

void commitAfterIconChange(TRect imageChanged) {
    Vars& v = vars();
    commitIcon(v.doc, false);
    commitImage(v.doc, false, imageChanged);
}
