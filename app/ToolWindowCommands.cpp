// Showing, hiding and placing the tool windows: the View menu, the default layout, the
// information windows and the windows that follow the main window.
#include "app/ColorPanelWindows.h"
#include "app/CommandRegistry.h"
#include "app/ImageModeSwitch.h"
#include "app/LayerListWindow.h"
#include "app/LayoutComponents.h"
#include "app/MainWindow.h"
#include "app/ObjectNames.h"
#include "app/PeriodicTick.h"
#include "app/ShellState.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowLayout.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/ColorPanels.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Room between two docked windows.
constexpr int dockSeparator = 6;

// Windows shown by Show All in every mode; 7, 17 and 18 follow the mode.
constexpr int alwaysShown[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 13, 16, 20};

// A tool window held back at start-up counts as shown: it comes up with the main window.
bool isShown(const QWidget* window) {
    const auto* tool = qobject_cast<const TSpTBXToolWindow*>(window);
    return tool ? tool->isOpen() : !window->isHidden();
}

} // namespace

bool TForm1::sharesItsPlace(QDockWidget* window) const {
    const QList<QDockWidget*> tabs = tabifiedDockWidgets(window);
    return std::ranges::any_of(tabs, [](const QDockWidget* tab) { return !tab->isHidden(); });
}

bool TForm1::behindATab(const TSpTBXToolWindow* window) const {
    return !window->isFloating() && window->isVisible() && window->visibleRegion().isEmpty() &&
           !tabifiedDockWidgets(const_cast<TSpTBXToolWindow*>(window)).isEmpty();
}

void TForm1::updateBtns(QWidget* window, bool showAll) {
    if (window) {
        // A docked window behind another's tab comes to the front, as does one shown again.
        auto* tool = qobject_cast<TSpTBXToolWindow*>(window);
        if (tool && isShown(tool) && behindATab(tool)) {
            tool->raise();
        } else if (tool && !isShown(tool)) {
            tool->showInFront();
        } else {
            window->setVisible(!isShown(window));
        }
        if (!window->isHidden() && window->focusPolicy() != Qt::NoFocus) {
            window->setFocus();
        }
    }
    if (showAll) {
        toolbar(1)->show();
        toolbar(2)->show();
        for (int number : alwaysShown) {
            toolWindow(number)->show();
        }
        const ModeWindows allowed = modeWindows(vars().services.appSettings.imageMode);
        toolWindow(17)->setVisible(allowed.animate || !toolWindow(17)->isHidden());
        toolWindow(7)->setVisible(allowed.icon || !toolWindow(7)->isHidden());
        toolWindow(18)->setVisible(allowed.tilePreview || !toolWindow(18)->isHidden());
    }
    const auto check = [this](CommandId id, bool checked) {
        commands_->action(id)->setChecked(checked);
    };
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        if (entry.command) {
            check(*entry.command, isShown(toolWindow(entry.number)));
        }
    }
    check(CommandId::ShowNavigationBar, !toolbar(1)->isHidden());
    check(CommandId::ShowToolSelectBar, !toolbar(2)->isHidden());
    if (globalsReady()) {
        check(CommandId::UpdateOnStart, vars().services.appSettings.updateOnStart);
        check(CommandId::UpdateEvery10Min, vars().services.appSettings.updateEvery10Min);
    }
}

void TForm1::closeTool(QWidget* window) {
    if (isActiveWindow() || QGuiApplication::focusWindow() == windowHandle()) {
        bringForward();
    }
    window->hide();
    updateBtns(nullptr, false);
}

QPoint TForm1::floatingFrame() const {
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        const TSpTBXToolWindow* window = toolWindow(entry.number);
        if (window->isFloating() && window->isVisible()) {
            const QRect outer = window->frameGeometry();
            return {(outer.width() - window->width()) / 2, (outer.height() - window->height()) / 2};
        }
    }
    return {0, 0};
}

// Where the toolbars of the top dock end on the screen once this window is maximised on `work`:
// below its caption and menu bar, in one row when they fit side by side.
int TForm1::toolbarsBottom(const QRect& work) const {
    int width = 0;
    int rowHeight = 0;
    int stackedHeight = 0;
    for (int number = 1; number <= 2; ++number) {
        const QToolBar* bar = toolbar(number);
        if (bar->isHidden() || bar->isFloating() || toolBarArea(bar) != Qt::TopToolBarArea) {
            continue;
        }
        const QSize size = bar->sizeHint();
        width += size.width();
        rowHeight = std::max(rowHeight, size.height());
        stackedHeight += size.height();
    }
    return work.top() + style()->pixelMetric(QStyle::PM_TitleBarHeight) +
           menuBar()->sizeHint().height() + (width <= work.width() ? rowHeight : stackedHeight);
}

int TForm1::taskbarHeight() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen->geometry().bottom() - screen->availableGeometry().bottom();
}

void TForm1::restoreToolWindowLayout() {
    TAppSettings& s = vars().services.appSettings;
    s.windowLeft = 0;
    s.windowTop = 0;
    s.windowWidth = 800;
    s.windowHeight = 600;
    s.windowState = WindowPlacement::maximised;
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        if (entry.outerSize) {
            toolWindow(entry.number)->resize(entry.defaultSize);
        }
    }
    dockInDefaultColumns(false);
}

TForm1::DefaultDocking TForm1::defaultDocking() const {
    // The windows that the image mode hides take no room.
    const ModeWindows allowed = modeWindows(vars().services.appSettings.imageMode);
    // The order in which the docked windows claim room: the board's own windows first, the
    // information windows last.
    constexpr int dockOrder[] = {1, 3, 17, 18, 2, 7, 4, 13, 10, 20, 5, 6, 9, 11, 8, 16};
    DefaultDocking docking;
    for (const int number : dockOrder) {
        TSpTBXToolWindow* window = toolWindow(number);
        // The sheet's window fits the sheet of the mode.
        const QSize client = window->clientSizeFor(
            number == 3 ? window->contentSizeHint() : toolWindowEntry(number)->defaultSize);
        docking.windows.push_back(window);
        docking.clientSizes.push_back(client);
        docking.sizes.push_back(window->outerSizeFor(client).expandedTo(window->minimumSizeHint()) +
                                QSize(0, dockSeparator));
        docking.leastWidths.push_back(window->minimumSizeHint().width());
        docking.shown.push_back(!window->isHidden() && windowAllowed(allowed, number));
    }
    return docking;
}

std::vector<int>
TForm1::DefaultDocking::pictureWidths(const DockPlan& plan,
                                      const std::vector<TSpTBXToolWindow*>& pictures) const {
    std::vector<int> widths;
    for (const std::vector<std::size_t>& column : plan.columns) {
        int picture = 0;
        for (const std::size_t i : column) {
            if (shown[i] && std::ranges::find(pictures, windows[i]) != pictures.end()) {
                picture = std::max(picture, sizes[i].width());
            }
        }
        widths.push_back(picture);
    }
    return widths;
}

// The columns leave the board half of `screenWidth`, a picture's column narrowing last.
std::vector<int> TForm1::DefaultDocking::columnWidths(
    const DockPlan& plan, const std::vector<TSpTBXToolWindow*>& pictures, int screenWidth) const {
    std::vector<int> wanted;
    std::size_t sheetColumn = plan.columns.size();
    for (const std::vector<std::size_t>& column : plan.columns) {
        int width = 0;
        for (const std::size_t i : column) {
            if (shown[i]) {
                width = std::max(width, sizes[i].width());
                sheetColumn = windows[i] == pictures.front() ? wanted.size() : sheetColumn;
            }
        }
        wanted.push_back(width);
    }
    const int budget = screenWidth / 2 - dockSeparator * int(wanted.size() + 1);
    return columnWidthsWithin(wanted, columnLeastWidths(plan, sizes, leastWidths, shown),
                              pictureWidths(plan, pictures), sheetColumn, budget);
}

// No picture lies behind another's tab (the windows in the columns come in front of theirs),
// in a column narrower than it or in one taller than the room.
bool TForm1::DefaultDocking::showsWhole(const DockPlan& plan,
                                        const std::vector<TSpTBXToolWindow*>& pictures,
                                        int screenWidth, int columnHeight) const {
    auto isPicture = [&](std::size_t i) {
        return std::ranges::find(pictures, windows[i]) != pictures.end();
    };
    if (std::ranges::any_of(plan.tabs, [&](const auto& tab) { return isPicture(tab.first); })) {
        return false;
    }
    const std::vector<int> widths = columnWidths(plan, pictures, screenWidth);
    const std::vector<int> pictureWidths = this->pictureWidths(plan, pictures);
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] < pictureWidths[c] ||
            (pictureWidths[c] > 0 && plan.shownHeights[c] > columnHeight)) {
            return false;
        }
    }
    return true;
}

bool TForm1::dockInDefaultColumns(bool onlyWithPicturesWhole) {
    DefaultDocking docking = defaultDocking();
    // Once maximised, the docks lie between the toolbars and the window's bottom, and leave the
    // board its width, and at the least half of the window's.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const int columnHeight = work.bottom() - toolbarsBottom(work);
    const int widthBudget = std::max(work.width() - boardSize().x - 40, work.width() / 2);
    QTabBar tabs;
    tabs.addTab(QStringLiteral("Tab"));
    const DockPlan plan =
        planDockColumnsWithin(docking.sizes, docking.leastWidths, docking.shown, columnHeight,
                              widthBudget, work.width() / 2, tabs.sizeHint().height());
    const std::vector<TSpTBXToolWindow*> pictures = modePictures();
    if (onlyWithPicturesWhole && !docking.showsWhole(plan, pictures, work.width(), columnHeight)) {
        return false;
    }
    for (std::size_t i = 0; i < docking.windows.size(); ++i) {
        docking.windows[i]->setClientSize(docking.clientSizes[i]);
    }
    dockInColumns(docking.windows, docking.shown, plan);
    // Docked, the windows need the widths their columns keep.
    for (std::size_t i = 0; i < docking.windows.size(); ++i) {
        docking.leastWidths[i] = docking.windows[i]->minimumSizeHint().width();
    }
    const std::vector<int> widths = docking.columnWidths(plan, pictures, work.width());
    pendingDockSizes_.clear();
    for (std::size_t c = 0; c < plan.columns.size(); ++c) {
        DockedRow& row = pendingDockSizes_.emplace_back();
        for (const std::size_t i : plan.columns[c]) {
            if (docking.shown[i]) {
                row.add(docking.windows[i], docking.sizes[i] - QSize(0, dockSeparator));
            }
        }
        row.thickness = widths[c];
    }
    fitPicturesOnceDocked_ = true;
    settleDockedRows();
    return true;
}

void TForm1::settleDockedRows() {
    // The dock layout makes its tabs first.
    layout()->activate();
    for (const DockedRow& row : pendingDockSizes_) {
        for (QDockWidget* window : row.windows) {
            window->raise();
        }
    }
    applyDockSizes();
}

// A maximised window gets its size from the window manager after it shows.
bool TForm1::atItsMaximisedSize() const {
    const QSize work = screen()->availableGeometry().size();
    return width() >= work.width() - 16 && height() >= work.height() - 60;
}

// Until then it has its normal size, and a layout outgrowing that would have Qt resize the
// window, which takes it out of the maximised state: the minimum it showed with holds till then.
void TForm1::holdMinimumUntilMaximised() {
    if (isMaximized() && !atItsMaximisedSize()) {
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
    }
}

// The state alone does not tell: the window manager reports it in steps.
void TForm1::releaseHeldMinimum() {
    if (layout()->sizeConstraint() == QLayout::SetNoConstraint && atItsMaximisedSize()) {
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    }
}

void TForm1::applyDockSizes() {
    const bool atItsSize = !isMaximized() || atItsMaximisedSize();
    if (pendingDockSizes_.empty() || !isVisible() || !atItsSize) {
        return;
    }
    // Once the docks have been laid out at this size, which they would share out as they like.
    QMetaObject::invokeMethod(
        this,
        [this, rows = std::exchange(pendingDockSizes_, {})] {
            // The rows side by side take their thicknesses together.
            for (const Qt::Orientation along : {Qt::Vertical, Qt::Horizontal}) {
                QList<QDockWidget*> firsts;
                QList<int> thicknesses;
                for (const DockedRow& row : rows) {
                    if (row.along == along && !row.windows.isEmpty()) {
                        firsts.push_back(row.windows.front());
                        thicknesses.push_back(row.thickness);
                    }
                }
                resizeDocks(firsts, thicknesses,
                            along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical);
            }
            // A place shared as tabs in a column also holds their tab bar.
            const QTabBar* tabBar = findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
            const int tabBarHeight = tabBar ? tabBar->sizeHint().height() : 0;
            for (DockedRow row : rows) {
                for (qsizetype i = 0; i < row.windows.size(); ++i) {
                    if (row.along == Qt::Vertical && sharesItsPlace(row.windows[i])) {
                        row.lengths[i] += tabBarHeight;
                    }
                }
                resizeDocks(row.windows, row.lengths, row.along);
            }
            // The rows share out the room as the plan says; the pictures then take theirs.
            if (std::exchange(fitPicturesOnceDocked_, false)) {
                fitModePictures();
            }
        },
        Qt::QueuedConnection);
}

// Docks every window afresh as `plan` says: the columns left of the board from the left edge,
// those right of it after the board.
void TForm1::dockInColumns(const std::vector<TSpTBXToolWindow*>& windows,
                           const std::vector<bool>& shown, const DockPlan& plan) {
    for (TSpTBXToolWindow* window : windows) {
        removeDockWidget(window);
        window->setFloating(false);
    }
    auto windowsAt = [&](const std::vector<std::size_t>& indexes) {
        std::vector<TSpTBXToolWindow*> row;
        for (const std::size_t i : indexes) {
            row.push_back(windows[i]);
        }
        return row;
    };
    DockRows left{Qt::LeftDockWidgetArea, {}};
    DockRows right{Qt::RightDockWidgetArea, {}};
    for (std::size_t c = 0; c < plan.columns.size(); ++c) {
        (c < plan.leftColumns ? left : right).rows.push_back(windowsAt(plan.columns[c]));
    }
    DockTabs tabs;
    for (const auto& [window, place] : plan.tabs) {
        tabs.emplace_back(windows[place], windows[window]);
    }
    dockRows({left, right}, tabs);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        windows[i]->setVisible(shown[i]);
    }
}

// In every dock the rows' first windows side by side, then each row along its dock; then the
// tabs in their order (which tab a place shows follows it): a window split from a tabbed window
// would become a tab itself.
Qt::Orientation TForm1::alongDock(Qt::DockWidgetArea area) {
    return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ? Qt::Vertical
                                                                             : Qt::Horizontal;
}

void TForm1::dockRows(const std::vector<DockRows>& docks, const DockTabs& tabs) {
    for (const auto& [area, rows] : docks) {
        const Qt::Orientation across =
            alongDock(area) == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r == 0) {
                addDockWidget(area, rows[r].front(), across);
            } else {
                splitDockWidget(rows[r - 1].front(), rows[r].front(), across);
            }
        }
    }
    for (const auto& [area, rows] : docks) {
        const Qt::Orientation along = alongDock(area);
        for (const std::vector<TSpTBXToolWindow*>& row : rows) {
            for (std::size_t i = 1; i < row.size(); ++i) {
                splitDockWidget(row[i - 1], row[i], along);
            }
        }
    }
    for (const auto& [place, tab] : tabs) {
        tabifyDockWidget(place, tab);
    }
}

// The columns of the side docks, left to right, each with its windows in view (those behind a
// tab lie outside this window).
std::vector<TForm1::DockColumn> TForm1::sideColumns() const {
    std::map<std::pair<int, int>, DockColumn> byPlace;
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* window = toolWindow(entry.number);
        const Qt::DockWidgetArea area = dockWidgetArea(window);
        if (window->isFloating() || window->isHidden() || alongDock(area) != Qt::Vertical ||
            !rect().contains(window->geometry().topLeft())) {
            continue;
        }
        DockColumn& column = byPlace[{area == Qt::LeftDockWidgetArea ? 0 : 1, window->x()}];
        column.windows.push_back(window);
        column.width = std::max(column.width, window->width());
        for (QDockWidget* tab : tabifiedDockWidgets(window)) {
            if (auto* behind = qobject_cast<TSpTBXToolWindow*>(tab); behind && !tab->isHidden()) {
                column.behindTabs.push_back(behind);
            }
        }
    }
    std::vector<DockColumn> columns;
    for (auto& [place, column] : byPlace) {
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<TSpTBXToolWindow*> TForm1::modePictures() const {
    std::vector<TSpTBXToolWindow*> pictures{toolWindow(3)};
    if (modeWindows(vars().services.appSettings.imageMode).tilePreview) {
        pictures.push_back(toolWindow(18));
    }
    return pictures;
}

// With `mayArrange`, when the columns as they are cannot show the pictures whole, those of the
// default layout may; they fit the pictures once docked.
void TForm1::fitModePictures(bool mayArrange) {
    // The default layout's columns are made for the maximised window.
    if (!fitPictureWindows(modePictures()) && mayArrange && isMaximized()) {
        dockInDefaultColumns(true);
    }
}

int TForm1::defaultOuterWidth(const TSpTBXToolWindow* window) const {
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        if (toolWindow(entry.number) == window) {
            return window->outerSizeFor(entry.defaultSize).width();
        }
    }
    return window->width();
}

// Windows whose pictures changed size (the sheet of another image mode) take their size, also in
// a dock: their columns widen for them, or narrow back to what the other windows there want, as
// far as the board keeps half of this window's width; a picture given less room scrolls.
bool TForm1::fitPictureWindows(const std::vector<TSpTBXToolWindow*>& pictures) {
    // What the pictures want, before a layout pass gives them the room they have.
    std::map<const TSpTBXToolWindow*, QSize> wants;
    for (TSpTBXToolWindow* picture : pictures) {
        const QSize content = picture->contentSizeHint();
        wants[picture] = picture->outerSizeFor(content);
        picture->setClientSize(picture->clientSizeFor(content));
    }
    if (!isVisible()) {
        return true;
    }
    layout()->activate();
    const std::vector<DockColumn> columns = sideColumns();
    std::vector<int> wanted;
    std::vector<int> least;
    std::vector<int> pictureWidths;
    std::size_t firstPicture = columns.size();
    QList<QDockWidget*> firsts;
    int used = 0;
    for (const DockColumn& column : columns) {
        if (std::ranges::find(column.windows, pictures.front()) != column.windows.end()) {
            firstPicture = firsts.size();
        }
        const bool holds = std::ranges::any_of(
            column.windows, [&](const TSpTBXToolWindow* w) { return wants.contains(w); });
        int want = holds ? 0 : column.width;
        int need = 0;
        int picture = 0;
        for (const TSpTBXToolWindow* window : column.windows) {
            need = std::max(need, window->minimumSizeHint().width());
            if (wants.contains(window)) {
                picture = std::max(picture, wants[window].width());
            }
            if (holds) {
                want = std::max(want, wants.contains(window) ? wants[window].width()
                                                             : defaultOuterWidth(window));
            }
        }
        // A window behind a tab may come to the front (the Notice Board does with news).
        if (holds) {
            for (const TSpTBXToolWindow* window : column.behindTabs) {
                want = std::max(want, defaultOuterWidth(window));
            }
        }
        wanted.push_back(want);
        least.push_back(std::min(need, want));
        pictureWidths.push_back(picture);
        firsts.push_back(column.windows.front());
        used += column.width;
    }
    if (columns.empty()) {
        return true;
    }
    // The board keeps at least half of this window's width.
    const int besideColumns = width() - centralWidget()->width() - used;
    const int budget = width() / 2 - besideColumns;
    // A column that keeps more than asked (its tabs' bar needs more) is at its least; the
    // others make up for it.
    std::vector<int> widths;
    for (int pass = 0; pass < 2; ++pass) {
        widths = columnWidthsWithin(wanted, least, pictureWidths, firstPicture, budget);
        resizeDocks(firsts, QList<int>(widths.begin(), widths.end()), Qt::Horizontal);
        layout()->activate();
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (const int kept = firsts[qsizetype(c)]->width(); kept > widths[c]) {
                least[c] = kept;
                wanted[c] = kept;
            }
        }
    }
    bool whole = true;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        whole = fitPicturesInColumn(columns[c], pictures, wants) && whole &&
                widths[c] >= pictureWidths[c];
    }
    return whole;
}

// The pictures of `column` take the heights they want from the other windows there, as far as
// those keep their least heights, the first of `pictures` before the others; a picture that
// wants less gives the rest to the others. True when they get all they want.
bool TForm1::fitPicturesInColumn(const DockColumn& column,
                                 const std::vector<TSpTBXToolWindow*>& pictures,
                                 const std::map<const TSpTBXToolWindow*, QSize>& wants) {
    std::map<const TSpTBXToolWindow*, int> heights;
    int change = 0;
    int slack = 0;
    for (const TSpTBXToolWindow* window : column.windows) {
        const auto want = wants.find(window);
        heights[window] = want == wants.end() ? window->height() : want->second.height();
        change += heights[window] - window->height();
        if (want == wants.end()) {
            slack += std::max(window->height() - window->minimumSizeHint().height(), 0);
        }
    }
    if (change == 0 || column.windows.size() < 2) {
        return change <= 0;
    }
    // The others give (or take) in proportion to the room they have above their least heights,
    // the last of them what rounding leaves.
    const int given = std::min(change, slack);
    int left = given;
    const TSpTBXToolWindow* lastOther = nullptr;
    for (const TSpTBXToolWindow* window : column.windows) {
        if (!wants.contains(window) && slack > 0) {
            const int room = std::max(window->height() - window->minimumSizeHint().height(), 0);
            const int share = int(double(given) * room / slack);
            heights[window] -= share;
            left -= share;
            lastOther = room > 0 ? window : lastOther;
        }
    }
    if (lastOther) {
        heights[lastOther] -= left;
    }
    // What they cannot give, the last pictures go without.
    int shortfall = change - given;
    const bool whole = shortfall <= 0;
    for (auto picture = pictures.rbegin(); picture != pictures.rend() && shortfall > 0; ++picture) {
        if (heights.contains(*picture)) {
            const int spared =
                std::min(shortfall, heights[*picture] - (*picture)->minimumSizeHint().height());
            heights[*picture] -= std::max(spared, 0);
            shortfall -= std::max(spared, 0);
        }
    }
    // A place shared as tabs also holds their tab bar.
    QList<QDockWidget*> windows;
    QList<int> lengths;
    for (TSpTBXToolWindow* window : column.windows) {
        windows.push_back(window);
        const QTabBar* bar = dockTabOf(*this, *window).bar;
        lengths.push_back(heights[window] + (bar ? bar->height() : 0));
    }
    resizeDocks(windows, lengths, Qt::Vertical);
    layout()->activate();
    return whole;
}

void TForm1::placeOnMonitor() {
    const QPoint centre = frameGeometry().center();
    const QScreen* monitor = QGuiApplication::screenAt(centre);
    const QRect bounds = monitor ? monitor->geometry() : QRect();
    const InfoWindowPlaces places = infoWindowPlaces(
        monitor ? &bounds : nullptr, monitor == QGuiApplication::primaryScreen(),
        QGuiApplication::primaryScreen()->geometry().size(), taskbarHeight(),
        toolWindow(15)->size(), toolWindow(12)->size(), toolWindow(14)->size(), floatingFrame());
    toolWindow(15)->move(places.about);
    toolWindow(12)->move(places.tips);
    toolWindow(14)->move(places.newVersion);
}

void TForm1::placeInfoWindows(bool keepOnScreen) {
    const QPoint shift = pos() - recordedWindowPos_;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto follow = [&](QWidget* window) {
        QRect moved = window->frameGeometry().translated(shift);
        if (keepOnScreen) {
            moved.moveLeft(std::clamp(moved.left(), screen.left(),
                                      std::max(screen.left(), screen.right() - moved.width())));
            moved.moveTop(std::clamp(moved.top(), screen.top(),
                                     std::max(screen.top(), screen.bottom() - moved.height())));
        }
        window->move(moved.topLeft());
    };
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* window = toolWindow(entry.number);
        if (entry.number != 12 && window->isFloating()) {
            follow(window);
        }
    }
    for (int i = 1; i <= 2; ++i) {
        if (toolbar(i)->isFloating()) {
            follow(toolbar(i));
        }
    }
    recordedWindowPos_ = pos();
    placeOnMonitor();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (globalsReady() && vars().services.appSettings.attachWindows && windowBoundsRecorded_) {
        placeInfoWindows(true);
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    releaseHeldMinimum();
    if (!globalsReady() || !vars().doc.project) {
        return;
    }
    applyDockSizes();
    updateBoardLayout(false);
    if (vars().services.appSettings.attachWindows && windowBoundsRecorded_) {
        placeInfoWindows(true);
    }
}

void TForm1::relayoutToolWindow(TSpTBXToolWindow* window) {
    if (!globalsReady()) {
        return;
    }
    const QSize client = window->clientSize();
    const QString name = window->objectName();
    if (name == QLatin1String(names::usedColorsWindow)) {
        Bitmap32& used = vars().caches.colorPanels.usedColors;
        const int cell = usedColorCellSize;
        used.setSize(std::max((client.width() - 2) / cell, 1) * cell + 2,
                     std::max((client.height() - 2) / cell, 1) * cell + 2, opaqueWhite);
        drawColorSwatches(used, vars().caches.colorPanels.usedColorList, -1, cell);
        colorPanelsChanged();
    } else if (name == QLatin1String(names::colorMixerWindow)) {
        vars().caches.colorPanels.mixerPending = true;
    } else if (name == QLatin1String(names::colorSelectWindow)) {
        // The content's own layout may not have run yet (a hidden window gets its size first).
        const QWidget* content = window->widget();
        const bool resized = ColorPanelWindows::fitColorSelectField(
            content->rect().marginsRemoved(content->layout()->contentsMargins()).size());
        // The start-up paints the whole field itself; later the tick paints it strip by strip.
        if (resized && tick_) {
            tick_->state.hueFieldStrip = 0;
            tick_->state.hueFieldPending = true;
        }
        drawColorPanels(false);
    } else if (name == QLatin1String(names::tipsWindow)) {
        QWidget* content = window->widget();
        const int width = content->width();
        const int height = content->height();
        const TipsControls& tips = controls_.tips;
        tips.picture->move(width - tips.picture->width() - 10, 10);
        tips.text->setGeometry(5, 5, tips.picture->x() - 10, height - 10);
        tips.showOnStart->move(width - tips.showOnStart->width() - 7,
                               height - tips.showOnStart->height() - 7);
    } else if (name == QLatin1String(names::layerListWindow) && vars().doc.project) {
        layerListWindow_->closeNamePanel();
        redrawLayerList(1000);
    }
}

void TForm1::refreshNoticeBoard() {
    if (!isVisible() || !globalsReady()) {
        return;
    }
    controls_.notices->setUpdatesEnabled(false);
    controls_.notices->clear();
    for (const std::string& line : vars().services.logLines.snapshot()) {
        controls_.notices->addItem(QString::fromStdString(line));
    }
    if (controls_.notices->count() > 0) {
        controls_.notices->scrollToItem(controls_.notices->item(controls_.notices->count() - 1),
                                        QAbstractItemView::PositionAtTop);
    }
    controls_.notices->setUpdatesEnabled(true);
    toolWindow(8)->show();
    toolWindow(8)->raise();
    updateBtns(nullptr, false);
}
