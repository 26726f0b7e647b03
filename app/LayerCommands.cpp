/*
 * Runs the layer-stack commands on the project held in vars() and shows each result through
 * showLayerChange, which refreshes the views and asks for the list redraw. The plain commands pass
 * a member function of TVLProject to onProject. Add, merge and duplicate first check the current
 * layer, its visibility or the layer limit, and report a refusal on the status line.
 * connectLayerMenu registers all of them with the command registry, wrapping most in the list
 * window's thenFocusList so that the list takes the focus back afterwards.
 */
#include "app/LayerCommands.h"

#include "app/CommandRegistry.h"
#include "app/LayerListWindow.h"
#include "app/MainWindow.h"
#include "engine/Board.h"
#include "engine/EditOps.h"
#include "engine/ProjectQuestions.h"
#include "engine/RectSelection.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <utility>

void showLayerChange() {
    refreshAllViews(true, false);
    redrawLayerList(10);
}

namespace {

// Calls the given member function on the current project through the pointer in
// vars().doc.project, then shows the change; that pointer must not be null here.
void onProject(void (TVLProject::*change)()) {
    (vars().doc.project.get()->*change)();
    showLayerChange();
}

} // namespace

void moveLayerUpCommand() {
    onProject(&TVLProject::moveLayerUp);
}

void moveLayerDownCommand() {
    onProject(&TVLProject::moveLayerDown);
}

void showLayerCommand() {
    onProject(&TVLProject::layerShow);
}

void hideLayerCommand() {
    onProject(&TVLProject::layerHide);
}

void deleteLayerCommand() {
    deleteCurrentLayer();
    refreshAllViews(true, false);
}

bool addLayerCommand(const std::string& name) {
    dropSelection();
    TVLProject& project = *vars().doc.project;
    // A false from addLayer is reported as the layer limit, and nothing is redrawn then.
    if (!project.addLayer(name, true, false, false)) {
        showStatusMessage(maxLayersText, statusErrorColor);
        return false;
    }
    showLayerChange();
    return true;
}

void mergeVisibleLayers() {
    Vars& v = vars();
    TVLProject& project = *v.doc.project;
    if (!project.currentLayerValid()) {
        showStatusMessage(selectLayerFirstText, statusErrorColor);
        return;
    }
    // A hidden layer takes no edit: merging would only hide every other layer.
    if (!project.layerVisible()) {
        showStatusMessage(onlyVisibleLayersApplyText, statusErrorColor);
        return;
    }
    // Which picture is merged follows the edit mode: while the image is edited, the visible
    // layers' bitmaps are drawn into the current layer. While the icon is edited, this happens
    // only with useLayersForIcon on; otherwise the command is refused and nothing changes.
    Bitmap32 merged;
    if (!v.doc.iconEdited()) {
        project.drawAllVisibleLayers(merged);
        project.updateBitmap(merged, false, true);
    } else if (v.services.appSettings.useLayersForIcon) {
        project.drawAllVisibleIcons(merged);
        project.updateIcon(merged, false, true);
    } else {
        showStatusMessage(mergeIconsText, statusErrorColor);
        return;
    }
    // The other layers are hidden only after the merged picture is stored, so their sum stays
    // visible once, in the current layer.
    project.hideLayersExceptSel();
    showLayerChange();
}

void duplicateLayer() {
    TVLProject& project = *vars().doc.project;
    if (!project.currentLayerValid()) {
        return;
    }
    // Copies, not references, are taken here: addLayer changes the layer stack before they are
    // written into the layer that is current after the add.
    const Bitmap32 image = project.currentLayer().image;
    const Bitmap32 icon = project.currentLayer().icon;
    if (!project.addLayer(project.getLayerName(), true, false, false)) {
        return;
    }
    project.updateBitmap(image, false, true);
    project.updateIcon(icon, false, true);
    showLayerChange();
}

// The Layer menu's commands, which the list's buttons and right-click menus run too.
void TForm1::connectLayerMenu() {
    using enum CommandId;
    LayerListWindow& list = *layerListWindow_;
    const std::pair<CommandId, void (*)()> commands[] = {
        {DeleteLayer, deleteLayerCommand},
        {DuplicateLayer, duplicateLayer},
        {MoveLayerUp, moveLayerUpCommand},
        {MoveLayerDown, moveLayerDownCommand},
        {ShowLayer, showLayerCommand},
        {HideLayer, hideLayerCommand},
        {MergeVisibleLayers, mergeVisibleLayers},
    };
    for (const auto& [id, command] : commands) {
        commands_->registerCommand(id, list.thenFocusList(command));
    }
    // Add only opens the name panel in add mode; the layer is created when the panel is accepted,
    // through acceptNamePanel and addLayerCommand.
    commands_->registerCommand(AddLayer, [&list] { list.openNamePanel(false); });
    // The add-only right-click item runs the same command as the Add Layer menu entry.
    commands_->bind(AddLayer, list.addOnlyItem());
    commands_->registerCommand(RenameLayer, [&list] { list.openRenamePanel(); });
}
