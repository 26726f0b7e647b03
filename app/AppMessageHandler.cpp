/*
 * An application-wide event filter that turns key presses, key releases and wheel events in the
 * editor's own windows into drawing-board commands. eventFilter acts once per event, on its
 * delivery to the window object, and only while a project is open. In other windows or under a
 * modal dialog it only keeps the Shift, Ctrl and Alt flags current. handleAppMessage sends the
 * wheel to zoom, modifiers to the flags in vars().tools, Escape to help and the rename panel, and
 * other presses to shortcutKey unless the focused control uses the key. shortcutKey then works by
 * the held modifiers, and a true return consumes the event.
 */
#include "app/AppMessageHandler.h"

#include "app/EditorHost.h"
#include "app/HelpPages.h"
#include "app/InputState.h"
#include "app/ShellState.h"
#include "engine/Board.h"
#include "engine/ColorPanels.h"
#include "engine/EditOps.h"
#include "engine/ProjectQuestions.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace {

constexpr int boardScrollStep = 10;
constexpr int redrawLayerListDelayMs = 10;

enum class Direction { None, Left, Up, Right, Down };

// Arrows and WASD.
Direction directionOf(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_A:
        return Direction::Left;
    case Qt::Key_Up:
    case Qt::Key_W:
        return Direction::Up;
    case Qt::Key_Right:
    case Qt::Key_D:
        return Direction::Right;
    case Qt::Key_Down:
    case Qt::Key_S:
        return Direction::Down;
    default:
        return Direction::None;
    }
}

bool isModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// The focused input control uses the key itself, so it is no shortcut: an edit its text keys
// (it says so when asked for a shortcut override), a slider, spin box or list box its
// navigation keys, a list box also its letters and Space.
bool focusedControlTakes(const QKeyEvent& key) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return false;
    }
    // A copy of the key is sent as an ignored ShortcutOverride; a line or text edit accepts it for
    // keys it types, which marks the key as taken.
    QKeyEvent ask(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text());
    ask.ignore();
    QCoreApplication::sendEvent(focus, &ask);
    if (ask.isAccepted()) {
        return true;
    }
    // With Ctrl or Alt held, sliders, spin boxes and combo boxes leave the key to the shortcuts.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }
    const bool navigates = isNavigationKey(key.key());
    if (qobject_cast<QAbstractSlider*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)) {
        return navigates;
    }
    if (qobject_cast<QComboBox*>(focus)) {
        // A combo box also takes Space and any printable character.
        return navigates || key.key() == Qt::Key_Space || !key.text().trimmed().isEmpty();
    }
    return false;
}

} // namespace

AppMessageHandler::AppMessageHandler(EditorHost& host, WindowTest isEditorWindow, QObject* parent)
    : QObject(parent), host_(host), isEditorWindow_(std::move(isEditorWindow)) {}

bool AppMessageHandler::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // ShortcutOverride goes to the focused widget, not the window, so it is handled before the
        // window check below.
        return altForMenuBar(watched, *static_cast<QKeyEvent*>(event));
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Wheel) {
        return false;
    }
    // One event reaches the filter once for its window and again for every widget it
    // propagates to: act on the window only.
    if (!watched->isWindowType() || !globalsReady() || !vars().doc.project) {
        return false;
    }
    const auto* window = static_cast<const QWindow*>(watched);
    // Under a modal dialog or in a window that is not the editor's, events pass through untouched.
    if (QApplication::activeModalWidget() || !isEditorWindow_(window)) {
        // The modifier flags follow the keyboard everywhere; nothing else is taken.
        if (type != QEvent::Wheel) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (isModifier(key->key())) {
                modifierKey(*key, type == QEvent::KeyPress);
            }
        }
        return false;
    }
    return handleAppMessage(event);
}

// The menu bar takes Alt as the shortcut-override check that goes to the focused widget before
// the key itself: in the editor's windows it never sees it.
bool AppMessageHandler::altForMenuBar(QObject* watched, const QKeyEvent& key) const {
    if (key.key() != Qt::Key_Alt || !watched->isWidgetType() || QApplication::activeModalWidget()) {
        return false;
    }
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    return isEditorWindow_(window->windowHandle());
}

bool AppMessageHandler::handleAppMessage(QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        if (!inputState().shortcutsEnabled) {
            return false;
        }
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        // The vertical delta decides when there is one, otherwise the horizontal one; positive
        // zooms out, and zero or negative zooms in.
        if ((delta.y() != 0 ? delta.y() : delta.x()) > 0) {
            zoomOut();
        } else {
            zoomIn();
        }
        // The wheel event is never consumed.
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    const bool down = event->type() == QEvent::KeyPress;
    if (isModifier(key.key())) {
        const bool swallowed = modifierKey(key, down);
        // A modifier press also runs the shortcuts, so Ctrl+Alt and Alt+Shift work on the modifier
        // key itself; Alt is always consumed.
        return (down && shortcutKey(key)) || swallowed;
    }
    if (key.key() == Qt::Key_Escape) {
        // Escape is consumed on press and release alike.
        return escapeKey(down);
    }
    return down && !focusedControlTakes(key) && shortcutKey(key);
}

bool AppMessageHandler::modifierKey(const QKeyEvent& key, bool down) {
    Vars& v = vars();
    switch (key.key()) {
    case Qt::Key_Shift:
        v.tools.shiftKeyDown = down;
        break;
    case Qt::Key_Control:
        v.tools.ctrlKeyDown = down;
        break;
    default:
        // Callers pass only Shift, Ctrl or Alt, so this branch is Alt.
        v.tools.altKeyDown = down;
        break;
    }
    // After every flag change the board cursor is set again at the last known board mouse
    // position.
    host_.setBoardCursor(inputState().lastBoardMousePos);
    // Alt never opens the menu bar.
    return key.key() == Qt::Key_Alt;
}

bool AppMessageHandler::escapeKey(bool down) {
    InputState& input = inputState();
    input.escKeyDown = down;
    if (!down) {
        // A release only records the flag.
        return true;
    }
    if (host_.renamePanelVisible()) {
        host_.closeRenamePanel();
    } else if (host_.programInForeground()) {
        // The cursor position picks the help topic: the tool window under it, or "drawingBoard"
        // when there is none.
        input.hintCursorPos = host_.cursorPos();
        host_.showInfoWindow();
        host_.hideHint();
        const auto window = host_.toolWindowAt(input.hintCursorPos);
        shellState().pendingHelpUrl =
            helpPageAddress(QStringLiteral("?menu=topic&name=") +
                            (window ? window->name : QStringLiteral("drawingBoard")));
    }
    return true;
}

// Keys pressed while shortcuts are enabled; modifier presses come here too (Ctrl+Alt picks a
// colour, Alt+Shift shows the current layer alone).
bool AppMessageHandler::shortcutKey(const QKeyEvent& key) {
    if (!inputState().shortcutsEnabled) {
        return false;
    }
    Vars& v = vars();
    const int code = key.key();
    // modifierKey has already recorded this press, so holding Ctrl+Alt without Shift on the brush
    // or fill tool switches to the select tool.
    if ((code == Qt::Key_Control || code == Qt::Key_Alt) && !v.tools.shiftKeyDown &&
        v.tools.altKeyDown && v.tools.ctrlKeyDown &&
        (v.tools.currentTool == toolBrush || v.tools.currentTool == toolFill)) {
        v.services.view->setTool(toolSelect, false);
    }
    bool swallowed = false;
    if (v.tools.shiftKeyDown) {
        // Swatch moves never consume the key.
        shadingSwatchKey(code);
    }
    if (v.tools.altKeyDown) {
        swallowed = layerKey(code) || swallowed;
    }
    if (v.tools.ctrlKeyDown) {
        swallowed = scrollKey(code) || swallowed;
    }
    if (!v.tools.shiftKeyDown && !v.tools.altKeyDown && !v.tools.ctrlKeyDown) {
        // Only reached with no modifier held, so plain assignment loses nothing.
        swallowed = cellKey(code);
    }
    return swallowed;
}

void AppMessageHandler::shadingSwatchKey(int key) {
    ColorPanelState& panels = vars().caches.colorPanels;
    const int count = int(panels.pickerColorList.size());
    int& index = panels.pickerSelectedIndex;
    switch (directionOf(key)) {
    case Direction::Left:
        // Left and Right clamp to the ends; Up and Down move a whole row of shadingColumns only
        // when the target still exists, and otherwise keep the index.
        index = std::max(index - 1, 0);
        break;
    case Direction::Up:
        if (index - shadingColumns >= 0) {
            index -= shadingColumns;
        }
        break;
    case Direction::Right:
        index = std::min(index + 1, count - 1);
        break;
    case Direction::Down:
        if (index + shadingColumns <= count - 1) {
            index += shadingColumns;
        }
        break;
    case Direction::None:
        return;
    }
    // No swatch selected, or none at all: the colour stays.
    if (index >= 0 && index < count) {
        vars().services.appSettings.primaryColor = panels.pickerColorList[std::size_t(index)];
    }
    // The swatches are redrawn even when no colour was chosen.
    drawColorSwatches(panels.shading, panels.pickerColorList, index, pickerSwatchSize);
    drawColorPanels(false);
}

bool AppMessageHandler::layerKey(int key) {
    // eventFilter lets events through only while a project is open, so the dereference has a
    // project to use.
    TVLProject& project = *vars().doc.project;
    if (key == Qt::Key_Delete) {
        deleteCurrentLayer();
        return true;
    }
    // Alt+Shift toggles between the current layer shown alone and every layer shown.
    if (key == Qt::Key_Shift) {
        if (project.onlyCurrentLayerVisible()) {
            project.showAllLayers();
        } else {
            project.hideLayersExceptSel();
        }
    } else {
        switch (directionOf(key)) {
        case Direction::Left:
            project.layerShow();
            break;
        case Direction::Right:
            project.layerHide();
            break;
        case Direction::Up:
            project.selPrevLayer();
            break;
        case Direction::Down:
            project.selNextLayer();
            break;
        case Direction::None:
            return false;
        }
    }
    // Every handled layer key redraws the layer list after a 10 ms delay.
    redrawLayerList(redrawLayerListDelayMs);
    return true;
}

bool AppMessageHandler::scrollKey(int key) {
    TAppSettings& s = vars().services.appSettings;
    switch (key) {
    case Qt::Key_Left:
        // Each arrow changes the scroll by 10 in the opposite sign, so Left raises boardScrollX.
        s.boardScrollX += boardScrollStep;
        break;
    case Qt::Key_Up:
        s.boardScrollY += boardScrollStep;
        break;
    case Qt::Key_Right:
        s.boardScrollX -= boardScrollStep;
        break;
    case Qt::Key_Down:
        s.boardScrollY -= boardScrollStep;
        break;
    case Qt::Key_S:
        // Ctrl+S quick saves when the project can be saved, otherwise shows an error; either way
        // the key is not consumed.
        if (vars().doc.project->canSave()) {
            host_.quickSave();
        } else {
            showStatusMessage("Quick save not available. Please save as first!", statusErrorColor);
        }
        return false;
    default:
        return false;
    }
    updateBoardLayout(false);
    return true;
}

bool AppMessageHandler::cellKey(int key) {
    Vars& v = vars();
    if (key == Qt::Key_Space) {
        if (v.tools.selectionDragging) {
            // Space does nothing while a selection is being dragged and is not consumed.
            return false;
        }
        if (v.services.appSettings.imageMode == imSpriteSheet) {
            // Space in sprite-sheet mode selects previousCell while the icon is being edited,
            // otherwise {-1, -1}, the "no cell" value.
            selectSubImage(v.doc.iconEdited() ? v.tools.previousCell : TPoint{-1, -1});
        }
        updateBoardLayout(false);
        refreshAllViews(true, false);
        return true;
    }
    const Direction direction = directionOf(key);
    // Arrows and WASD do not move the cell while the icon is being edited or a selection is
    // dragged.
    if (direction == Direction::None || v.doc.iconEdited() || v.tools.selectionDragging) {
        return false;
    }
    const TPoint last = v.doc.lastCell;
    TPoint cell = v.doc.currentCell;
    switch (direction) {
    case Direction::Left:
        // Adding last.x steps back with wrap-around: with columns 0..3, column 0 goes to (0 + 3) %
        // 4 = 3.
        cell.x = (cell.x + last.x) % (last.x + 1);
        break;
    case Direction::Right:
        cell.x = (cell.x + 1) % (last.x + 1);
        break;
    case Direction::Up:
        cell.y = (cell.y + last.y) % (last.y + 1);
        break;
    default:
        cell.y = (cell.y + 1) % (last.y + 1);
        break;
    }
    selectSubImage(cell);
    // Moving the cell does not consume the key event.
    return false;
}
