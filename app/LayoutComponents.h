#pragma once

#include "app/SettingsLayout.h"

#include <QString>
#include <Qt>

class QDockWidget;
class QMainWindow;
class QTabBar;
class QToolBar;
class TSpTBXToolWindow;

// The dock name of a dock area of the main window, and back; areas without a dock name give
// an empty name, unknown names no area.
const char* dockNameOf(Qt::DockWidgetArea area);
Qt::DockWidgetArea dockAreaNamed(const std::string& name);
Qt::ToolBarArea toolBarAreaNamed(const std::string& name);

// The tab of `dock` where it shares a place in `window`: the place's tab bar and where it stands
// there; no bar and -1 when it has no tab.
struct DockTab {
    const QTabBar* bar = nullptr;
    int index = -1;
};
DockTab dockTabOf(const QMainWindow& window, const QDockWidget& dock);

// One of the four docks around the board: the bounds of the tool windows docked in it.
class DockAreaComponent : public LayoutComponent {
public:
    DockAreaComponent(QMainWindow& window, Qt::DockWidgetArea area);
    std::string name() const override;
    LayoutKind kind() const override { return LayoutKind::Dock; }
    TLayoutRecord layout() const override;
    // Qt sizes a dock area from the windows docked in it.
    void applyLayout(const TLayoutRecord&) override {}

private:
    QMainWindow& window_;
    Qt::DockWidgetArea area_;
};

class ToolWindowComponent : public LayoutComponent {
public:
    ToolWindowComponent(QMainWindow& window, TSpTBXToolWindow& toolWindow);
    std::string name() const override;
    LayoutKind kind() const override { return LayoutKind::ToolWindow; }
    TLayoutRecord layout() const override;
    void applyLayout(const TLayoutRecord& layout) override;

private:
    QMainWindow& window_;
    TSpTBXToolWindow& toolWindow_;
};

class ToolbarComponent : public LayoutComponent {
public:
    ToolbarComponent(QMainWindow& window, QToolBar& toolbar);
    std::string name() const override;
    LayoutKind kind() const override { return LayoutKind::Toolbar; }
    TLayoutRecord layout() const override;
    // A toolbar docks by name, or floats at its saved bounds; one that cannot be floated stays
    // where it is.
    void applyLayout(const TLayoutRecord& layout) override;

private:
    QMainWindow& window_;
    QToolBar& toolbar_;
};
