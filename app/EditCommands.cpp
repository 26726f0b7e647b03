// The Edit menu: Undo and Redo, and the board operations. Its items are looked up in the menu
// itself: the animation window's popup has items of the same names.
#include "app/ComponentCommands.h"
#include "app/HistoryCommands.h"
#include "app/MainWindow.h"
#include "engine/BitmapTransforms.h"
#include "engine/EditOps.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <utility>

namespace {

constexpr const char* pasteItemNames[] = {"Paste1", "PasteTransparent1"};

QAction* editMenuItem(const QMenuBar* bar, const char* name) {
    const auto* edit = bar->findChild<QMenu*>(QStringLiteral("Edit1"));
    return edit->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

} // namespace

void TForm1::connectEditCommands() {
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Back1", [] { undoCommand(); }},
        {"Forward1", [] { redoCommand(); }},
        {"Cut1", [] { cutSelection(); }},
        {"Copy1", [] { copySelection(); }},
        {"Paste1", [] { pasteSelection(false); }},
        {"PasteTransparent1", [] { pasteSelection(true); }},
        {"Delete2", [] { deleteSelection(); }},
        {"Selectall1", [] { selectAll(); }},
        {"FlipHorz1", [] { transformMenuCommand(TransformOp::FlipHorizontal); }},
        {"FlipVert1", [] { transformMenuCommand(TransformOp::FlipVertical); }},
        {"Rotate901", [] { transformMenuCommand(TransformOp::Rotate90); }},
        {"Rotate1801", [] { transformMenuCommand(TransformOp::Rotate180); }},
        {"Rotate2701", [] { transformMenuCommand(TransformOp::Rotate270); }},
        {"ImageSizex21", [] { transformMenuCommand(TransformOp::DoubleSize); }},
    };
    const QMenu& edit = *menuBar()->findChild<QMenu*>(QStringLiteral("Edit1"));
    for (const auto& [name, command] : commands) {
        connectCommand(edit, name, this, command);
    }
    // The toolbar's Undo and Redo.
    onCommand("TBItem11", [] { undoCommand(); });
    onCommand("TBItem12", [] { redoCommand(); });
    // The shortcuts work wherever the editor's windows have the focus, not only in the open
    // menu; a focused edit keeps the keys it uses (its copy, paste, undo ...).
    for (QAction* item : edit.actions()) {
        item->setShortcutContext(Qt::WindowShortcut);
    }
    // Nothing to paste until something is copied.
    enablePasteItems(false);
}

void TForm1::enablePasteItems(bool enabled) {
    for (const char* name : pasteItemNames) {
        editMenuItem(menuBar(), name)->setEnabled(enabled);
    }
}
