/*
 * Handles mouse presses on the colour panels: the front/back colour window, the shading and
 * used-colour swatches, the mixer with its two shapes, and the colour-select field. Each handler
 * reads the clicked colour from that panel's picture in the shared panel state. It writes the
 * colour to the primary, secondary or a mixer colour in the app settings, then redraws the panels.
 * Colour select follows a fixed order: mouse down records the button and target, move and up apply
 * the colour under the pointer, and up ends the drag. Several paths end by switching from the
 * select tool back to brush or fill.
 */
#include "engine/ColorPanelInput.h"

#include "engine/Board.h"
#include "engine/ColorPanels.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <algorithm>

namespace {

ColorPanelState& panels() {
    return vars().caches.colorPanels;
}

TAppSettings& settings() {
    return vars().services.appSettings;
}

// The colour shown at a point of a panel's picture; points beyond it read its nearest edge.
TColor pixelOf(const Bitmap32& image, TPoint p) {
    // An empty picture returns 0 before clamping, because `width() - 1` would be -1 and
    // `std::clamp` needs a low bound no greater than the high one.
    if (image.isEmpty()) {
        return 0;
    }
    // For example, point (-5, 300) on a 100 × 50 picture reads (0, 49).
    const int x = std::clamp(p.x, 0, image.width() - 1);
    const int y = std::clamp(p.y, 0, image.height() - 1);
    return toColor(image.pixel(x, y));
}

void setMixerColor(int which, TColor color) {
    (which == 1 ? settings().mixerColor1 : settings().mixerColor2) = color;
    panels().mixerPending = true;
    vars().services.view->colorPanelsChanged();
}

void selectClosestShading() {
    ColorPanelState& p = panels();
    // The selection becomes the list entry closest to the new primary colour, and then the
    // swatches are redrawn.
    p.pickerSelectedIndex = findClosestColorIndex(settings().primaryColor, p.pickerColorList);
    drawColorSwatches(p.shading, p.pickerColorList, p.pickerSelectedIndex, pickerSwatchSize);
}

// The shading and used-colour panels share their rules but for the redraw after a left pick.
void pickFromSwatches(TColor color, PanelButton button, PanelModifiers modifiers,
                      bool fromShading) {
    const bool left = button == PanelButton::Left;
    if (button == PanelButton::Middle) {
        return;
    }
    // Ctrl alone sends the colour to a mixer shape (left to 1, right to 2) instead of to the
    // primary or secondary colour.
    if (modifiers.ctrlAlone()) {
        setMixerColor(left ? 1 : 2, color);
    } else if (!left) {
        settings().secondaryColor = color;
        drawColorPanels(false);
    } else if (fromShading) {
        // The shading list stays; only its selection moves.
        settings().primaryColor = color;
        selectClosestShading();
        drawColorPanels(false);
    } else {
        settings().primaryColor = color;
        drawColorPanels(true);
    }
}

void applyColorSelectPick(TPoint point) {
    ColorPanelState& p = panels();
    const TColor color = pixelOf(p.colorSelect, point);
    // Button 0 is the left button and 1 is the right, as set in `colorSelectMouseDown`.
    if (p.colorSelectToMixer) {
        setMixerColor(p.colorSelectButton == 0 ? 1 : 2, color);
        return;
    }
    (p.colorSelectButton == 0 ? settings().primaryColor : settings().secondaryColor) = color;
    drawColorPanels(false);
}

} // namespace

void colorWindowMouseDown(TPoint point, std::int64_t doubleClickMs) {
    Vars& v = vars();
    ColorPanelState& p = panels();
    const ColorWindowGeometry g{p.colorWindow.width(), p.colorWindow.height()};
    const std::int64_t now = v.services.clock->nowMs();
    // A cancelled prompt returns no value, and then nothing changes.
    if (g.front().contains(point.x, point.y)) {
        if (const auto color = v.services.prompts->chooseColor(settings().primaryColor)) {
            settings().primaryColor = *color;
            drawColorPanels(true);
            returnToPreviousTool();
        }
    } else if (g.back().contains(point.x, point.y)) {
        // With this setting and the brush tool, a click on the back swatch is ignored entirely.
        if (settings().alphaOnRightClick && v.tools.currentTool == toolBrush) {
            return;
        }
        if (const auto color = v.services.prompts->chooseColor(settings().secondaryColor)) {
            settings().secondaryColor = *color;
            drawColorPanels(true);
            returnToPreviousTool();
        }
    } else if (g.betweenSwatches().contains(point.x, point.y) && p.lastColorClickTick != 0 &&
               now - p.lastColorClickTick <= doubleClickMs) {
        std::swap(settings().primaryColor, settings().secondaryColor);
        drawColorPanels(true);
        // Clearing the tick keeps a third quick click from swapping back.
        p.lastColorClickTick = 0;
    } else {
        // Every other click records its time, including the first click between the swatches.
        p.lastColorClickTick = now;
    }
}

void shadingMouseDown(TPoint point, PanelButton button, PanelModifiers modifiers) {
    pickFromSwatches(pixelOf(panels().shading, point), button, modifiers, true);
}

void usedColorsMouseDown(TPoint point, PanelButton button, PanelModifiers modifiers) {
    pickFromSwatches(pixelOf(panels().usedColors, point), button, modifiers, false);
}

void mixerMouseDown(TPoint point, PanelButton button) {
    const TColor color = pixelOf(panels().mixer, point);
    if (button == PanelButton::Left) {
        settings().primaryColor = color;
        drawColorPanels(true);
    } else if (button == PanelButton::Right) {
        settings().secondaryColor = color;
        drawColorPanels(false);
    } else {
        // A middle click returns before the views are refreshed.
        return;
    }
    refreshAllViews(true, false);
}

void mixerShapeMouseDown(int shape, PanelButton button) {
    if (button == PanelButton::Left) {
        // Shape 1 edits `mixerColor1`; any other value edits `mixerColor2`.
        const TColor current = shape == 1 ? settings().mixerColor1 : settings().mixerColor2;
        if (const auto color = vars().services.prompts->chooseColor(current)) {
            setMixerColor(shape, *color);
        }
    } else if (button == PanelButton::Right) {
        setMixerColor(shape, settings().primaryColor);
    }
}

void colorSelectMouseDown(TPoint, PanelButton button, PanelModifiers modifiers) {
    if (button == PanelButton::Middle) {
        return;
    }
    ColorPanelState& p = panels();
    // A middle press never starts a drag, and the modifiers seen at the press hold for the whole
    // drag.
    p.colorSelectDragging = true;
    p.colorSelectButton = button == PanelButton::Left ? 0 : 1;
    p.colorSelectToMixer = modifiers.ctrlAlone();
}

void colorSelectMouseMove(TPoint point) {
    if (panels().colorSelectDragging) {
        applyColorSelectPick(point);
    }
}

void colorSelectMouseUp(TPoint point) {
    ColorPanelState& p = panels();
    if (p.colorSelectDragging) {
        applyColorSelectPick(point);
        // The pick above drew with `false`; a left drag that targets the primary colour then
        // redraws once more with `true`.
        if (p.colorSelectButton == 0 && !p.colorSelectToMixer) {
            drawColorPanels(true);
        }
        p.colorSelectDragging = false;
        refreshAllViews(true, false);
    }
    // This runs even when no drag was active.
    returnToPreviousTool();
}

TPoint markerPointToField(TPoint markerTopLeft, TPoint point, TPoint fieldTopLeft) {
    // Offsets the point by the field's corner and adds the marker's corner, for example marker
    // (10, 10), point (25, 30) and field (20, 20) give (15, 20).
    return {markerTopLeft.x + point.x - fieldTopLeft.x, markerTopLeft.y + point.y - fieldTopLeft.y};
}

void returnToPreviousTool() {
    Vars& v = vars();
    // The tool changes only from select and only with this setting on; it goes to fill if the
    // previous tool was fill, and otherwise to brush.
    if (v.tools.currentTool == toolSelect && v.services.appSettings.brushAfterColorSelect) {
        v.services.view->setTool(v.services.view->previousTool() == toolFill ? toolFill : toolBrush,
                                 false);
    }
}
