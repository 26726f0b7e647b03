/*
 * Plans how tool windows are laid out beside the board, then sizes the columns and places the info
 * windows. planDockColumnsWithin calls planDockColumns repeatedly, tightening the width budget
 * until the columns' least widths fit. Shown windows are placed first, hidden ones after them.
 * Windows that find no room are paired as tabs. columnWidthsWithin then divides a pixel budget
 * among the planned columns, and infoWindowPlaces works out where the About, tips and new-version
 * windows go on the chosen monitor.
 */
#include "app/ToolWindowLayout.h"

#include <algorithm>

namespace {

// The board has docked windows on both sides.
constexpr std::size_t oneEachSide = 2;

// Indices of the windows in the column, their summed outer heights, and the widest outer width.
// lastShown is the most recent shown window put here, and lastShared says whether its place
// already carries a tab bar.
struct Column {
    std::vector<std::size_t> windows;
    int height = 0;
    int width = 0;
    std::size_t lastShown = 0;
    bool lastShared = false;
};

void putInto(Column& column, std::size_t window, QSize outer) {
    column.windows.push_back(window);
    column.height += outer.height();
    column.width = std::max(column.width, outer.width());
}

// On equal heights, the first such column wins.
Column& roomiest(std::vector<Column>& columns) {
    return *std::ranges::min_element(columns, {}, &Column::height);
}

// Window `i` shares the place of the last shown window of the column that stays lowest with
// it: a shared place is as high as the higher of the two, and holds the tabs' bar.
void shareAPlace(DockPlan& plan, std::vector<Column>& columns, const std::vector<QSize>& sizes,
                 std::size_t i, int tabBarHeight) {
    // Example: a column of height 500 whose last window is 200 high takes a 260-high window with
    // tab bar 20. The column grows by 60 + 20 to 580, or by only 60 if its place is already
    // shared.
    auto grownHeight = [&](const Column& c) {
        return c.height + std::max(sizes[i].height() - sizes[c.lastShown].height(), 0) +
               (c.lastShared ? 0 : tabBarHeight);
    };
    Column& place = *std::ranges::min_element(columns, {}, grownHeight);
    place.height = grownHeight(place);
    place.lastShared = true;
    plan.tabs.emplace_back(i, place.lastShown);
}

} // namespace

// Shown windows go into the first column where they fit. The first two columns open regardless of
// width, and further columns only while the summed column widths stay within widthBudget. Hidden
// windows then fill the lowest columns.
DockPlan planDockColumns(const std::vector<QSize>& outerSizes, const std::vector<bool>& shown,
                         int columnHeight, int widthBudget, int tabBarHeight) {
    std::vector<Column> columns;
    DockPlan plan;
    int widths = 0;
    for (std::size_t i = 0; i < outerSizes.size(); ++i) {
        if (!shown[i]) {
            continue;
        }
        const QSize outer = outerSizes[i];
        // A window that would widen its column past the budget looks further.
        auto fits = std::ranges::find_if(columns, [&](const Column& c) {
            // The summed width if this column were widened to hold the window.
            const int widened = widths - c.width + std::max(c.width, outer.width());
            return c.height + outer.height() <= columnHeight &&
                   (columns.size() <= oneEachSide || widened <= widthBudget);
        });
        if (fits == columns.end() &&
            (columns.size() < oneEachSide || widths + outer.width() <= widthBudget)) {
            fits = columns.emplace(columns.end());
        }
        if (fits == columns.end()) {
            shareAPlace(plan, columns, outerSizes, i, tabBarHeight);
            continue;
        }
        putInto(*fits, i, outer);
        fits->lastShown = i;
        fits->lastShared = false;
        // Recomputed after every placement, because the column that was filled may have widened.
        widths = 0;
        for (const Column& c : columns) {
            widths += c.width;
        }
    }
    // Taken before hidden windows are added, so these heights count shown windows only.
    for (const Column& column : columns) {
        plan.shownHeights.push_back(column.height);
    }
    for (std::size_t i = 0; i < outerSizes.size(); ++i) {
        if (shown[i]) {
            continue;
        }
        // With no shown windows, a single column is created so that hidden windows still have a
        // home.
        if (columns.empty()) {
            columns.emplace_back();
        }
        Column& room = roomiest(columns);
        // An empty column accepts a window even if it is taller than columnHeight.
        if (room.windows.empty() || room.height + outerSizes[i].height() <= columnHeight) {
            putInto(room, i, outerSizes[i]);
        } else {
            shareAPlace(plan, columns, outerSizes, i, tabBarHeight);
        }
    }
    for (Column& column : columns) {
        plan.columns.push_back(std::move(column.windows));
    }
    // Columns that hold only hidden windows report a height of 0.
    plan.shownHeights.resize(plan.columns.size());
    // Odd counts put the extra column on the left, e.g. 3 columns gives 2 on the left.
    plan.leftColumns = (plan.columns.size() + 1) / 2;
    return plan;
}

std::vector<int> columnLeastWidths(const DockPlan& plan, const std::vector<QSize>& outerSizes,
                                   const std::vector<int>& leastWidths,
                                   const std::vector<bool>& shown) {
    std::vector<int> least;
    for (const std::vector<std::size_t>& column : plan.columns) {
        int need = 0;
        int width = 0;
        for (const std::size_t i : column) {
            if (shown[i]) {
                need = std::max(need, leastWidths[i]);
                width = std::max(width, outerSizes[i].width());
            }
        }
        // Columns with no shown window get 0. A least width is never above the widest shown
        // window.
        least.push_back(std::min(need, width));
    }
    return least;
}

DockPlan planDockColumnsWithin(const std::vector<QSize>& outerSizes,
                               const std::vector<int>& leastWidths, const std::vector<bool>& shown,
                               int columnHeight, int widthBudget, int columnsWidth,
                               int tabBarHeight) {
    // The budget drops below the shown columns' summed width every round. So either the least
    // widths fit, or the width check stops every column beyond the second, at most two shown
    // columns remain and the loop returns.
    for (;;) {
        DockPlan plan = planDockColumns(outerSizes, shown, columnHeight, widthBudget, tabBarHeight);
        const std::vector<int> least = columnLeastWidths(plan, outerSizes, leastWidths, shown);
        int taken = 0;
        for (const int width : least) {
            taken += width;
        }
        if (plan.columns.size() <= oneEachSide || taken <= columnsWidth) {
            return plan;
        }
        // The shown windows' columns opened within the budget: one less makes fewer of them.
        int wanted = 0;
        for (const std::vector<std::size_t>& column : plan.columns) {
            int width = 0;
            for (const std::size_t i : column) {
                width = shown[i] ? std::max(width, outerSizes[i].width()) : width;
            }
            wanted += width;
        }
        widthBudget = std::min(widthBudget, wanted) - 1;
    }
}

namespace {

// Divides budget among the columns. First each column narrows toward its picture width, kept
// between least and wanted. Only if that is not enough does it narrow down to least. Columns may
// stay over budget when every one is at its floor.
std::vector<int> widthsWithin(std::vector<int> wanted, const std::vector<int>& least,
                              const std::vector<int>& pictureWidths, int budget) {
    int over = -budget;
    for (const int width : wanted) {
        over += width;
    }
    // The widest column above its floor gives way, down to the next widest, so that the widest
    // columns narrow together.
    auto narrow = [&](const std::vector<int>& floor) {
        while (over > 0) {
            std::size_t widest = wanted.size();
            for (std::size_t c = 0; c < wanted.size(); ++c) {
                if (wanted[c] > floor[c] &&
                    (widest == wanted.size() || wanted[c] > wanted[widest])) {
                    widest = c;
                }
            }
            if (widest == wanted.size()) {
                return;
            }
            int next = floor[widest];
            for (std::size_t c = 0; c < wanted.size(); ++c) {
                if (c != widest) {
                    next = std::max(next, std::min(wanted[c], wanted[widest]));
                }
            }
            // Example: wanted {300,250}, floor 200 each, budget 450. Column 0 gives 50, giving
            // {250,250}. The tied columns then alternate one pixel at a time until they reach
            // {225,225}.
            const int given = std::max(std::min(wanted[widest] - next, over), 1);
            wanted[widest] -= given;
            over -= given;
        }
    };
    std::vector<int> pictureFloor(wanted.size());
    for (std::size_t c = 0; c < wanted.size(); ++c) {
        pictureFloor[c] = std::clamp(pictureWidths[c], least[c], std::max(wanted[c], least[c]));
    }
    narrow(pictureFloor);
    narrow(least);
    return wanted;
}

} // namespace

std::vector<int> columnWidthsWithin(const std::vector<int>& wanted, const std::vector<int>& least,
                                    std::vector<int> pictureWidths, std::size_t firstPicture,
                                    int budget) {
    std::vector<int> widths = widthsWithin(wanted, least, pictureWidths, budget);
    // If the first picture column cannot keep its picture width, the other columns' picture floors
    // are dropped to 0, which clamps them to least. The work is redone so that this column gets
    // the room first.
    if (firstPicture < widths.size() && widths[firstPicture] < pictureWidths[firstPicture]) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            pictureWidths[c] = c == firstPicture ? pictureWidths[c] : 0;
        }
        widths = widthsWithin(wanted, least, pictureWidths, budget);
    }
    return widths;
}

QPoint centredIn(const QRect& area, QSize size) {
    // Integer halving rounds the top-left toward the area's top-left when sizes are odd.
    return {area.left() + area.width() / 2 - size.width() / 2,
            area.top() + area.height() / 2 - size.height() / 2};
}

InfoWindowPlaces infoWindowPlaces(const QRect* monitor, bool primaryMonitor, QSize screen,
                                  int taskbarHeight, QSize about, QSize tips, QSize newVersion,
                                  QPoint frame) {
    const QRect area = monitor ? *monitor : QRect(QPoint(0, 0), screen);
    // The taskbar height is subtracted only on the primary monitor, or when no monitor is given.
    const int taskbar = !monitor || primaryMonitor ? taskbarHeight : 0;
    return {centredIn(area, about),
            centredIn(area, tips),
            {area.left() + area.width() - newVersion.width() - 2 * frame.x(),
             area.top() + area.height() - newVersion.height() - taskbar - 2 * frame.y()}};
}
