/*
 * Draws the assistant's own widgets. Buttons are painted as a stepped colour run chosen by the
 * item's name. Pictures centre a bitmap inside a margin and report clicks. Each time an
 * AssistantImage repaints, ImageOfBitmap converts the toolkit bitmap into a QImage pixel by pixel.
 * AssistantImage keeps only a reference to its item, so that item must outlive the widget.
 */
#include "crashreport/toolkit/ui/AssistantWidgets.h"

#include <QMouseEvent>
#include <QPainter>

// Any name other than these two gets the third run; each run gives the base colour and the amounts
// taken from red, green and blue.
AssistantButton::Run AssistantButton::runFor(const std::string& name) {
    if (name == "ContinueBtn") {
        return {QColor(0x80, 0xA0, 0x80), 2, 1, 2};
    }
    if (name == "SkipBtn") {
        return {QColor(0x80, 0x80, 0xA0), 2, 2, 1};
    }
    return {QColor(0xA0, 0x80, 0x80), 1, 2, 2};
}

AssistantButton::AssistantButton(const NVButton& item, QWidget* parent)
    : QPushButton(QString::fromStdString(item.caption()), parent), run_(runFor(item.name())) {
    setObjectName(QString::fromStdString(item.name()));
    // Without this, a focused button in the dialog would become its default button and take Enter.
    setAutoDefault(false);
    QFont font("Arial");
    font.setPixelSize(15);
    setFont(font);
}

void AssistantButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    if (!isEnabled()) {
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Disabled, QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter, text());
        return;
    }
    const bool focused = hasFocus();
    // A focused button runs down from its base colour, a normal one from white.
    QColor line = focused ? run_.base : QColor(Qt::white);
    for (int y = 1; y < r.height() - 1; ++y) {
        p.setPen(line);
        p.drawLine(1, y, r.width() - 2, y);
        if (y % 2 == 0) {
            line =
                QColor(std::max(0, line.red() - run_.red), std::max(0, line.green() - run_.green),
                       std::max(0, line.blue() - run_.blue));
        }
    }
    p.setPen(focused ? pal.color(QPalette::WindowText) : pal.color(QPalette::Dark));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(focused ? pal.color(QPalette::Base) : pal.color(QPalette::ButtonText));
    // Moving the caption one pixel down and right while the button is down gives the pressed look.
    p.drawText(r.translated(isDown() ? 1 : 0, isDown() ? 1 : 0), Qt::AlignCenter, text());
}

QImage ImageOfBitmap(const NVBitmap& bitmap) {
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            // Format_RGB32 expects the top byte to be 0xFF, so it is set whatever the bitmap
            // leaves there.
            line[x] = 0xFF000000u | bitmap.rgb(x, y);
        }
    }
    return image;
}

AssistantImage::AssistantImage(const NVImage& item, int margin, QWidget* parent)
    : QWidget(parent), item_(item), margin_(margin) {
    setObjectName(QString::fromStdString(item.name()));
    if (item.clickable()) {
        setCursor(Qt::PointingHandCursor);
    }
}

void AssistantImage::setPicture(INVBitmap bitmap) {
    picture_ = std::move(bitmap);
    update();
}

void AssistantImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect inner = rect().adjusted(margin_, margin_, -margin_, -margin_);
    if (picture_) {
        const QImage image = ImageOfBitmap(*picture_);
        // A picture larger than the inner area gets negative offsets and is cut evenly on both
        // sides.
        p.drawImage(inner.x() + (inner.width() - image.width()) / 2,
                    inner.y() + (inner.height() - image.height()) / 2, image);
    }
    if (item_.border()) {
        p.setPen(palette().color(QPalette::Dark));
        // Widening the rectangle by one at the top left puts the one-pixel frame just outside the
        // inner area on every side, so it never covers the picture.
        p.drawRect(inner.adjusted(-1, -1, 0, 0));
    }
}

void AssistantImage::mousePressEvent(QMouseEvent* event) {
    // A later press with another button, such as a right click, clears the mark again.
    pressed_ = item_.clickable() && event->button() == Qt::LeftButton;
}

void AssistantImage::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs both the press and the release, with the release still over the image.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        emit clicked();
    }
}
