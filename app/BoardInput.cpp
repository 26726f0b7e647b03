/*
 * Turns mouse events on the board, the tile background, the icon view and the tile preview into
 * editor actions, through one event filter installed on those widgets and the board's container.
 * Board presses, moves and releases run the current tool in its down, move and up phases, or pan
 * the view while Shift is held. Every tool call goes through guarded, which skips it while another
 * is still running. The shared InputState carries the last mouse position and pixel, the pan and
 * tile-paint flags and the busy flag from one event to the next.
 */
#include "app/BoardInput.h"

#include "app/BoardCursor.h"
#include "app/ColorConvert.h"
#include "app/Cursors.h"
#include "app/EditorHost.h"
#include "app/InputState.h"
#include "engine/Board.h"
#include "engine/EditOps.h"
#include "engine/RectSelection.h"
#include "engine/StrokeLine.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace {

constexpr int handClosedCursor = 18;
constexpr int firstDirectionCursor = 24;

// Runs a call of the tool dispatcher unless one is already under way (a message box inside a
// tool runs a nested event loop that may deliver more mouse events).
bool guarded(const std::function<void()>& action) {
    InputState& input = inputState();
    if (input.toolBusy) {
        return false;
    }
    input.toolBusy = true;
    // The Release object clears the flag when the scope ends, even when the action leaves by an
    // exception; a false return tells callers the action did not run, so they keep their last
    // pixel.
    struct Release {
        ~Release() { inputState().toolBusy = false; }
    } release;
    action();
    return true;
}

bool guardedToolAction(TPoint pixel, int phase) {
    return guarded([&] { toolAction(pixel, phase); });
}

// The neighbour of the current cell that a point of the tile background shows: -1, 0 or 1 on
// each axis.
TPoint tileBackgroundStep(QPoint pos) {
    const Vars& v = vars();
    const int z = boardZoom();
    // Each shown cell spans cellSize times the zoom: with a cell 16 wide and zoom 2, x 10 gives 0
    // - 1 = -1, x 40 gives 1 - 1 = 0 (the current cell), and x 70 gives 2 - 1 = 1.
    return {(pos.x() / v.doc.cellSize.x) / z - 1, (pos.y() / v.doc.cellSize.y) / z - 1};
}

std::optional<TPoint> tileBackgroundTarget(QPoint pos) {
    const Vars& v = vars();
    const TPoint step = tileBackgroundStep(pos);
    const TPoint target{v.doc.currentCell.x + step.x, v.doc.currentCell.y + step.y};
    // Neighbours before the first cell or past the last one give no target, so clicks there only
    // drop the selection and the cursor there is the default arrow.
    if (target.x < 0 || target.y < 0 || target.x > v.doc.lastCell.x ||
        target.y > v.doc.lastCell.y) {
        return std::nullopt;
    }
    return target;
}

} // namespace

BoardInput::BoardInput(QWidget& mainWindow, EditorHost& host, const BoardPictures& pictures)
    : QObject(&mainWindow), mainWindow_(mainWindow), host_(host), board_(pictures.board),
      tileBackground_(pictures.tileBackground), iconView_(pictures.iconView),
      tilePreview_(pictures.tilePreview), tilePreviewLock_(*pictures.tilePreviewLock),
      container_(pictures.container) {
    for (QWidget* widget : {board_, tileBackground_, iconView_, container_, tilePreview_}) {
        widget->installEventFilter(this);
    }
    // Moves without a button end a right stroke released elsewhere and show the cursors.
    for (QWidget* widget : {board_, tileBackground_}) {
        widget->setMouseTracking(true);
    }
}

bool BoardInput::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Docks that take or give room change what part of the board shows.
    if (watched == container_ && type == QEvent::Resize && globalsReady() && vars().doc.project) {
        updateBoardLayout(false);
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
        return false;
    }
    if (!globalsReady() || !vars().doc.project) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    // A double click counts as another press.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (watched == board_) {
        if (press) {
            boardMouseDown(mouse->button(), pos);
        } else if (type == QEvent::MouseMove) {
            boardMouseMove(pos, mouse->buttons().testFlag(Qt::RightButton));
        } else {
            boardMouseUp(pos);
        }
        // All board and tile background mouse events are swallowed, including releases on the tile
        // background.
        return true;
    }
    if (watched == tileBackground_) {
        if (press) {
            tileBackgroundMouseDown(pos);
        } else if (type == QEvent::MouseMove) {
            tileBackgroundMouseMove(pos);
        }
        return true;
    }
    if (watched == iconView_) {
        if (press) {
            selectSubImage({-1, -1});
        }
        // Only presses are swallowed here.
        return press;
    }
    if (watched == tilePreview_) {
        InputState& input = inputState();
        if (press) {
            // Painting lasts from press to release; moves outside that span only pass through.
            input.tilePaintActive = true;
            tilePreviewPaint(pos);
        } else if (type == QEvent::MouseMove) {
            if (input.tilePaintActive) {
                tilePreviewPaint(pos);
            }
        } else {
            input.tilePaintActive = false;
        }
        return true;
    }
    return false;
}

void BoardInput::boardMouseDown(Qt::MouseButton button, QPoint pos) {
    Vars& v = vars();
    InputState& input = inputState();
    // Other buttons change nothing, not even the cursor.
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        return;
    }
    // Shift starts panning instead of a tool stroke, and the press point becomes the anchor that
    // moves are measured from.
    if (v.tools.shiftKeyDown) {
        input.boardPanActive = true;
        input.lastBoardMousePos = pos;
    } else if (!v.doc.project->currentLayerValid()) {
        showStatusMessage(selectLayerFirstText, statusErrorColor);
    } else if (!v.doc.project->layerVisible()) {
        showStatusMessage(onlyVisibleLayersText, statusErrorColor);
    } else {
        v.tools.boardMouseDown = true;
        // The button is kept as 1 for right and 0 for left, which the move handler checks in order
        // to end right strokes.
        v.tools.boardMouseButton = button == Qt::RightButton ? 1 : 0;
        // While a tool call is still running, the stroke is marked as started, but neither the
        // tool nor the last pixel learns of this press.
        if (!input.toolBusy) {
            input.lastBoardPixel = windowToPixel(tPointOf(pos));
            guardedToolAction(input.lastBoardPixel, phaseDown);
        }
    }
    showCursor(pos);
}

void BoardInput::boardMouseMove(QPoint pos, bool rightHeld) {
    Vars& v = vars();
    InputState& input = inputState();
    // A right button let go outside the board sends no release here, so a move without it ends the
    // stroke; no up phase runs for it.
    if (v.tools.boardMouseDown && v.tools.boardMouseButton == 1 && !rightHeld) {
        v.tools.boardMouseDown = false;
    }
    if (v.tools.boardMouseDown) {
        input.lastBoardMousePos = pos;
        const TPoint pixel = windowToPixel(tPointOf(pos));
        if (pixel != input.lastBoardPixel && !input.toolBusy) {
            strokeTo(pixel);
        }
    } else if (input.boardPanActive) {
        // The anchor stays: the board moves under the mouse, so the point under the cursor
        // stays the same board point.
        v.services.appSettings.boardScrollX += input.lastBoardMousePos.x() - pos.x();
        v.services.appSettings.boardScrollY += input.lastBoardMousePos.y() - pos.y();
        updateBoardLayout(true);
        mainWindow_.update();
    } else {
        input.lastBoardMousePos = pos;
    }
    showCursor(pos);
}

void BoardInput::strokeTo(TPoint pixel) {
    InputState& input = inputState();
    // A tool that does not follow the mouse gets one move call at the new pixel rather than every
    // pixel in between.
    if (!toolFollowsMouse(vars().tools.currentTool)) {
        if (guardedToolAction(pixel, phaseMove)) {
            input.lastBoardPixel = pixel;
        }
        return;
    }
    // The line starts after the last pixel, which was already handled. The last pixel moves on
    // only when the tool ran, so a skipped report is covered by the next line.
    const std::vector<TPoint> line = linePixelsAfter(input.lastBoardPixel, pixel);
    if (guarded([&] { toolActionAlong(line); })) {
        input.lastBoardPixel = pixel;
    }
}

void BoardInput::showCursor(QPoint pos) {
    const int index = setBoardCursor(*board_, tPointOf(pos));
    const bool dragging = index == handClosedCursor && vars().tools.selectionDragging;
    // The host is told only when the dragging state flips; index 0 gives the screen its default
    // arrow back.
    if (dragging != dragCursorOnScreen_) {
        dragCursorOnScreen_ = dragging;
        host_.setScreenCursor(dragging ? handClosedCursor : 0);
    }
}

void BoardInput::boardMouseUp(QPoint pos) {
    Vars& v = vars();
    InputState& input = inputState();
    if (v.tools.boardMouseDown) {
        const TPoint pixel = windowToPixel(tPointOf(pos));
        // A release away from the last pixel ends the line there first.
        if (pixel != input.lastBoardPixel && !input.toolBusy &&
            toolFollowsMouse(v.tools.currentTool)) {
            strokeTo(pixel);
        }
        v.tools.boardMouseDown = false;
        // The up phase always runs at the release pixel, even when it is the last pixel already
        // drawn.
        guardedToolAction(pixel, phaseUp);
    }
    if (v.tools.currentTool == toolSelect && v.services.appSettings.brushAfterColorSelect) {
        // After the Select tool with that setting on, the board goes back to Fill when Fill was
        // the tool before, and otherwise to Brush.
        v.services.view->setTool(input.previousTool == toolFill ? toolFill : toolBrush, false);
    }
    input.boardPanActive = false;
    showCursor(pos);
}

void BoardInput::tileBackgroundMouseDown(QPoint pos) {
    // Any click drops the selection, even one beyond the edge cells that then moves nowhere.
    dropSelection();
    if (const auto target = tileBackgroundTarget(pos)) {
        vars().doc.currentCell = *target;
        refreshAllViews(true, false);
        layoutSheetViews(false, false);
    }
}

void BoardInput::tileBackgroundMouseMove(QPoint pos) {
    if (vars().services.appSettings.defaultCursorOnly) {
        return;
    }
    const TPoint step = tileBackgroundStep(pos);
    int cursor = 0;
    // The centre and neighbours beyond the sheet get the default arrow.
    if (tileBackgroundTarget(pos) && step != TPoint{0, 0}) {
        // DLT, DLM, DLB, DMT, DMB, DRT, DRM, DRB: by column, then row, skipping the centre.
        const int index = (step.x + 1) * 3 + (step.y + 1);
        // Step (-1, -1) gives index 0 and cursor 24; (0, 1) gives 5, one less for the skipped
        // centre, so 28; (1, 1) gives 8 and so 31.
        cursor = firstDirectionCursor + (index > 4 ? index - 1 : index);
    }
    tileBackground_->setCursor(screenCursor(cursor));
}

void BoardInput::tilePreviewPaint(QPoint pos) {
    if (tilePreviewLock_.isChecked()) {
        return;
    }
    Vars& v = vars();
    // The grid slot is held to 0..tilePreviewMaxIndex on each axis: with tiles 32 wide, x 70 gives
    // 69 / 32 = 2.
    const int gx =
        std::min(std::max(pos.x() - 1, 0) / v.doc.tileSize.x, v.doc.tilePreviewMaxIndex.x);
    const int gy =
        std::min(std::max(pos.y() - 1, 0) / v.doc.tileSize.y, v.doc.tilePreviewMaxIndex.y);
    TPoint& tile = v.doc.tilePreviewGrid[std::size_t(gx)][std::size_t(gy)];
    // The project is marked changed only when the slot gets a different cell, but the preview is
    // redrawn every time.
    if (tile != v.doc.currentCell) {
        tile = v.doc.currentCell;
        v.doc.project->changed = true;
    }
    drawTilePreview();
}
