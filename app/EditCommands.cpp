// The Edit menu: Undo and Redo, and the board operations.
#include "app/CommandRegistry.h"
#include "app/HistoryCommands.h"
#include "app/MainWindow.h"
#include "engine/BitmapTransforms.h"
#include "engine/EditOps.h"

#include <utility>

// Registers the Edit commands; only Paste and Paste Transparent are given an enabled check, which
// reads pasteItemsEnabled_ each time the registry updates its states.
void TForm1::connectEditCommands() {
    using enum CommandId;
    // Each entry pairs an id with its action and is registered without an enabled check.
    const std::pair<CommandId, std::function<void()>> commands[] = {
        {Undo, [] { undoCommand(); }},
        {Redo, [] { redoCommand(); }},
        {Cut, [] { cutSelection(); }},
        {Copy, [] { copySelection(); }},
        {Delete, [] { deleteSelection(); }},
        {SelectAll, [] { selectAll(); }},
        {FlipHorizontal, [] { transformMenuCommand(TransformOp::FlipHorizontal); }},
        {FlipVertical, [] { transformMenuCommand(TransformOp::FlipVertical); }},
        {Rotate90, [] { transformMenuCommand(TransformOp::Rotate90); }},
        {Rotate180, [] { transformMenuCommand(TransformOp::Rotate180); }},
        {Rotate270, [] { transformMenuCommand(TransformOp::Rotate270); }},
        {DoubleSize, [] { transformMenuCommand(TransformOp::DoubleSize); }},
    };
    for (const auto& [id, command] : commands) {
        commands_->registerCommand(id, command);
    }
    // Nothing to paste until something is copied.
    const auto pasteAllowed = [this] { return pasteItemsEnabled_; };
    commands_->registerCommand(
        Paste, [] { pasteSelection(false); }, pasteAllowed);
    commands_->registerCommand(
        PasteTransparent, [] { pasteSelection(true); }, pasteAllowed);
    // Runs after both paste registrations, so the update it triggers already covers them and greys
    // them from the start.
    enablePasteItems(false);
}

// Stores the flag the paste checks read, then has the registry update its command states so the
// change shows at once.
void TForm1::enablePasteItems(bool enabled) {
    pasteItemsEnabled_ = enabled;
    commands_->updateCommandStates();
}
