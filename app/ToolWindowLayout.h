#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <utility>
#include <vector>

// The default layout: the tool windows dock in columns beside the board, the first columns
// left of it, the others right of it. In their order, shown windows take the first column with
// room for their height; a new column opens while the columns' widths stay within
// `widthBudget` (at least one column each side); a shown window that finds no room shares the
// place of the last shown window of the roomiest column as a tab (the place grows by
// `tabBarHeight`). Then hidden windows keep a place in the roomiest column, or share one when it
// has no room, ready to be shown.
struct DockPlan {
    // Columns from the left edge to the right, each with window indexes from top to bottom.
    std::vector<std::vector<std::size_t>> columns;
    std::size_t leftColumns = 0;
    // (window, the window whose place it shares as a tab)
    std::vector<std::pair<std::size_t, std::size_t>> tabs;
    // The height each column takes with its shown windows, a shared place grown for its tabs.
    std::vector<int> shownHeights;
};
DockPlan planDockColumns(const std::vector<QSize>& outerSizes, const std::vector<bool>& shown,
                         int columnHeight, int widthBudget, int tabBarHeight = 0);

// The least widths of `plan`'s columns: the widest of their shown windows' `leastWidths`, but no
// wider than the widest of those windows.
std::vector<int> columnLeastWidths(const DockPlan& plan, const std::vector<QSize>& outerSizes,
                                   const std::vector<int>& leastWidths,
                                   const std::vector<bool>& shown);
// `planDockColumns` with fewer columns, while its columns at their least widths take more than
// `columnsWidth` together.
DockPlan planDockColumnsWithin(const std::vector<QSize>& outerSizes,
                               const std::vector<int>& leastWidths, const std::vector<bool>& shown,
                               int columnHeight, int widthBudget, int columnsWidth,
                               int tabBarHeight = 0);

// The widths of docked columns that want `wanted` and need at least `least`, within `budget`
// together: the widest columns narrow first, none below its least, nor below the width of the
// picture it holds (`pictureWidths`, 0 for none) until every column is down to that; then the
// pictures' columns narrow (a picture given less room scrolls), the other pictures before the
// one in column `firstPicture`.
std::vector<int> columnWidthsWithin(const std::vector<int>& wanted, const std::vector<int>& least,
                                    std::vector<int> pictureWidths, std::size_t firstPicture,
                                    int budget);

// Where the information windows go on the monitor that holds the main window's centre.
struct InfoWindowPlaces {
    QPoint about;
    QPoint tips;
    QPoint newVersion;
};
// `monitor` is null when no monitor holds the centre; then the whole `screen` is used and its
// taskbar always counts.
InfoWindowPlaces infoWindowPlaces(const QRect* monitor, bool primaryMonitor, QSize screen,
                                  int taskbarHeight, QSize about, QSize tips, QSize newVersion,
                                  QPoint frame);

// A window of `size` centred in `area`, halves rounded toward zero.
QPoint centredIn(const QRect& area, QSize size);
