/*
 * Creates the document's project from the document's sizes and the app settings, wired to read
 * and, through applyLayerStep, restore the current tool and cell.
 */
#include "engine/DocumentProject.h"

#include "engine/Vars.h"

namespace {

ProjectSettings documentProjectSettings(const Vars& v) {
    const TAppSettings& s = v.services.appSettings;
    return {.imageSize = v.doc.imageSize,
            .iconSize = v.doc.iconSize,
            .iconMaskEnabled = v.doc.iconMaskEnabled,
            .imageMode = TImageMode(s.imageMode),
            .createSampleLayers = s.createSampleLayers};
}

} // namespace

// The project lives in `v`, so the position it reads never outlives it.
std::unique_ptr<TVLProject> newDocumentProject(Vars& v) {
    // The callback captures v by reference and reads the tool and cell at each call, not at
    // creation.
    return std::make_unique<TVLProject>(documentProjectSettings(v), [&v] {
        return TLayerStep{v.tools.currentTool, v.doc.currentCell};
    });
}

void applyLayerStep(Vars& v, const std::optional<TLayerStep>& step) {
    // An empty step leaves the tool and cell as they are.
    if (step) {
        v.tools.currentTool = step->tool;
        v.doc.currentCell = step->cell;
    }
}
