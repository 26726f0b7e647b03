/*
 * Asks the user before unsaved work could be lost, and before deleting the current layer.
 * askSaveWork turns the Yes/No/Cancel answer into go on or stop, and its Yes branch saves through
 * saveWork. saveWork judges success by the project's unsaved-change flag, not by which save path
 * ran.
 */
#include "engine/ProjectQuestions.h"

#include "engine/Board.h"
#include "engine/ProjectFile.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <exception>

namespace {

// Saves under the project's own name, or through "Save As..." when it has none. The answer is
// whether the work is now on disk.
bool saveWork(Document& doc, ProgramServices& services) {
    try {
        if (doc.project->canSave()) {
            if (!saveProjectUnderItsName(*doc.project)) {
                showStatusMessage(projectSaveErrorText, statusErrorColor);
            }
        } else {
            services.prompts->runSaveAsCommand();
        }
    } catch (const std::exception&) {
        showStatusMessage(projectSaveErrorText, statusErrorColor);
        return false;
    }
    // Reading the flag afterwards covers every path. A failed save, or a Save As the user
    // cancelled, leaves the project changed, so the answer is false.
    return !doc.project->hasChangedSinceLastSave();
}

} // namespace

bool askSaveWork() {
    Vars& v = vars();
    if (!v.doc.project->hasChangedSinceLastSave()) {
        return true;
    }
    const ModalResult answer =
        v.services.prompts->askMessage("Do you want to save your work?", MessageKind::Warning,
                                       {ModalResult::Yes, ModalResult::No, ModalResult::Cancel});
    switch (answer) {
    case ModalResult::Yes:
        return saveWork(v.doc, v.services);
    case ModalResult::No:
        return true;
    // Cancel, and any other answer the prompt may return, keeps the project open.
    default:
        return false;
    }
}

void deleteCurrentLayer() {
    Vars& v = vars();
    if (!v.doc.project->currentLayerValid()) {
        return;
    }
    if (v.services.prompts->askMessage(
            "Are you sure you want to delete the current Layer? This can not be undone!",
            MessageKind::Warning, {ModalResult::Yes, ModalResult::No}) == ModalResult::Yes) {
        v.doc.project->removeLayer();
        redrawLayerList(10);
    }
}
