#include "app/LayerCommands.h"

#include "engine/Board.h"
#include "engine/EditOps.h"
#include "engine/RectSelection.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

void showLayerChange() {
    refreshAllViews(true, false);
    redrawLayerList(10);
}

bool addLayerCommand(const std::string& name) {
    dropSelection();
    TVLProject& project = *vars().project;
    if (!project.addLayer(name, true, false, false)) {
        showStatusMessage(maxLayersText, statusErrorColor);
        return false;
    }
    showLayerChange();
    return true;
}

void mergeVisibleLayers() {
    Vars& v = vars();
    TVLProject& project = *v.project;
    if (!project.currentLayerValid()) {
        showStatusMessage(selectLayerFirstText, statusErrorColor);
        return;
    }
    // A hidden layer takes no edit: merging would only hide every other layer.
    if (!project.layerVisible()) {
        showStatusMessage(onlyVisibleLayersApplyText, statusErrorColor);
        return;
    }
    Bitmap32 merged;
    if (!v.iconEdited()) {
        project.drawAllVisibleLayers(merged);
        project.updateBitmap(merged, false, true);
    } else if (v.appSettings.useLayersForIcon) {
        project.drawAllVisibleIcons(merged);
        project.updateIcon(merged, false, true);
    } else {
        showStatusMessage(mergeIconsText, statusErrorColor);
        return;
    }
    project.hideLayersExceptSel();
    showLayerChange();
}

void duplicateLayer() {
    TVLProject& project = *vars().project;
    if (!project.currentLayerValid()) {
        return;
    }
    const Bitmap32 image = project.currentLayer().image;
    const Bitmap32 icon = project.currentLayer().icon;
    if (!project.addLayer(project.getLayerName(), true, false, false)) {
        return;
    }
    project.updateBitmap(image, false, true);
    project.updateIcon(icon, false, true);
    showLayerChange();
}
