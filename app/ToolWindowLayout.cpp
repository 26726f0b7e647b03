#include "app/ToolWindowLayout.h"

#include <algorithm>

namespace {

struct Column {
    std::vector<std::size_t> windows;
    int height = 0;
    int width = 0;
    std::size_t lastShown = 0;
};

void putInto(Column& column, std::size_t window, QSize outer) {
    column.windows.push_back(window);
    column.height += outer.height();
    column.width = std::max(column.width, outer.width());
}

Column& roomiest(std::vector<Column>& columns) {
    return *std::ranges::min_element(columns, {}, &Column::height);
}

// Window `i` shares the place of the last shown window of the column that stays lowest with
// it: a shared place is as high as the higher of the two.
void shareAPlace(DockPlan& plan, std::vector<Column>& columns, const std::vector<QSize>& sizes,
                 std::size_t i) {
    auto grownHeight = [&](const Column& c) {
        return c.height + std::max(sizes[i].height() - sizes[c.lastShown].height(), 0);
    };
    Column& place = *std::ranges::min_element(columns, {}, grownHeight);
    place.height = grownHeight(place);
    plan.tabs.emplace_back(i, place.lastShown);
}

} // namespace

DockPlan planDockColumns(const std::vector<QSize>& outerSizes, const std::vector<bool>& shown,
                         int columnHeight, int widthBudget) {
    constexpr std::size_t oneEachSide = 2;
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
            const int widened = widths - c.width + std::max(c.width, outer.width());
            return c.height + outer.height() <= columnHeight &&
                   (columns.size() <= oneEachSide || widened <= widthBudget);
        });
        if (fits == columns.end() &&
            (columns.size() < oneEachSide || widths + outer.width() <= widthBudget)) {
            fits = columns.emplace(columns.end());
        }
        if (fits == columns.end()) {
            shareAPlace(plan, columns, outerSizes, i);
            continue;
        }
        putInto(*fits, i, outer);
        fits->lastShown = i;
        widths = 0;
        for (const Column& c : columns) {
            widths += c.width;
        }
    }
    for (std::size_t i = 0; i < outerSizes.size(); ++i) {
        if (shown[i]) {
            continue;
        }
        if (columns.empty()) {
            columns.emplace_back();
        }
        Column& room = roomiest(columns);
        if (room.windows.empty() || room.height + outerSizes[i].height() <= columnHeight) {
            putInto(room, i, outerSizes[i]);
        } else {
            shareAPlace(plan, columns, outerSizes, i);
        }
    }
    for (Column& column : columns) {
        plan.columns.push_back(std::move(column.windows));
    }
    plan.leftColumns = (plan.columns.size() + 1) / 2;
    return plan;
}

QPoint centredIn(const QRect& area, QSize size) {
    return {area.left() + area.width() / 2 - size.width() / 2,
            area.top() + area.height() / 2 - size.height() / 2};
}

InfoWindowPlaces infoWindowPlaces(const QRect* monitor, bool primaryMonitor, QSize screen,
                                  int taskbarHeight, QSize about, QSize tips, QSize newVersion,
                                  QPoint frame) {
    const QRect area = monitor ? *monitor : QRect(QPoint(0, 0), screen);
    const int taskbar = !monitor || primaryMonitor ? taskbarHeight : 0;
    return {centredIn(area, about),
            centredIn(area, tips),
            {area.left() + area.width() - newVersion.width() - 2 * frame.x(),
             area.top() + area.height() - newVersion.height() - taskbar - 2 * frame.y()}};
}
