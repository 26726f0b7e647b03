/*
 * Connects the "Animate!" list's widgets, the Animation window's preview controls and the notice
 * board's popup to the list editor and the shared preview. A list edit is a round trip:
 * editorOfList copies the widget's entries, selection flags and current row into an
 * AnimationListEditor, a command changes that copy, and showEditor rebuilds the widget from it and
 * writes the entries into the document's animation list. The preview is one process-wide object.
 * The constructor resets it and points its onDrawn callback at the picture label, and the
 * destructor stops it and clears that callback. An event filter on the list, its viewport and the
 * picture turns mouse clicks into cell selection and background changes.
 */
#include "app/AnimateWindow.h"

#include "app/AnimationPreview.h"
#include "app/ColorConvert.h"
#include "app/ObjectNames.h"
#include "app/ToolWindowControls.h"
#include "engine/EditOps.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

// A command returns nullptr on success, so only a real refusal text reaches the status bar, shown
// in the error colour.
void report(const char* refusal) {
    if (refusal) {
        showStatusMessage(refusal, statusErrorColor);
    }
}

QAction* popupItem(QMenu* menu, const char* name, const char* caption) {
    QAction* item = menu->addAction(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

void showAnimationEntries(QListWidget& list, const AnimationListEditor& editor) {
    // The list is cleared and refilled item by item; blocking its signals keeps each of those
    // steps from emitting selection and current-row signals.
    const QSignalBlocker quiet(list);
    list.clear();
    // Without globals there is no grid, so lastCell {-1, -1} makes every column fail the 0..-1
    // range check and every entry is shown grey.
    const TPoint lastCell = globalsReady() ? vars().doc.lastCell : TPoint{-1, -1};
    for (int i = 0; i < editor.count(); ++i) {
        const std::string& text = editor.entries[std::size_t(i)];
        auto* item = new QListWidgetItem(QString::fromStdString(text), &list);
        if (!parseAnimationEntry(text, lastCell)) {
            item->setForeground(Qt::gray);
            item->setToolTip(QStringLiteral("Not a cell of the sheet: the preview skips it"));
        }
        // `selected` may be shorter than `entries`; an entry with no flag counts as unselected.
        item->setSelected(i < int(editor.selected.size()) && editor.selected[std::size_t(i)]);
    }
    // NoUpdate moves the current row without touching the selection that was just set per item; a
    // currentItem of -1 leaves no current row.
    list.setCurrentRow(editor.currentItem, QItemSelectionModel::NoUpdate);
}

AnimateWindow::AnimateWindow(QObject& parent, const AnimateControls& list,
                             const AnimationControls& preview, QDockWidget& animationWindow,
                             QListWidget& notices)
    : QObject(&parent) {
    resetAnimationPreview();
    list_ = list.list;
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The filter on the list itself swallows its keys; mouse events of an item view arrive at its
    // viewport, so that widget is watched separately.
    list_->installEventFilter(this);
    listViewport_ = list_->viewport();
    listViewport_->installEventFilter(this);
    picture_ = preview.picture;
    picture_->installEventFilter(this);
    connectListButtons(list);
    connectPreviewButtons(preview, animationWindow);
    connectNoticeBoard(&notices);
}

AnimateWindow::~AnimateWindow() {
    animationPreview().stop();
    animationPreview().onDrawn = {};
}

void AnimateWindow::connectListButtons(const AnimateControls& list) {
    // Captureless lambdas convert to plain function pointers, which is the form edit() takes;
    // addEvent reads the current cell at click time, not at connect time.
    const std::pair<QAbstractButton*, const char* (*)(AnimationListEditor&)> commands[] = {
        {list.addEvent, [](AnimationListEditor& e) { return e.addEvent(vars().doc.currentCell); }},
        {list.removeEvent, [](AnimationListEditor& e) { return e.removeEvents(); }},
        {list.moveEventUp, [](AnimationListEditor& e) { return e.moveUp(); }},
        {list.moveEventDown, [](AnimationListEditor& e) { return e.moveDown(); }},
    };
    for (const auto& [button, command] : commands) {
        connect(button, &QAbstractButton::clicked, this,
                [this, command = command] { edit(command); });
    }
    // The check box is read on every click, so its state at that moment decides whether every
    // entry or only the selected ones change by entryTimeStepMs (10 ms).
    linkTimes_ = list.linkTimes;
    for (const auto& [button, delta] :
         {std::pair{list.increaseTime, entryTimeStepMs}, {list.decreaseTime, -entryTimeStepMs}}) {
        connect(button, &QAbstractButton::clicked, this, [this, delta = delta] {
            AnimationListEditor editor = editorOfList();
            report(editor.changeTimes(delta, linkTimes_->isChecked(), vars().doc.lastCell));
            showEditor(editor);
        });
    }
    // The menu is parented to the list, so it is deleted along with the list.
    auto* popup = new QMenu(list_);
    connect(popupItem(popup, names::animationCopyItem, "Copy"), &QAction::triggered, this,
            &AnimateWindow::copyEntries);
    connect(popupItem(popup, names::animationPasteItem, "Paste"), &QAction::triggered, this,
            &AnimateWindow::pasteEntries);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped to the
    // screen from the viewport, not from the list.
    connect(list_, &QWidget::customContextMenuRequested, popup,
            [this, popup](QPoint at) { popup->popup(list_->viewport()->mapToGlobal(at)); });
}

void AnimateWindow::connectPreviewButtons(const AnimationControls& preview,
                                          QDockWidget& animationWindow) {
    // Every time the preview draws a frame, the label gets the new image.
    animationPreview().onDrawn = [this] { showPreview(); };
    // The window may be hidden while it is taken down, after its buttons.
    QPointer<QAbstractButton> play = preview.play;
    QPointer<QAbstractButton> stop = preview.stop;
    auto stopPreview = [play, stop] {
        animationPreview().stop();
        if (play && stop) {
            play->setChecked(false);
            stop->setChecked(true);
        }
    };
    connect(play, &QAbstractButton::clicked, this, [play, stop] {
        animationPreview().play();
        play->setChecked(true);
        stop->setChecked(false);
    });
    connect(stop, &QAbstractButton::clicked, this, stopPreview);
    connect(&animationWindow, &QDockWidget::visibilityChanged, this, [stopPreview](bool visible) {
        if (!visible) {
            stopPreview();
        }
    });
    // Row and toggle commands read the document's grid, so they run only once globals and a
    // project exist.
    const auto ready = [] { return globalsReady() && vars().doc.project; };
    connect(preview.nextRow, &QAbstractButton::clicked, this, [ready] {
        if (ready()) {
            animationPreview().nextRow();
        }
    });
    connect(preview.previousRow, &QAbstractButton::clicked, this, [ready] {
        if (ready()) {
            animationPreview().previousRow();
        }
    });
    // A check button that shows the preview's state, also when the press changed nothing.
    const auto connectToggle = [this, ready](QAbstractButton* toggleButton,
                                             void (AnimationPreview::*toggle)(),
                                             bool AnimationPreview::*state) {
        // The check state is taken from the preview even when nothing ran, so a press without a
        // project sets the button back to the preview's real state.
        connect(toggleButton, &QAbstractButton::clicked, this, [=] {
            if (ready()) {
                (animationPreview().*toggle)();
            }
            toggleButton->setChecked(animationPreview().*state);
        });
    };
    connectToggle(preview.doubleSize, &AnimationPreview::toggleDoubleSize,
                  &AnimationPreview::doubleSize);
    connectToggle(preview.animateRow, &AnimationPreview::toggleAnimateRow,
                  &AnimationPreview::forwardMode);
}

void AnimateWindow::connectNoticeBoard(QListWidget* notices) {
    auto* popup = new QMenu(notices);
    // Copies the current notice line to the system clipboard, or an empty text when no line is
    // current.
    connect(popupItem(popup, names::noticeCopyItem, "Copy"), &QAction::triggered, this, [notices] {
        const QListWidgetItem* line = notices->currentItem();
        QApplication::clipboard()->setText(line ? line->text() : QString());
    });
    notices->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(notices, &QWidget::customContextMenuRequested, popup,
            [notices, popup](QPoint at) { popup->popup(notices->viewport()->mapToGlobal(at)); });
}

AnimationListEditor AnimateWindow::editorOfList() const {
    AnimationListEditor editor;
    for (int i = 0; i < list_->count(); ++i) {
        editor.entries.push_back(list_->item(i)->text().toStdString());
        editor.selected.push_back(list_->item(i)->isSelected());
    }
    // currentRow() is -1 when the list has no current item, which matches the editor's "none".
    editor.currentItem = list_->currentRow();
    return editor;
}

void AnimateWindow::showEditor(const AnimationListEditor& editor) {
    showAnimationEntries(*list_, editor);
    Vars& v = vars();
    // The project file keeps the list, so an edit is unsaved work.
    if (v.doc.animationList != editor.entries) {
        v.doc.animationList = editor.entries;
        v.doc.project->changed = true;
    }
}

void AnimateWindow::edit(const char* (*command)(AnimationListEditor&)) {
    // Every command reads the document, so nothing runs, and nothing is redrawn, before the
    // globals exist.
    if (!globalsReady()) {
        return;
    }
    AnimationListEditor editor = editorOfList();
    report(command(editor));
    showEditor(editor);
}

void AnimateWindow::copyEntries() {
    // Copies into this window's own string, not the system clipboard: the selected entries joined
    // with "%", or the current entry when none is selected.
    animClipboard_ = editorOfList().copy();
}

void AnimateWindow::pasteEntries() {
    // Nothing has been copied yet: the list stays as it is.
    if (animClipboard_.empty() || !globalsReady()) {
        return;
    }
    AnimationListEditor editor = editorOfList();
    editor.paste(animClipboard_);
    showEditor(editor);
}

void AnimateWindow::selectClickedEntry() {
    // By the time the left button is released the list has made the clicked row current, so that
    // row's cell is selected on the sheet; an entry that does not parse selects nothing.
    const QListWidgetItem* item = list_->currentItem();
    if (!item || !globalsReady() || !vars().doc.project) {
        return;
    }
    if (const auto entry = parseAnimationEntry(item->text().toStdString(), vars().doc.lastCell)) {
        selectSubImage(entry->cell);
    }
}

void AnimateWindow::showPreview() {
    picture_->setPixmap(QPixmap::fromImage(shownImageOf(animationPreview().image)));
}

bool AnimateWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == list_) {
        // Key presses and releases on the list are always swallowed, so the keyboard never moves
        // the list's selection or current row.
        return type == QEvent::KeyPress || type == QEvent::KeyRelease;
    }
    // Release rather than press, so the click has already updated the current item.
    if (watched == listViewport_ && type == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        selectClickedEntry();
    } else if (watched == picture_ && type == QEvent::MouseButtonPress && globalsReady() &&
               vars().doc.project) {
        animationPreview().nextBackground();
    }
    // Returning false lets the list and the label still handle the mouse events themselves.
    return false;
}
