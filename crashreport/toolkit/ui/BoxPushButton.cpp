#include "crashreport/toolkit/ui/BoxPushButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

BoxPushButton::BoxPushButton(const QString& caption, const QPixmap& picture, bool ugly,
                             QWidget* parent)
    : QPushButton(caption, parent), ugly_(ugly) {
    setIcon(QIcon(picture));
    setIconSize(QSize(16, 16));
    setAutoDefault(true);
}

void BoxPushButton::setFill(int position) {
    if (position != fill_) {
        fill_ = position;
        update();
    }
}

void BoxPushButton::paintEvent(QPaintEvent* event) {
    if (ugly_) {
        QPushButton::paintEvent(event);
    } else {
        QPainter painter(this);
        paintFlat(painter);
    }
    if (fill_ > 0) {
        QPainter painter(this);
        paintFill(painter);
    }
}

void BoxPushButton::paintFlat(QPainter& painter) {
    const QPalette& colours = palette();
    const QRect area = rect();
    painter.fillRect(area, colours.color(QPalette::Button));
    const bool pressed = isDown();
    painter.setPen(colours.color(pressed ? QPalette::Dark : QPalette::Shadow));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (pressed) {
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(area.adjusted(1, 1, -2, -2));
    }
    const int shift = pressed ? 1 : 0;
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap picture = icon().pixmap(16, 16, mode);
    const int textWidth = fontMetrics().horizontalAdvance(text().remove('&'));
    const int left = std::max(4, (area.width() - 16 - 4 - textWidth) / 2) + shift;
    painter.drawPixmap(left, (area.height() - 16) / 2 + shift, picture);
    painter.setPen(
        colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QRect textArea(left + 20, shift, area.width() - left - 20, area.height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void BoxPushButton::paintFill(QPainter& painter) {
    const QRect filled(0, 0, std::min(fill_, width()), height());
    const QColor face =
        ugly_ ? palette().color(QPalette::Button) : palette().color(QPalette::Shadow);
    const QColor ink = ugly_ ? QColor(0x10, 0x10, 0x10) : QColor(Qt::white);
    painter.setClipRect(filled);
    painter.fillRect(filled, face);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
