/*
 * Reads and writes the placement of the main window's parts as TLayoutRecord: dock areas as the
 * union of their docked windows' bounds, and tool windows and toolbars as floating or docked. Area
 * names come from names::dockNames in one fixed order, top, bottom, left, right, which dockAreas
 * and toolBarAreas share, so an index found in one table serves the other. For a docked tool
 * window, layout() records its row and position among the windows in view, and it encodes a window
 * behind a tab as a negative left. applyLayout reads that back and hands row, position and tab
 * index to setDockPlace.
 */
#include "app/LayoutComponents.h"

#include "app/FloatingToolbar.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"

#include <QMainWindow>
#include <QTabBar>
#include <QToolBar>
#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Index i of either table and names::dockNames[i] name the same side of the main window.
constexpr std::array<Qt::DockWidgetArea, 4> dockAreas{
    Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea, Qt::LeftDockWidgetArea,
    Qt::RightDockWidgetArea};
constexpr std::array<Qt::ToolBarArea, 4> toolBarAreas{Qt::TopToolBarArea, Qt::BottomToolBarArea,
                                                      Qt::LeftToolBarArea, Qt::RightToolBarArea};

// -1 for any name not among the four, an empty one included; callers turn it into NoDockWidgetArea
// or NoToolBarArea.
int dockIndexNamed(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == names::dockNames[i]) {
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
    // frameGeometry includes the window frame, in screen coordinates for a floating window;
    // geometry is relative to the main window.
    return floating ? widget.frameGeometry() : widget.geometry();
}

// A docked window in view; the windows behind another's tab lie outside the main window.
bool inView(const QMainWindow& window, const QDockWidget& dock) {
    return !dock.isFloating() && !dock.isHidden() &&
           window.rect().contains(dock.geometry().topLeft());
}

// The window of `dock`'s tabs that is in view, or `dock` itself.
const QDockWidget& tabInView(const QMainWindow& window, QDockWidget& dock) {
    if (inView(window, dock)) {
        return dock;
    }
    // The other windows that share `dock`'s tabs; the first of them in view is taken.
    const QList<QDockWidget*> tabs = window.tabifiedDockWidgets(&dock);
    const auto shown =
        std::ranges::find_if(tabs, [&](const QDockWidget* tab) { return inView(window, *tab); });
    return shown == tabs.end() ? dock : **shown;
}

// A docked window's row across its dock (how many rows start before it) and its place along
// that row, counted among the windows in view. A window behind a tab takes the place of the tab
// in view; a hidden window with no tab in view, whose bounds are stale, takes the dock's last
// place, to share it as a tab once shown.
std::pair<int, int> placeInDock(const QMainWindow& window, QDockWidget& dock, bool horizontal) {
    // For the top and bottom docks the rows are stacked along y and the windows run along x; the
    // left and right docks swap the two.
    const auto across = [horizontal](const QWidget* w) { return horizontal ? w->y() : w->x(); };
    const auto along = [horizontal](const QWidget* w) { return horizontal ? w->x() : w->y(); };
    const Qt::DockWidgetArea area = window.dockWidgetArea(&dock);
    std::vector<const QDockWidget*> docked;
    for (QDockWidget* other : window.findChildren<QDockWidget*>()) {
        if (inView(window, *other) && window.dockWidgetArea(other) == area) {
            docked.push_back(other);
        }
    }
    const QDockWidget* shown = &tabInView(window, dock);
    // Neither the window nor any of its tabs is in view: it takes the place of the window furthest
    // down its dock (greatest row, then greatest place along it), or {0, 0} when no window of that
    // area is in view.
    if (!inView(window, *shown)) {
        const auto last = std::ranges::max_element(
            docked, {}, [&](const QDockWidget* w) { return std::pair(across(w), along(w)); });
        if (last == docked.end()) {
            return {0, 0};
        }
        shown = *last;
    }
    // Distinct across-coordinates smaller than the shown window's count as rows: with windows in
    // view at y = 0, 0 and 40, and the shown one at y = 80 and x = 0, the result is row 2,
    // position 0.
    std::set<int> rowsBefore;
    int position = 0;
    for (const QDockWidget* other : docked) {
        if (across(other) < across(shown)) {
            rowsBefore.insert(across(other));
        } else if (across(other) == across(shown) && along(other) < along(shown)) {
            ++position;
        }
    }
    return {int(rowsBefore.size()), position};
}

} // namespace

DockTab dockTabOf(const QMainWindow& window, const QDockWidget& dock) {
    for (const QTabBar* bar :
         window.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The main window's direct tab bars hold the tabbed docks; hidden bars are skipped, and a
        // tab is matched by the dock's window title.
        for (int i = 0; !bar->isHidden() && i < bar->count(); ++i) {
            if (bar->tabText(i) == dock.windowTitle()) {
                return {bar, i};
            }
        }
    }
    return {};
}

const char* dockNameOf(Qt::DockWidgetArea area) {
    const auto found = std::find(dockAreas.begin(), dockAreas.end(), area);
    // An area outside the table, such as NoDockWidgetArea, gives an empty name.
    return found == dockAreas.end() ? "" : names::dockNames[found - dockAreas.begin()];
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
            // The rect starts null, and uniting with a null rect yields the other one, so an area
            // with no docked window in view gives zero bounds.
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
    // The floating position is recorded even while docked, so a later float can use it.
    layout.floatingX = toolWindow_.floatingPosition().x();
    layout.floatingY = toolWindow_.floatingPosition().y();
    layout.floating = floating;
    const Qt::DockWidgetArea area = window_.dockWidgetArea(&toolWindow_);
    if (!floating) {
        layout.dockName = dockNameOf(area);
    }
    const bool horizontal = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    if (!floating) {
        std::tie(layout.dockRow, layout.dockPosition) =
            placeInDock(window_, toolWindow_, horizontal);
    }
    // A window behind a tab has no bounds of its own in view: they keep its place among the
    // tabs instead, the one in view taking the place left free.
    if (const int tab = dockTabOf(window_, toolWindow_).index;
        !floating && tab >= 0 && !inView(window_, toolWindow_)) {
        // Tab index 0 gives left -1 and tab 2 gives left -3, with top -1; applyLayout sees the
        // negative coordinates and recovers 2 as -1 - (-3).
        layout.left = -1 - tab;
        layout.top = -1;
    }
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
        // The tabs behind the one in view lie above and left of the main window.
        const bool inView = layout.left >= 0 && layout.top >= 0;
        toolWindow_.setDockPlace(layout.dockRow, layout.dockPosition, inView,
                                 inView ? -1 : -1 - layout.left);
    }
    // The client size is set only when both sides are positive; a record without one keeps the
    // current size.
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
    // Position and width are kept only for a floating toolbar; a docked one records zeros and its
    // area name.
    layout.floatingX = floating ? toolbar_.x() : 0;
    layout.floatingY = floating ? toolbar_.y() : 0;
    layout.floating = floating;
    if (!floating) {
        const Qt::ToolBarArea area = window_.toolBarArea(&toolbar_);
        const auto found = std::find(toolBarAreas.begin(), toolBarAreas.end(), area);
        // The same lookup as dockNameOf, done over the toolbar areas.
        layout.dockName =
            found == toolBarAreas.end() ? "" : names::dockNames[found - toolBarAreas.begin()];
    }
    layout.visible = !toolbar_.isHidden();
    layout.floatingWidth = floating ? toolbar_.width() : 0;
    return layout;
}

void ToolbarComponent::applyLayout(const TLayoutRecord& layout) {
    if (layout.floating) {
        // A floating toolbar is placed at its floating position with the recorded width and
        // height.
        floatToolbar(window_, toolbar_,
                     QRect(layout.floatingX, layout.floatingY, layout.width, layout.height));
    } else if (const Qt::ToolBarArea area = toolBarAreaNamed(layout.dockName);
               area != Qt::NoToolBarArea) {
        window_.addToolBar(area, &toolbar_);
    }
    toolbar_.setVisible(layout.visible);
}
