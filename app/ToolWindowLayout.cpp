#include "app/ToolWindowLayout.h"

#include <algorithm>

std::vector<QPoint> flowDefaultLayout(const std::vector<QSize>& clientSizes, QSize screen,
                                      QPoint frame, int captionHeight, int top,
                                      const QRect& keepFree) {
    constexpr int startX = 30;
    constexpr int bottomMargin = 100;
    std::vector<QPoint> places;
    int x = startX;
    int y = top;
    int rowHeight = 0;
    for (const QSize& client : clientSizes) {
        const QSize outer(client.width() + 2 * frame.x(), client.height() + 2 * frame.y());
        QPoint place;
        // Past the free middle, then on a new row when that runs off the screen.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (x + outer.width() > screen.width()) {
                x = startX;
                y += rowHeight;
                rowHeight = 0;
            }
            place = y + outer.height() + bottomMargin > screen.height()
                        ? QPoint(x, screen.height() - outer.height() - bottomMargin)
                        : QPoint(x, y);
            if (!QRect(place, outer).intersects(keepFree)) {
                break;
            }
            x = keepFree.right() + 1;
        }
        places.push_back(place);
        x = place.x() + outer.width();
        rowHeight = std::max(rowHeight, outer.height() + captionHeight);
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
