#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// The default layout: the visible tool windows float in rows from (30, `top`) in component
// order; a window that would reach within 100 pixels of the screen's bottom sits 100 pixels
// above it. A window that would cover `keepFree` (the board's middle) moves to its right, or to
// the next row. `clientSizes` are the windows' client sizes, `frame` a floating window's frame
// size (x and y), `captionHeight` what a row leaves for the captions; the result is each
// window's top-left.
std::vector<QPoint> flowDefaultLayout(const std::vector<QSize>& clientSizes, QSize screen,
                                      QPoint frame, int captionHeight = 18, int top = 50,
                                      const QRect& keepFree = {});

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
