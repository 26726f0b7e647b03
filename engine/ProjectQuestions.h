#pragma once

// The questions asked before work could be lost.

// Before the project is replaced or the program closes: true means "go on" (nothing to save,
// saved, or the user chose not to save); false keeps the project open and unchanged (Cancel, a
// cancelled Save As, or a save that failed).
bool askSaveWork();

// Removes the current layer once the user confirms.
void deleteCurrentLayer();
