#include "engine/Tools.h"

#include "engine/Board.h"
#include "engine/ColorMath.h"
#include "engine/ColorPanels.h"
#include "engine/EditTarget.h"
#include "engine/FloodFill.h"
#include "engine/GradeTool.h"
#include "engine/RectSelection.h"
#include "engine/Vars.h"
#include "engine/WorkingCommit.h"

#include <algorithm>

namespace {

// The brush square grows right and down from the pixel and stops at the area's edges. The size
// comes from the settings file and is kept within the area.
TRect brushSquare(const EditTarget& target, TPoint pixel) {
    const int largest = std::max(target.area.width(), target.area.height());
    const int size = std::clamp(vars().services.appSettings.brushSize, 0, largest);
    return intersect({pixel.x, pixel.y, pixel.x + size, pixel.y + size}, target.area);
}

template <typename PixelRule>
void forEachInSquare(const EditTarget& target, TPoint pixel, PixelRule rule) {
    const TRect square = brushSquare(target, pixel);
    for (int y = square.top; y < square.bottom; ++y) {
        TColor32* row = target.bitmap.scanLine(y);
        for (int x = square.left; x < square.right; ++x) {
            row[x] = rule(row[x]);
        }
    }
}

// Ctrl darkens (lightens with the right button), Alt desaturates (saturates); otherwise the
// button's colour, or transparent white for the right button when so set.
void paintBrush(const EditTarget& target, TPoint pixel, bool right) {
    const Vars& v = vars();
    const int sign = right ? 1 : -1;
    if (v.tools.ctrlKeyDown) {
        forEachInSquare(target, pixel,
                        [&](TColor32 c) { return adjustColorHLS(c, 0, sign * 11, 0); });
        return;
    }
    if (v.tools.altKeyDown) {
        forEachInSquare(target, pixel,
                        [&](TColor32 c) { return adjustColorHLS(c, 0, 0, sign * 30); });
        return;
    }
    const TAppSettings& s = v.services.appSettings;
    const TColor32 paint = !right                ? toColor32(s.primaryColor)
                           : s.alphaOnRightClick ? transparentWhite
                                                 : toColor32(s.secondaryColor);
    target.bitmap.fillRect(brushSquare(target, pixel), paint);
}

// Pixels of the other button's colour (alpha ignored) take this button's colour, opaque.
void swapColours(const EditTarget& target, TPoint pixel, bool right) {
    const TAppSettings& s = vars().services.appSettings;
    const TColor32 from = toColor32(right ? s.primaryColor : s.secondaryColor);
    const TColor32 to = toColor32(right ? s.secondaryColor : s.primaryColor);
    forEachInSquare(target, pixel,
                    [&](TColor32 c) { return (c & 0xFFFFFF) == (from & 0xFFFFFF) ? to : c; });
}

void pickColour(const EditTarget& target, TPoint pixel, bool right) {
    Vars& v = vars();
    if (!target.pickSource.contains(pixel.x, pixel.y)) {
        return;
    }
    const TColor picked = toColor(target.pickSource.pixel(pixel.x, pixel.y));
    (right ? v.services.appSettings.secondaryColor : v.services.appSettings.primaryColor) = picked;
    drawColorPanels(true);
}

// The tools that act on button down and on moves, not on button up.
void applyMovingTool(const EditTarget& target, TPoint pixel, bool right) {
    const TAppSettings& s = vars().services.appSettings;
    switch (vars().tools.currentTool) {
    case toolBrush:
        paintBrush(target, pixel, right);
        break;
    case toolFill:
        floodFill(target.bitmap, pixel, toColor32(right ? s.secondaryColor : s.primaryColor),
                  target.area);
        break;
    case toolSelect:
        pickColour(target, pixel, right);
        break;
    case toolSwap:
        swapColours(target, pixel, right);
        break;
    case toolAlpha:
        target.bitmap.fillRect(brushSquare(target, pixel), right ? opaqueWhite : transparentWhite);
        break;
    case toolFillAlpha:
        floodFill(target.bitmap, pixel, right ? opaqueWhite : transparentWhite, target.area);
        break;
    default:
        break;
    }
}

// Where the tool can have changed the target: its square for the square tools, nothing for
// the colour pick or for the tools that rest on button up, else the area.
TRect toolReach(const EditTarget& target, TPoint pixel, int phase) {
    const std::uint8_t tool = vars().tools.currentTool;
    if (phase == phaseUp && tool != toolRect && tool != toolGrade) {
        return {};
    }
    switch (tool) {
    case toolBrush:
    case toolSwap:
    case toolAlpha:
        return brushSquare(target, pixel);
    case toolSelect:
        return {};
    default:
        return target.area;
    }
}

void applyTool(const EditTarget& target, TPoint pixel, int phase, bool& redraw) {
    const Vars& v = vars();
    const TAppSettings& s = v.services.appSettings;
    const bool right = v.tools.boardMouseButton == 1;
    switch (v.tools.currentTool) {
    case toolRect:
        if (right) {
            dropSelection();
        } else {
            rectToolAction(target, pixel, phase, redraw);
        }
        break;
    case toolGrade:
        gradientFill(target.bitmap, pixel, right ? s.secondaryColor : s.primaryColor,
                     right ? s.primaryColor : s.secondaryColor, target.area,
                     {s.gradeRange, s.gradeTwoByTwo});
        break;
    default:
        if (phase != phaseUp) {
            applyMovingTool(target, pixel, right);
        }
        break;
    }
}

} // namespace

namespace {

void applyAlong(const std::vector<TPoint>& path, int phase) {
    const EditTarget target = editTarget();
    bool redraw = true;
    TRect changed;
    if (target.usable()) {
        for (const TPoint point : path) {
            const TPoint pixel = target.clamp(point);
            changed = unionRect(changed, toolReach(target, pixel, phase));
            applyTool(target, pixel, phase, redraw);
        }
    }
    commitWorkingBitmap(false, changed);
    if (redraw) {
        refreshAllViews(false, true);
        drawSheetView(1);
    }
}

} // namespace

void toolAction(TPoint point, int phase) {
    applyAlong({point}, phase);
}

void toolActionAlong(const std::vector<TPoint>& path) {
    if (!path.empty()) {
        applyAlong(path, phaseMove);
    }
}
