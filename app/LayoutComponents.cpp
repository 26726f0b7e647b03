#include "app/LayoutComponents.h"

#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"

#include <QMainWindow>
#include <QToolBar>
#include <algorithm>
#include <array>

namespace {

constexpr std::array<Qt::DockWidgetArea, 4> dockAreas{
    Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea, Qt::LeftDockWidgetArea,
    Qt::RightDockWidgetArea};
constexpr std::array<Qt::ToolBarArea, 4> toolBarAreas{Qt::TopToolBarArea, Qt::BottomToolBarArea,
                                                      Qt::LeftToolBarArea, Qt::RightToolBarArea};

int dockIndexNamed(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == dockNames[i]) {
            return i;
        }
    }
    return -1;
}

void putBounds(TLayoutRecord& layout, const QRect& bounds) {
    layout.left = bounds.left();
    layout.top = bounds.top();
    layout.width = bounds.width();
    layout.height = bounds.height();
}

// The bounds a docked window has in the main window, or a floating one on the screen.
QRect placedBounds(const QWidget& widget, bool floating) {
    return floating ? widget.frameGeometry() : widget.geometry();
}

// The place of a docked window among the windows of its dock, along the dock.
int positionInDock(const QMainWindow& window, const QWidget& widget, bool horizontal) {
    const QList<QDockWidget*> docks = window.findChildren<QDockWidget*>();
    const Qt::DockWidgetArea area =
        window.dockWidgetArea(const_cast<QDockWidget*>(qobject_cast<const QDockWidget*>(&widget)));
    return int(std::count_if(docks.begin(), docks.end(), [&](QDockWidget* other) {
        if (other == &widget || other->isFloating() || other->isHidden() ||
            window.dockWidgetArea(other) != area) {
            return false;
        }
        return horizontal ? other->x() < widget.x() : other->y() < widget.y();
    }));
}

} // namespace

const char* dockNameOf(Qt::DockWidgetArea area) {
    const auto found = std::find(dockAreas.begin(), dockAreas.end(), area);
    return found == dockAreas.end() ? "" : dockNames[found - dockAreas.begin()];
}

Qt::DockWidgetArea dockAreaNamed(const std::string& name) {
    const int i = dockIndexNamed(name);
    return i < 0 ? Qt::NoDockWidgetArea : dockAreas[std::size_t(i)];
}

Qt::ToolBarArea toolBarAreaNamed(const std::string& name) {
    const int i = dockIndexNamed(name);
    return i < 0 ? Qt::NoToolBarArea : toolBarAreas[std::size_t(i)];
}

DockAreaComponent::DockAreaComponent(QMainWindow& window, Qt::DockWidgetArea area)
    : window_(window), area_(area) {}

std::string DockAreaComponent::name() const {
    return dockNameOf(area_);
}

TLayoutRecord DockAreaComponent::layout() const {
    QRect bounds;
    for (QDockWidget* dock : window_.findChildren<QDockWidget*>()) {
        if (!dock->isFloating() && !dock->isHidden() && window_.dockWidgetArea(dock) == area_) {
            bounds |= dock->geometry();
        }
    }
    TLayoutRecord layout;
    putBounds(layout, bounds);
    return layout;
}

ToolWindowComponent::ToolWindowComponent(QMainWindow& window, TSpTBXToolWindow& toolWindow)
    : window_(window), toolWindow_(toolWindow) {}

std::string ToolWindowComponent::name() const {
    return toolWindow_.objectName().toStdString();
}

TLayoutRecord ToolWindowComponent::layout() const {
    TLayoutRecord layout;
    const bool floating = toolWindow_.isFloating();
    putBounds(layout, placedBounds(toolWindow_, floating));
    layout.floatingX = toolWindow_.floatingPosition().x();
    layout.floatingY = toolWindow_.floatingPosition().y();
    layout.floating = floating;
    const Qt::DockWidgetArea area = window_.dockWidgetArea(&toolWindow_);
    if (!floating) {
        layout.dockName = dockNameOf(area);
    }
    const bool horizontal = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    layout.dockPosition = floating ? 0 : positionInDock(window_, toolWindow_, horizontal);
    layout.visible = !toolWindow_.isHidden();
    layout.clientWidth = toolWindow_.clientSize().width();
    layout.clientHeight = toolWindow_.clientSize().height();
    return layout;
}

void ToolWindowComponent::applyLayout(const TLayoutRecord& layout) {
    if (layout.floating) {
        toolWindow_.floatAt({layout.floatingX, layout.floatingY});
    } else if (const Qt::DockWidgetArea area = dockAreaNamed(layout.dockName);
               area != Qt::NoDockWidgetArea) {
        toolWindow_.setFloating(false);
        window_.addDockWidget(area, &toolWindow_);
        toolWindow_.setDockPosition(layout.dockPosition);
    }
    if (layout.clientWidth > 0 && layout.clientHeight > 0) {
        toolWindow_.setClientSize({layout.clientWidth, layout.clientHeight});
    }
    toolWindow_.setVisible(layout.visible);
}

ToolbarComponent::ToolbarComponent(QMainWindow& window, QToolBar& toolbar)
    : window_(window), toolbar_(toolbar) {}

std::string ToolbarComponent::name() const {
    return toolbar_.objectName().toStdString();
}

TLayoutRecord ToolbarComponent::layout() const {
    TLayoutRecord layout;
    const bool floating = toolbar_.isFloating();
    putBounds(layout, placedBounds(toolbar_, floating));
    layout.floatingX = floating ? toolbar_.x() : 0;
    layout.floatingY = floating ? toolbar_.y() : 0;
    layout.floating = floating;
    if (!floating) {
        const Qt::ToolBarArea area = window_.toolBarArea(&toolbar_);
        const auto found = std::find(toolBarAreas.begin(), toolBarAreas.end(), area);
        layout.dockName =
            found == toolBarAreas.end() ? "" : dockNames[found - toolBarAreas.begin()];
    }
    layout.visible = !toolbar_.isHidden();
    layout.floatingWidth = floating ? toolbar_.width() : 0;
    return layout;
}

void ToolbarComponent::applyLayout(const TLayoutRecord& layout) {
    if (!layout.floating) {
        if (const Qt::ToolBarArea area = toolBarAreaNamed(layout.dockName);
            area != Qt::NoToolBarArea) {
            window_.addToolBar(area, &toolbar_);
        }
    }
    toolbar_.setVisible(layout.visible);
}
