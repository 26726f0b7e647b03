#include "app/HistoryCommands.h"

#include "app/InputState.h"
#include "engine/Board.h"
#include "engine/DocumentProject.h"
#include "engine/SelectionRect.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

namespace {

// Clears a flag when it goes out of scope, also when the step throws.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

bool stepHistory(std::optional<TLayerStep> (TVLProject::*step)()) {
    Vars& v = vars();
    InputState& input = inputState();
    if (v.tools.selectionDragging || input.toolBusy || !v.doc.project) {
        return false;
    }
    const BusyFlag busy(input.toolBusy);
    // The selection goes without being stamped; a colour preview's backup goes with it, or a
    // later selection would be replaced by it.
    if (v.tools.selectionActive) {
        v.tools.selectionRect = noSelection;
        v.tools.selectionActive = false;
        v.tools.filterPreviewActive = false;
    }
    const std::uint8_t tool = v.tools.currentTool;
    const TPoint cell = v.doc.currentCell;
    applyLayerStep(v, (v.doc.project.get()->*step)());
    if (v.tools.currentTool != tool) {
        v.services.view->setTool(v.tools.currentTool, true);
    }
    const bool cellChanged = v.doc.currentCell != cell;
    if (cellChanged) {
        updateBoardLayout(false);
    }
    refreshAllViews(true, true);
    drawSheetView(0);
    if (cellChanged) {
        frameCurrentCell();
    }
    layoutSheetViews(false, false);
    v.services.view->sheetViewChanged(v.caches.sheetView.boundsRect());
    return true;
}

} // namespace

bool undoCommand() {
    return stepHistory(&TVLProject::undoLayer);
}

bool redoCommand() {
    return stepHistory(&TVLProject::redoLayer);
}
