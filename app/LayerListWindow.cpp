/*
 * Handles the Layer List window. An event filter on the list picture and on the scroll area's
 * viewport turns mouse presses into layer selection, show/hide toggles or a pop-up menu, and turns
 * the wheel into scrolling. A name panel over the bottom of the window adds or renames a layer.
 * Opening it turns the shortcuts off, and every way out of it (Return, OK, or the focus moving to
 * another control) ends in closeNamePanel, which turns them on again. The project is looked up in
 * vars() on each call.
 */
#include "app/LayerListWindow.h"

#include "app/InputState.h"
#include "app/LayerCommands.h"
#include "app/ObjectNames.h"
#include "app/ToolWindowControls.h"
#include "engine/Board.h"
#include "engine/ProjectQuestions.h"
#include "engine/RectSelection.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

LayerListWindow::LayerListWindow(QMainWindow& form, const LayerListControls& controls,
                                 QMenu& layerMenu)
    : QObject(&form), layerMenu_(layerMenu), list_(controls.list), scrollBox_(controls.scrollBox),
      namePanel_(controls.namePanel), nameEdit_(controls.nameEdit) {
    // The panel lies over the bottom of the window rather than taking room from the list.
    namePanel_->parentWidget()->layout()->removeWidget(namePanel_);
    // Presses on the list picture and wheel turns over the viewport both go through eventFilter.
    list_->installEventFilter(this);
    scrollBox_->viewport()->installEventFilter(this);
    // A one-item menu owned by the form, shown on a right click while no layer is current;
    // connectLayerMenu binds its item to the AddLayer command.
    addOnlyMenu_ = new QMenu(&form);
    addOnlyMenu_->setObjectName(QString::fromLatin1(names::addOnlyPopup));
    addOnlyMenu_->addAction(QStringLiteral("Add Layer"))
        ->setObjectName(QString::fromLatin1(names::addOnlyPopupItem));
    connect(controls.nameOk, &QAbstractButton::clicked, this, &LayerListWindow::acceptNamePanel);
    connectNamePanel();
}

QAction* LayerListWindow::addOnlyItem() const {
    return addOnlyMenu_->actions().constFirst();
}

std::function<void()> LayerListWindow::thenFocusList(void (*command)()) {
    // The focus is set after the command has run, so keys go back to the list's scroll box.
    return [this, command] {
        command();
        scrollBox_->setFocus();
    };
}

void LayerListWindow::openRenamePanel() {
    if (vars().doc.project->currentLayerValid()) {
        openNamePanel(true);
    }
}

void LayerListWindow::connectNamePanel() {
    connect(nameEdit_, &QLineEdit::returnPressed, this, &LayerListWindow::acceptNamePanel);
    // Leaving the panel for another control closes it without a change; no control has the
    // focus while the windows change places. While the main window goes, the focus moves as
    // its windows close, after this or the panel may be gone.
    connect(qApp, &QApplication::focusChanged, this,
            [this, panel = QPointer<QWidget>(namePanel_)](QWidget*, QWidget* now) {
                // A null `now` (no control has the focus while windows change places) does not
                // close the panel, and neither does a move inside the panel; the QPointer turns
                // null once the panel is deleted.
                if (panel && panel->isVisible() && now && !panel->isAncestorOf(now)) {
                    closeNamePanel();
                }
            });
}

void LayerListWindow::openNamePanel(bool rename) {
    // The mode is kept for acceptNamePanel, which either renames or adds.
    layerEditRenames_ = rename;
    nameEdit_->setText(rename ? QString::fromStdString(vars().doc.project->getLayerName())
                              : QStringLiteral("Layer"));
    placeNamePanel();
    namePanel_->show();
    namePanel_->raise();
    // Shortcuts stay off while the name is typed, so its keys reach the edit; closeNamePanel turns
    // them back on.
    inputState().shortcutsEnabled = false;
    // From the menu bar the focus is in the main window, while the list's window may float.
    nameEdit_->activateWindow();
    nameEdit_->setFocus(Qt::OtherFocusReason);
    nameEdit_->selectAll();
}

void LayerListWindow::placeNamePanel() {
    const QWidget* window = namePanel_->parentWidget();
    const int height = namePanel_->sizeHint().height();
    // The panel is inset 2 px on each side and sits 1 px above the bottom; for a 200 × 300 window
    // and a hint height of 24 it gets (2, 275, 196, 24).
    namePanel_->setGeometry(2, window->height() - height - 1, window->width() - 4, height);
}

void LayerListWindow::acceptNamePanel() {
    // Both Return and OK lead here; a call while the panel is hidden changes nothing.
    if (!namePanel_->isVisible()) {
        return;
    }
    const std::string name = nameEdit_->text().toStdString();
    if (layerEditRenames_) {
        vars().doc.project->setCurrentLayerName(name);
        // A rename redraws only the list, while an add goes through addLayerCommand, which shows
        // the change itself and reports the layer limit.
        redrawLayerList(10);
    } else {
        addLayerCommand(name);
    }
    closeNamePanel();
}

void LayerListWindow::closeNamePanel() {
    // The guard keeps the shortcuts from being re-enabled by a second close, such as a focus
    // change after the panel is already hidden.
    if (namePanel_->isHidden()) {
        return;
    }
    namePanel_->hide();
    inputState().shortcutsEnabled = true;
}

bool LayerListWindow::namePanelVisible() const {
    return namePanel_->isVisible();
}

bool LayerListWindow::nameEditFocused() const {
    return nameEdit_->hasFocus();
}

void LayerListWindow::clickList(Qt::MouseButton button, QPoint at) {
    TVLProject& project = *vars().doc.project;
    if (button == Qt::RightButton) {
        // A right click only opens a menu at the cursor: the Layer menu when a layer is current,
        // the add-only menu otherwise.
        QMenu* menu = project.currentLayerValid() ? &layerMenu_ : addOnlyMenu_;
        menu->popup(QCursor::pos());
        return;
    }
    if (button != Qt::LeftButton) {
        return;
    }
    // A left click first tries the show/hide toggle at that point, using the picture's width and
    // font; only when the click misses the toggle does its row choose the current layer.
    dropSelection();
    const int width = list_->pixmap().width();
    if (!project.hideShowByClick(width, at.x(), at.y(), list_->font())) {
        project.setLayerByClick(at.y(), list_->font());
    }
    showLayerChange();
}

bool LayerListWindow::eventFilter(QObject* watched, QEvent* event) {
    // Events arriving before the globals are ready, or while there is no project, pass through
    // untouched.
    if (!globalsReady() || !vars().doc.project) {
        return false;
    }
    if (watched == list_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is consumed, and the focus moves to the scroll box so that keys go to the
        // list.
        scrollBox_->setFocus(Qt::MouseFocusReason);
        clickList(mouse->button(), mouse->position().toPoint());
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        QScrollBar* bar = scrollBox_->verticalScrollBar();
        // The wheel's vertical angle is subtracted from the scroll value: one notch away from the
        // user (+120) takes a value of 300 to 180. The name panel is then placed again.
        bar->setValue(bar->value() - static_cast<QWheelEvent*>(event)->angleDelta().y());
        placeNamePanel();
        return true;
    }
    return false;
}
