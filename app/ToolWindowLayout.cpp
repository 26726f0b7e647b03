#include "app/ToolWindowLayout.h"

#include <algorithm>

std::vector<QPoint> flowDefaultLayout(const std::vector<QSize>& clientSizes, QSize screen,
                                      QPoint frame, int captionHeight) {
    constexpr int startX = 30;
    constexpr int startY = 50;
    constexpr int bottomMargin = 100;
    std::vector<QPoint> places;
    int x = startX;
    int y = startY;
    int rowHeight = 0;
    for (const QSize& client : clientSizes) {
        const int outerWidth = client.width() + 2 * frame.x();
        const int outerHeight = client.height() + 2 * frame.y();
        if (x + outerWidth > screen.width()) {
            x = startX;
            y += rowHeight;
            rowHeight = 0;
        }
        if (y + outerHeight + bottomMargin > screen.height()) {
            places.emplace_back(x, screen.height() - outerHeight - bottomMargin);
        } else {
            places.emplace_back(x, y);
        }
        x += outerWidth;
        rowHeight = std::max(rowHeight, outerHeight + captionHeight);
    }
    return places;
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
