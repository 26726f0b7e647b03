#pragma once

#include "engine/Types.h"

#include <cstdint>

// The mouse rules of the colour tool windows. The windows pass points in their picture's
// coordinates, the button and the modifier keys; the rules change the tool colours and the
// mixer colours and ask the windows to repaint.
enum class PanelButton { Left, Right, Middle };

struct PanelModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // Ctrl without Shift and Alt: a pick goes to the mixer.
    bool ctrlAlone() const { return ctrl && !shift && !alt; }
};

// The Color window. `doubleClickMs` is the system's double-click time.
void colorWindowMouseDown(TPoint point, std::int64_t doubleClickMs);

void shadingMouseDown(TPoint point, PanelButton button, PanelModifiers modifiers);
void usedColorsMouseDown(TPoint point, PanelButton button, PanelModifiers modifiers);
void mixerMouseDown(TPoint point, PanelButton button);
// Shape 1 or 2 beside the mixer.
void mixerShapeMouseDown(int shape, PanelButton button);

void colorSelectMouseDown(TPoint point, PanelButton button, PanelModifiers modifiers);
void colorSelectMouseMove(TPoint point);
void colorSelectMouseUp(TPoint point);
// A point on a marker, moved into the field's coordinates.
TPoint markerPointToField(TPoint markerTopLeft, TPoint point, TPoint fieldTopLeft);

// After a colour pick with the Select tool: back to Fill or Brush when the settings ask for it.
void returnToPreviousTool();
