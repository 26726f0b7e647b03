#pragma once

#include "engine/Types.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

// A visible tool window or toolbar under a screen point.
struct WindowUnderCursor {
    QString name; // its component name, which is also its help topic
    QRect screenRect;
    QWidget* widget = nullptr;
    // Nothing else of the program (a menu, a box, a window over it) lies over it at the point.
    bool inView = true;
};

// What the periodic tick and the keyboard handler need of the main window and the screen; the
// main window implements it, tests fake it.
class EditorHost {
public:
    virtual ~EditorHost() = default;

    // Screen and activation.
    virtual QPoint cursorPos() const = 0;
    // The active window is one of the program's.
    virtual bool programInForeground() const = 0;
    virtual bool ctrlAndShiftHeld() const = 0;
    virtual std::optional<TColor> screenPixel(QPoint screenPos) const = 0;
    virtual void setScreenCursor(int index) = 0;
    virtual std::optional<WindowUnderCursor> toolWindowAt(QPoint screenPos) const = 0;

    // The main window.
    virtual bool mainWindowVisible() const = 0;
    // Shows the main window; true once it is showing.
    virtual bool showMainWindow() = 0;
    // The main window has been drawn on the screen (its first exposure is drawn at once).
    virtual bool mainWindowDrawn() const = 0;
    virtual void recordWindowBounds() = 0;
    virtual void showWorkTime(const QString& text) = 0;
    virtual void enableMainMenu(bool enabled) = 0;
    virtual void openProject() = 0;
    virtual void quickSave() = 0;
    virtual void redrawLayerList() = 0;
    virtual void setBoardCursor(QPoint boardPos) = 0;

    // Hints, help and the other windows.
    // Shows the help hint at `screenRect` on the tool window or toolbar `window`.
    virtual void showHint(QWidget* window, const QRect& screenRect) = 0;
    virtual void hideHint() = 0;
    virtual void showInfoWindow() = 0;
    // The Info Window and its page view are on screen.
    virtual bool infoWindowShowing() const = 0;
    virtual void navigateInfoWindow(const QString& url) = 0;
    virtual bool renamePanelVisible() const = 0;
    virtual bool renameEditFocused() const = 0;
    // Hides the panel and enables the shortcuts again.
    virtual void closeRenamePanel() = 0;
    // Starts the self-updater against the service (a run under way makes it do nothing).
    virtual void startUpdate() = 0;
    virtual void showNewVersionWindow() = 0;
    // Switches the "New Version Available" window between its two colours.
    virtual void blinkNewVersionWindow() = 0;
};
