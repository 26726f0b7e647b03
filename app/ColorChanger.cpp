/*
 * Previews and applies hue, lightness and saturation shifts. With a floating selection, the backup
 * holds its content from before the first preview, and each later preview starts again from that
 * backup, so shifts replace one another instead of adding up. Without a selection, the engine
 * adjusts the board's colours with its last flag false until Apply passes true.
 */
#include "app/ColorChanger.h"

#include "engine/Board.h"
#include "engine/ColorFilters.h"
#include "engine/ColorPanels.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <algorithm>

int sliderPositionOfText(const QString& text, int low, int high, int current) {
    bool number = false;
    const long long value = text.trimmed().toLongLong(&number);
    // The text is read as a long long, so numbers past the int range still clamp: " 300 " with
    // 0..240 gives 240, while "abc" keeps `current`.
    return number ? int(std::clamp<long long>(value, low, high)) : current;
}

bool ColorChanger::change(ColorShift shift, bool onlyCurrentColor) {
    if (shift == last_) {
        return false;
    }
    last_ = shift;
    Vars& v = vars();
    if (v.tools.selectionActive) {
        if (v.tools.filterPreviewActive) {
            v.tools.selectionBuffer = v.tools.selectionBackup;
        } else {
            v.tools.selectionBackup = v.tools.selectionBuffer;
            v.tools.filterPreviewActive = true;
        }
        adjustWorkingPreview(shift.hue, shift.lightness, shift.saturation, onlyCurrentColor);
    } else {
        v.services.view->setTool(toolSwap, false);
        applyColorAdjust(shift.hue, shift.lightness, shift.saturation, onlyCurrentColor, false);
    }
    return true;
}

void ColorChanger::apply(ColorShift shift, bool onlyCurrentColor) {
    Vars& v = vars();
    if (!v.tools.selectionActive) {
        // The engine shifts the primary colour itself; the shading follows it.
        applyColorAdjust(shift.hue, shift.lightness, shift.saturation, onlyCurrentColor, true);
        if (onlyCurrentColor) {
            drawColorPanels(true);
        }
    } else if (v.tools.filterPreviewActive) {
        v.tools.selectionBuffer = v.tools.selectionBackup;
        adjustWorkingPreview(shift.hue, shift.lightness, shift.saturation, onlyCurrentColor);
        // The backup takes the applied colours, so later previews start from them.
        v.tools.selectionBackup = v.tools.selectionBuffer;
    }
    last_ = {};
    layoutSheetViews(false, false);
}
