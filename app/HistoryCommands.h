#pragma once

// Undo and Redo of the main window: one step of the current layer's history, after which the
// board shows the tool and the cell of that step. Refused (false) while a selection is dragged
// or a board stroke is under way.
bool undoCommand();
bool redoCommand();
