/*
 * Routes mouse events from the sheet view to the engine's sheet mouse handlers and owns the popup
 * menu for marked cells. The constructor installs this object as the view's event filter, parents
 * it to the form, and builds the popup with five actions bound to the popup commands. openPopup
 * enables those actions by position from cellPopupItems, so the order of the items list and of the
 * states array must match. eventFilter acts only on press, double click, move and release, and
 * only once the globals are ready and a project exists.
 */
#include "app/SheetViewInput.h"

#include "app/ColorConvert.h"
#include "app/ObjectNames.h"
#include "engine/CellMarks.h"
#include "engine/Vars.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

SheetViewInput::SheetViewInput(QWidget& form, QWidget& view) : QObject(&form), view_(&view) {
    view_->installEventFilter(this);
    popup_ = new QMenu(&form);
    popup_->setObjectName(QString::fromLatin1(names::sheetPopup));
    const std::pair<const char*, void (*)()> items[] = {{"Copy", popupCopyCells},
                                                        {"Cut", popupCutCells},
                                                        {"Paste", popupPasteCells},
                                                        {"Deselect All", popupDeselectAll},
                                                        {"Reset", popupResetShift}};
    for (const auto& [caption, command] : items) {
        popup_->addAction(QString::fromLatin1(caption), command);
    }
}

void SheetViewInput::openPopup() {
    const CellPopupItems enabled = cellPopupItems();
    const bool states[] = {enabled.copy, enabled.cut, enabled.paste, enabled.deselectAll,
                           enabled.reset};
    const QList<QAction*> actions = popup_->actions();
    for (int i = 0; i < actions.size(); ++i) {
        actions[i]->setEnabled(states[i]);
    }
    popup_->exec(QCursor::pos());
}

bool SheetViewInput::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Any other event, watched object or start-up state passes on to the view untouched.
    if (watched != view_ || !globalsReady() || !vars().doc.project ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
         type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)) {
        return false;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    const QPoint at = mouse.position().toPoint();
    if (type == QEvent::MouseMove) {
        sheetMouseMove(tPointOf(at));
    } else if (type == QEvent::MouseButtonRelease) {
        sheetMouseUp();
    } else if (mouse.button() == Qt::LeftButton || mouse.button() == Qt::RightButton) {
        // The second press of a double click comes as the double click.
        if (sheetMouseDown(tPointOf(at),
                           mouse.button() == Qt::LeftButton ? SheetButton::Left
                                                            : SheetButton::Right,
                           mouse.modifiers().testFlag(Qt::ControlModifier))) {
            // A true result from sheetMouseDown asks for the popup, which opens modally at the
            // current cursor position.
            openPopup();
        }
    }
    // Every mouse event that reached this point is consumed, including presses of other buttons,
    // so the view itself never receives them.
    return true;
}
