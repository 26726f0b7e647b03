/*
 * Draws the exception box's pictures with QPainter shapes. Each helper paints one picture in a
 * square of 16 units, except drawWarning, which uses 32. BoxIcon picks the helper and the pixmap
 * size by index. Coordinates ending in .5 put one-pixel outlines on pixel centres, which keeps
 * them sharp under antialiasing.
 */
#include "crashreport/toolkit/ui/BoxIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void drawEnvelope(QPainter& p) {
    p.setPen(QPen(QColor(40, 70, 140), 1));
    p.setBrush(QColor(250, 240, 200));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
}

void drawDisk(QPainter& p) {
    p.setPen(QPen(QColor(30, 50, 110), 1));
    p.setBrush(QColor(70, 110, 200));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(3.5, 9.5, 9, 5));
}

void drawPrinter(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
}

void drawMagnifier(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(QColor(120, 80, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    // A round cap keeps the end of the handle from looking cut off.
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
}

void drawArrow(QPainter& p, QColor colour) {
    QPainterPath arrow;
    arrow.moveTo(2, 6);
    arrow.lineTo(8, 6);
    arrow.lineTo(8, 2);
    arrow.lineTo(14, 8);
    arrow.lineTo(8, 14);
    arrow.lineTo(8, 10);
    arrow.lineTo(2, 10);
    arrow.closeSubpath();
    // The outline is the fill colour darkened by darker(150), so the grey arrow gets a matching
    // grey outline in the same shape.
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawPath(arrow);
}

void drawCircleArrow(QPainter& p) {
    p.setPen(QPen(QColor(30, 120, 50), 2));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree: the arc starts at 60° and runs 280° anticlockwise,
    // leaving an 80° gap on the right where the arrowhead polygon is drawn next.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 120, 50));
    p.drawPolygon(QPolygonF({QPointF(9, 0.5), QPointF(14, 3), QPointF(9, 6.5)}));
}

void drawCross(QPainter& p) {
    p.setPen(QPen(QColor(120, 20, 20), 1));
    p.setBrush(QColor(210, 40, 40));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

void drawWarning(QPainter& p) {
    p.setPen(QPen(QColor(140, 20, 20), 1.5));
    p.setBrush(QColor(220, 50, 40));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(14, 6, 4, 13), 1.5, 1.5);
    // The warning fills the 32-pixel square: a white upright bar with a dot below it, inside a red
    // disc.
    p.drawEllipse(QRectF(13.5, 21.5, 5, 5));
}

} // namespace

QPixmap BoxIcon(int index) {
    // Only BoxIconBig gets 32 pixels; its picture comes from the default branch.
    const int size = index == BoxIconBig ? 32 : 16;
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared to transparent first; the corners
    // outside each shape then stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:
        drawEnvelope(p);
        break;
    case 1:
        drawDisk(p);
        break;
    case 2:
        drawPrinter(p);
        break;
    case 3:
        drawMagnifier(p);
        break;
    case 4:
        drawArrow(p, QColor(40, 160, 60));
        break;
    case 5:
        drawCircleArrow(p);
        break;
    case 6:
        drawCross(p);
        break;
    // The same arrow as index 4, in grey.
    case BoxIconCantContinue:
        drawArrow(p, QColor(170, 170, 170));
        break;
    default:
        drawWarning(p);
        break;
    }
    return pixmap;
}
