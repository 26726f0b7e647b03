#include "app/LayerListWindow.h"

#include "app/HistoryCommands.h"
#include "app/InputState.h"
#include "app/LayerCommands.h"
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
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

void onProject(void (TVLProject::*change)()) {
    (vars().project.get()->*change)();
    showLayerChange();
}

void moveUp() {
    onProject(&TVLProject::moveLayerUp);
}
void moveDown() {
    onProject(&TVLProject::moveLayerDown);
}
void showLayer() {
    onProject(&TVLProject::layerShow);
}
void hideLayer() {
    onProject(&TVLProject::layerHide);
}
void deleteLayer() {
    deleteCurrentLayer();
    refreshAllViews(true, false);
}
void undo() {
    undoCommand();
}
void redo() {
    redoCommand();
}

} // namespace

LayerListWindow::LayerListWindow(QMainWindow& form) : QObject(&form), form_(form) {
    list_ = form.findChild<QLabel*>(QStringLiteral("Image6"));
    scrollBox_ = form.findChild<QScrollArea*>(QStringLiteral("ScrollBox2"));
    namePanel_ = form.findChild<QWidget*>(QStringLiteral("SpTBXPanel1"));
    nameEdit_ = form.findChild<QLineEdit*>(QStringLiteral("SpTBXEdit4"));
    // The panel lies over the bottom of the window rather than taking room from the list.
    namePanel_->parentWidget()->layout()->removeWidget(namePanel_);
    list_->installEventFilter(this);
    scrollBox_->viewport()->installEventFilter(this);
    addOnlyMenu_ = new QMenu(&form);
    addOnlyMenu_->setObjectName(QStringLiteral("PopupMenu3"));
    addOnlyMenu_->addAction(QStringLiteral("Add Layer"))
        ->setObjectName(QStringLiteral("AddLayer2"));
    connectCommands();
}

void LayerListWindow::connectItem(const char* name, std::function<void()> command) {
    const QString component = QString::fromLatin1(name);
    if (auto* button = form_.findChild<QAbstractButton*>(component)) {
        connect(button, &QAbstractButton::clicked, this, [command] { command(); });
    } else if (auto* item = form_.findChild<QAction*>(component)) {
        connect(item, &QAction::triggered, this, [command] { command(); });
    }
}

void LayerListWindow::connectCommands() {
    const std::pair<const char*, void (*)()> commands[] = {
        {"Back1", undo},
        {"TBItem11", undo},
        {"Forward1", redo},
        {"TBItem12", redo},
    };
    for (const auto& [name, command] : commands) {
        connectItem(name, command);
    }
    // After a change of the layer stack the list takes the focus back.
    const std::pair<const char*, void (*)()> layerCommands[] = {
        {"ToolButton3", moveUp},
        {"MoveUp1", moveUp},
        {"ToolButton5", moveDown},
        {"MoveDown1", moveDown},
        {"ToolButton7", showLayer},
        {"ShowLayer1", showLayer},
        {"ToolButton8", hideLayer},
        {"HideLayer1", hideLayer},
        {"ToolButton10", deleteLayer},
        {"Delete1", deleteLayer},
        {"ToolButton24", mergeVisibleLayers},
        {"MergeVisibleLayers1", mergeVisibleLayers},
        {"DuplicateLayer1", duplicateLayer},
    };
    for (const auto& [name, command] : layerCommands) {
        connectItem(name, [this, command = command] {
            command();
            scrollBox_->setFocus();
        });
    }
    for (const char* name : {"Back1", "Forward1"}) {
        form_.findChild<QAction*>(QString::fromLatin1(name))
            ->setShortcutContext(Qt::ApplicationShortcut);
    }
    const auto add = [this] { openNamePanel(false); };
    const auto rename = [this] {
        if (vars().project->currentLayerValid()) {
            openNamePanel(true);
        }
    };
    for (const char* name : {"ToolButton1", "AddLayer1", "AddLayer2"}) {
        connectItem(name, add);
    }
    for (const char* name : {"ToolButton2", "Rename1"}) {
        connectItem(name, rename);
    }
    connect(form_.findChild<QPushButton*>(QStringLiteral("SpTBXButton4")), &QPushButton::clicked,
            this, &LayerListWindow::acceptNamePanel);
    connect(nameEdit_, &QLineEdit::returnPressed, this, &LayerListWindow::acceptNamePanel);
    // Leaving the panel closes it without a change.
    connect(qApp, &QApplication::focusChanged, namePanel_, [this](QWidget*, QWidget* now) {
        if (namePanel_->isVisible() && (!now || !namePanel_->isAncestorOf(now))) {
            closeNamePanel();
        }
    });
}

void LayerListWindow::openNamePanel(bool rename) {
    layerEditRenames_ = rename;
    nameEdit_->setText(rename ? QString::fromStdString(vars().project->getLayerName())
                              : QStringLiteral("Layer"));
    placeNamePanel();
    namePanel_->show();
    namePanel_->raise();
    inputState().shortcutsEnabled = false;
    nameEdit_->setFocus();
    nameEdit_->selectAll();
}

void LayerListWindow::placeNamePanel() {
    const QWidget* window = namePanel_->parentWidget();
    const int height = namePanel_->sizeHint().height();
    namePanel_->setGeometry(2, window->height() - height - 1, window->width() - 4, height);
}

void LayerListWindow::acceptNamePanel() {
    if (!namePanel_->isVisible()) {
        return;
    }
    const std::string name = nameEdit_->text().toStdString();
    if (layerEditRenames_) {
        vars().project->setCurrentLayerName(name);
        redrawLayerList(10);
    } else {
        addLayerCommand(name);
    }
    closeNamePanel();
}

void LayerListWindow::closeNamePanel() {
    if (namePanel_->isHidden()) {
        return;
    }
    namePanel_->hide();
    inputState().shortcutsEnabled = true;
}

void LayerListWindow::clickList(Qt::MouseButton button, QPoint at) {
    TVLProject& project = *vars().project;
    if (button == Qt::RightButton) {
        QMenu* menu = project.currentLayerValid()
                          ? form_.findChild<QMenu*>(QStringLiteral("Layer1"))
                          : addOnlyMenu_;
        menu->popup(QCursor::pos());
        return;
    }
    if (button != Qt::LeftButton) {
        return;
    }
    dropSelection();
    const int width = list_->pixmap().width();
    if (!project.hideShowByClick(width, at.x(), at.y(), list_->font())) {
        project.setLayerByClick(at.y(), list_->font());
    }
    showLayerChange();
}

bool LayerListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!globalsReady() || !vars().project) {
        return false;
    }
    if (watched == list_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        scrollBox_->setFocus(Qt::MouseFocusReason);
        clickList(mouse->button(), mouse->position().toPoint());
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        QScrollBar* bar = scrollBox_->verticalScrollBar();
        bar->setValue(bar->value() - static_cast<QWheelEvent*>(event)->angleDelta().y());
        placeNamePanel();
        return true;
    }
    return false;
}
