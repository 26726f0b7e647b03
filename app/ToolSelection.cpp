// The tool items of the "Tool Select" toolbar and the main window's tool setter.
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/MainWindowHost.h"
#include "engine/ColorFilters.h"
#include "engine/RectSelection.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <QAction>
#include <QToolBar>
#include <array>

namespace {

struct ToolItem {
    const char* name;
    const char* caption;
    const char* shortcut;
    TTool tool;
};

constexpr std::array<ToolItem, 8> toolItems{{
    {"TBItem1", "Brush", "F1", toolBrush},
    {"TBItem2", "Fill", "F2", toolFill},
    {"TBItem3", "Select", "F3", toolSelect},
    {"TBItem4", "Rect", "F4", toolRect},
    {"TBItem5", "Swap", "F7", toolSwap},
    {"TBItem6", "Alpha", "F5", toolAlpha},
    {"TBItem7", "Fill Alpha", "F6", toolFillAlpha},
    {"TBItem14", "Grade", "F8", toolGrade},
}};

} // namespace

void TForm1::connectToolItems() {
    for (const ToolItem& item : toolItems) {
        auto* action = findChild<QAction*>(QString::fromLatin1(item.name));
        action->setText(QString::fromLatin1(item.caption));
        action->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(item.caption),
                                                         QLatin1String(item.shortcut)));
        action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        // A checkable item unchecks itself on a second click; the setter decides the marks.
        connect(action, &QAction::triggered, this, [this, tool = item.tool] {
            setTool(tool, false);
            checkToolItems();
        });
    }
}

void TForm1::checkToolItems() {
    for (const ToolItem& item : toolItems) {
        findChild<QAction*>(QString::fromLatin1(item.name))
            ->setChecked(item.tool == vars().tools.currentTool);
    }
}

void TForm1::setTool(int tool, bool force) {
    Vars& v = vars();
    if (v.tools.selectionDragging || (tool == v.tools.currentTool && !force)) {
        return;
    }
    editorHost_->setBoardCursor({0, 0});
    if (v.tools.selectionActive && tool != toolRect) {
        dropSelection();
    }
    inputState().previousTool = v.tools.currentTool;
    v.tools.currentTool = std::uint8_t(tool);
    checkToolItems();
    commitColorChange();
}

int TForm1::previousTool() const {
    return inputState().previousTool;
}
