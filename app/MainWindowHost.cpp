/*
 * Implements the editor-facing host on top of a TForm1 reference, so the tick, keyboard and board
 * code work with the main window through plain queries and commands. Tool windows are reached
 * through toolWindowEntries() and form_.toolWindow(number), and the two toolbars by index 1 and 2.
 * Two pieces of state live here: the hint label, made on first use and moved between windows, and
 * the flag for a pushed override cursor. The destructor undoes both of them.
 */
#include "app/MainWindowHost.h"

#include "app/BitmapView.h"
#include "app/BoardCursor.h"
#include "app/ColorConvert.h"
#include "app/CommandRegistry.h"
#include "app/Cursors.h"
#include "app/HelpBrowser.h"
#include "app/LayerListWindow.h"
#include "app/MainWindow.h"
#include "app/MenuBarText.h"
#include "app/ObjectNames.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/Vars.h"
#include "web/MyUpdate.h"
#include "web/WebProtocol.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTextBrowser>
#include <QToolBar>
#include <QWindow>
#include <algorithm>

namespace {

// blinkNewVersionWindow toggles between this resting colour and the blink colour by comparing the
// palette it currently has.
constexpr TColor newVersionColor = 0xF0D6CC;
constexpr TColor newVersionBlinkColor = 0x88BAF0;
constexpr TColor hintWindowColor = 0xF0D6CC;

// The rectangle is in screen coordinates and covers the widget's own area; mapToGlobal of its
// origin leaves any window frame out.
QRect screenRectOf(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

} // namespace

MainWindowHost::MainWindowHost(TForm1& form) : form_(form) {}

// hint_ is a QPointer, so if the label died with its parent window it is null here and the delete
// does nothing. Restoring the cursor keeps a pushed override from outliving the host.
MainWindowHost::~MainWindowHost() {
    delete hint_;
    if (screenCursorSet_) {
        QApplication::restoreOverrideCursor();
    }
}

// Only floating tool windows and toolbars are compared, since a docked one is part of the main
// window rather than a window of its own.
bool MainWindowHost::isEditorWindow(const QWindow* window) const {
    if (window == form_.windowHandle()) {
        return true;
    }
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        const TSpTBXToolWindow* tool = form_.toolWindow(entry.number);
        if (tool->isFloating() && tool->windowHandle() == window) {
            return true;
        }
    }
    for (int i = 1; i <= 2; ++i) {
        if (form_.toolbar(i)->isFloating() && form_.toolbar(i)->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

QPoint MainWindowHost::cursorPos() const {
    return QCursor::pos();
}

// activeWindow() is null whenever no window of this application has the keyboard focus.
bool MainWindowHost::programInForeground() const {
    return QApplication::activeWindow() != nullptr;
}

bool MainWindowHost::ctrlAndShiftHeld() const {
    return vars().tools.ctrlKeyDown && vars().tools.shiftKeyDown;
}

// X11 reads any pixel of the screen; other platforms give at least the program's own windows.
std::optional<TColor> MainWindowHost::screenPixel(QPoint screenPos) const {
    // screenAt() gives null for a point outside every screen, for example in the gap left by
    // monitors of different sizes.
    QScreen* screen = QGuiApplication::screenAt(screenPos);
    if (!screen) {
        return std::nullopt;
    }
    // grabWindow takes coordinates relative to the screen: a screen at (1920,0) and a point at
    // (1930,5) give (10,5).
    const QPoint at = screenPos - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    if (pixel.isNull()) {
        return std::nullopt;
    }
    return tColorOf(pixel.pixelColor(0, 0));
}

// Qt stacks override cursors, so the previous one is popped first. That keeps at most one pushed,
// and a single restore in the destructor is then enough. Index 0 leaves the normal cursor.
void MainWindowHost::setScreenCursor(int index) {
    if (screenCursorSet_) {
        QApplication::restoreOverrideCursor();
        screenCursorSet_ = false;
    }
    if (index != 0) {
        QApplication::setOverrideCursor(screenCursor(index));
        screenCursorSet_ = true;
    }
}

// Tool windows are checked before toolbars, and the first match wins. The last field is true only
// when the topmost widget at the point is that window or lies inside it, so it is false when
// another window covers the spot or widgetAt finds nothing.
std::optional<WindowUnderCursor> MainWindowHost::toolWindowAt(QPoint screenPos) const {
    const QWidget* top = QApplication::widgetAt(screenPos);
    auto found = [&](QWidget& window) {
        return WindowUnderCursor{window.objectName(), screenRectOf(window), &window,
                                 top && (top == &window || window.isAncestorOf(top))};
    };
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* tool = form_.toolWindow(entry.number);
        if (tool->isVisible() && screenRectOf(*tool).contains(screenPos)) {
            return found(*tool);
        }
    }
    for (int i = 1; i <= 2; ++i) {
        QToolBar* bar = form_.toolbar(i);
        if (bar->isVisible() && screenRectOf(*bar).contains(screenPos)) {
            return found(*bar);
        }
    }
    return std::nullopt;
}

bool MainWindowHost::mainWindowVisible() const {
    return form_.isVisible();
}

// The return value is the visibility after the attempt, so a show that did not take effect reports
// false.
bool MainWindowHost::showMainWindow() {
    if (!form_.isVisible()) {
        form_.showWithFloatingWindows();
        // Attached windows follow the main window from its first placement on screen.
        shellState().windowBoundsDueTick = vars().services.clock->nowMs() + 100;
        updateBoardLayout(false);
        form_.redrawLayerListNow();
        form_.refreshNoticeBoard();
    }
    return form_.isVisible();
}

// isExposed() stays false until the window system has actually put part of the window on screen,
// even after show().
bool MainWindowHost::mainWindowDrawn() const {
    const QWindow* window = form_.windowHandle();
    return window && window->isExposed();
}

// saveSettingsForShutdown clears windowBoundsRecorded_ again before the settings are written.
void MainWindowHost::recordWindowBounds() {
    form_.windowBoundsRecorded_ = true;
    form_.recordedWindowPos_ = form_.pos();
}

void MainWindowHost::showWorkTime(const QString& text) {
    setMenuBarRightText(form_.menuBar(), text);
}

// Each top-level menu of the bar is switched, not the bar itself.
void MainWindowHost::enableMainMenu(bool enabled) {
    for (QAction* menu : form_.menuBar()->actions()) {
        menu->setEnabled(enabled);
    }
}

void MainWindowHost::openProject() {
    form_.openProjectDialog();
}

void MainWindowHost::quickSave() {
    form_.commands_->run(CommandId::Save);
}

void MainWindowHost::redrawLayerList() {
    form_.redrawLayerListNow();
    refreshAllViews(true, false);
}

// The :: prefix calls the free function of the same name; without it this member would call
// itself.
void MainWindowHost::setBoardCursor(QPoint boardPos) {
    ::setBoardCursor(*form_.board_, tPointOf(boardPos));
}

// The hint is drawn as part of the window it helps with, so that a window or a box that comes
// over that window covers the hint as well.
void MainWindowHost::showHint(QWidget* window, const QRect& screenRect) {
    if (!window) {
        return;
    }
    // The label is made only once and afterwards moved into whichever window needs it.
    if (!hint_) {
        hint_ = new QLabel(QStringLiteral("Press ESC for Help"), window);
        hint_->setObjectName(QString::fromLatin1(names::hintWindow));
        hint_->setAlignment(Qt::AlignCenter);
        hint_->setAutoFillBackground(true);
        QPalette colours = hint_->palette();
        colours.setColor(QPalette::Window, qColorOf(hintWindowColor));
        hint_->setPalette(colours);
    }
    // In Qt, reparenting a widget hides it, so the show() below is needed each time.
    hint_->setParent(window);
    // A font wider than the rectangle was made for widens it to the left.
    QRect shown(window->mapFromGlobal(screenRect.topLeft()), screenRect.size());
    // Example: a rectangle from 100 to 199 and a hint 130 wide gives left = min(100, 200 - 130) =
    // 70, with the right edge kept at 199. A narrower hint leaves the left edge alone.
    shown.setLeft(std::min(shown.left(), shown.right() + 1 - hint_->sizeHint().width()));
    hint_->setGeometry(shown);
    hint_->show();
    hint_->raise();
}

void MainWindowHost::hideHint() {
    if (hint_) {
        hint_->move(-1000, hint_->y());
        hint_->hide();
    }
}

void MainWindowHost::showInfoWindow() {
    TSpTBXToolWindow* info = form_.toolWindow(16);
    info->show();
    // setFocus is called only when the window takes focus itself or passes it on to a proxy.
    if (info->focusPolicy() != Qt::NoFocus || info->focusProxy()) {
        info->setFocus();
    }
}

bool MainWindowHost::infoWindowShowing() const {
    // This is the first HelpBrowser among all descendants, or null if there is none.
    const auto* browser = form_.findChild<HelpBrowser*>();
    return browser && browser->isEnabled() && browser->isVisible();
}

void MainWindowHost::navigateInfoWindow(const QString& url) {
    form_.findChild<HelpBrowser*>()->navigate(QUrl(url));
}

bool MainWindowHost::renamePanelVisible() const {
    return form_.layerListWindow_->namePanelVisible();
}

bool MainWindowHost::renameEditFocused() const {
    return form_.layerListWindow_->nameEditFocused();
}

void MainWindowHost::closeRenamePanel() {
    form_.layerListWindow_->closeNamePanel();
}

void MainWindowHost::startUpdate() {
    startUpdater(serviceUrl(vars().services.service, updaterUrl));
}

void MainWindowHost::showNewVersionWindow() {
    form_.toolWindow(14)->show();
    form_.toolWindow(14)->raise();
}

void MainWindowHost::blinkNewVersionWindow() {
    TSpTBXToolWindow* window = form_.toolWindow(14);
    QPalette colours = window->palette();
    // Any colour other than the resting one, including the blink colour, is set back to the
    // resting colour.
    const bool resting = colours.color(QPalette::Window) == qColorOf(newVersionColor);
    colours.setColor(QPalette::Window, qColorOf(resting ? newVersionBlinkColor : newVersionColor));
    window->setPalette(colours);
}
