// The tool items of the "Tool Select" toolbar and the main window's tool setter.
#include "app/CommandRegistry.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/MainWindowHost.h"
#include "engine/ColorFilters.h"
#include "engine/RectSelection.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <QAction>
#include <QToolBar>
#include <utility>

namespace {

// The same table drives both command registration and the checked marks, so each tool appears in
// one place only.
constexpr std::pair<CommandId, TTool> toolItems[] = {
    {CommandId::ToolBrush, toolBrush},         {CommandId::ToolFill, toolFill},
    {CommandId::ToolSelect, toolSelect},       {CommandId::ToolRect, toolRect},
    {CommandId::ToolSwap, toolSwap},           {CommandId::ToolAlpha, toolAlpha},
    {CommandId::ToolFillAlpha, toolFillAlpha}, {CommandId::ToolGrade, toolGrade},
};

} // namespace

void TForm1::connectToolItems() {
    for (const auto& [id, tool] : toolItems) {
        // A checkable item unchecks itself on a second click; the setter decides the marks.
        commands_->registerCommand(id, [this, tool = tool] {
            // The call is not forced: clicking the current tool again returns early, and
            // checkToolItems then restores the mark the click removed.
            setTool(tool, false);
            checkToolItems();
        });
    }
}

void TForm1::checkToolItems() {
    for (const auto& [id, tool] : toolItems) {
        // At most one item is checked; when the current tool is not in the table, none is.
        commands_->action(id)->setChecked(tool == vars().tools.currentTool);
    }
}

// Does nothing while a selection is being dragged, or when the tool is unchanged and `force` is
// false.
void TForm1::setTool(int tool, bool force) {
    Vars& v = vars();
    if (v.tools.selectionDragging || (tool == v.tools.currentTool && !force)) {
        return;
    }
    editorHost_->setBoardCursor({0, 0});
    // A selection survives only a switch to the rectangle tool.
    if (v.tools.selectionActive && tool != toolRect) {
        dropSelection();
    }
    // The old tool is recorded before being overwritten, so previousTool returns the one in use
    // before this switch.
    inputState().previousTool = v.tools.currentTool;
    v.tools.currentTool = std::uint8_t(tool);
    checkToolItems();
    commitColorChange();
}

int TForm1::previousTool() const {
    return inputState().previousTool;
}
