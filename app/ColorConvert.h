#pragma once

#include "engine/Bitmap32.h"
#include "engine/Types.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

// A TColor (0x00BBGGRR) as Qt's colour.
inline QColor qColorOf(TColor c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// Qt's colour as a TColor.
inline TColor tColorOf(const QColor& c) {
    return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

// The bitmap's pixels as an image without a copy; views show RGB only, so alpha is ignored.
inline QImage shownImageOf(const Bitmap32& bitmap) {
    return QImage(reinterpret_cast<const uchar*>(bitmap.bits()), bitmap.width(), bitmap.height(),
                  qsizetype(bitmap.width()) * 4, QImage::Format_RGB32);
}

// An engine rectangle (right and bottom excluded) as Qt's.
inline QRect qRectOf(TRect r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// Qt's point as the engine's.
inline TPoint tPointOf(QPoint p) {
    return {p.x(), p.y()};
}
