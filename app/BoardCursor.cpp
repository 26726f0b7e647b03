/*
 * Turns the program's state at a board point into one of the numbered screen cursors.
 * boardCursorQueryAt gathers the tool, the modifier flags, the selection state and the grey of the
 * pixel under the mouse into a query. chooseBoardCursor maps that query to an index by a fixed
 * order of rules, and setBoardCursor puts the matching cursor on the board widget.
 */
#include "app/BoardCursor.h"

#include "app/Cursors.h"
#include "engine/Board.h"
#include "engine/ColorMath.h"
#include "engine/EditTarget.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr int darkOffset = 8; // the "B" cursors follow the plain ones
constexpr int handCursor = 17;
constexpr int handClosedCursor = 18;
constexpr int addPixCursor = 19;
constexpr int removePixCursor = 20;
constexpr int brush2Cursor = 21;
constexpr int brush3Cursor = 22;
constexpr int panCursor = 23;

// The plain cursor of each tool id: Brush, Fill, Select, Rect, Swap, Alpha, Fill Alpha, Grade.
constexpr int plainCursorOfTool[] = {1, 2, 3, 4, 7, 5, 6, 8};

} // namespace

int chooseBoardCursor(const BoardCursorQuery& q) {
    if (q.defaultCursorOnly) {
        return 0;
    }
    // The rules run in order and the first match wins: the default-only setting, then Shift for
    // panning, then the brush's modifiers, where Ctrl wins over Alt when both are held.
    if (q.shift) {
        return panCursor;
    }
    if (q.tool == toolBrush && (q.ctrl || q.alt)) {
        return q.ctrl ? brush2Cursor : brush3Cursor;
    }
    if (q.tool == toolRect && q.selectionDragging) {
        return handClosedCursor;
    }
    if (q.tool == toolRect && q.selectionActive && q.pixelInSelection) {
        return q.ctrl ? removePixCursor : q.alt ? addPixCursor : handCursor;
    }
    if (q.tool < 0 || q.tool >= int(std::size(plainCursorOfTool))) {
        return 0;
    }
    const int plain = plainCursorOfTool[q.tool];
    // A light pixel keeps the plain cursor and a dark one takes its dark twin: tool 0 over grey
    // 100 gives 1 + 8 = 9, while over grey 200 it stays 1.
    return q.grey >= 128 ? plain : plain + darkOffset;
}

BoardCursorQuery boardCursorQueryAt(TPoint boardPos) {
    const Vars& v = vars();
    BoardCursorQuery q;
    q.defaultCursorOnly = v.services.appSettings.defaultCursorOnly;
    q.tool = v.tools.currentTool;
    q.shift = v.tools.shiftKeyDown;
    q.ctrl = v.tools.ctrlKeyDown;
    q.alt = v.tools.altKeyDown;
    q.selectionDragging = v.tools.selectionDragging;
    q.selectionActive = v.tools.selectionActive;
    // A point beyond the board (the mouse is held outside it) reads the nearest pixel of the cell.
    const EditTarget target = editTarget();
    if (target.usable()) {
        const TPoint at = target.clamp(windowToPixel(boardPos));
        if (target.pickSource.contains(at.x, at.y)) {
            q.grey = getGreyLevel(toColor(target.pickSource.pixel(at.x, at.y)));
        }
        q.pixelInSelection = v.tools.selectionRect.contains(at.x, at.y);
    }
    return q;
}

int setBoardCursor(QWidget& board, TPoint boardPos) {
    // The index last set is kept as a dynamic property of the widget, so moves that keep the same
    // cursor do not set it again; the first call finds no property and always sets it.
    static constexpr const char* shownIndex = "boardCursorIndex";
    const int index = chooseBoardCursor(boardCursorQueryAt(boardPos));
    const QVariant shown = board.property(shownIndex);
    if (!shown.isValid() || shown.toInt() != index) {
        board.setProperty(shownIndex, index);
        board.setCursor(screenCursor(index));
    }
    return index;
}
