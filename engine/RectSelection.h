#pragma once

#include "engine/SelectionRect.h"

struct EditTarget;

// Undoes a filter preview on the selection, if one is applied.
void restoreFilterPreview();
// Puts an active selection back into the edited cell or icon and commits it.
void dropSelection();
// The Rect tool's left button. Clears `redraw` when the stroke changed nothing visible.
void rectToolAction(const EditTarget& target, TPoint pixel, int phase, bool& redraw);
