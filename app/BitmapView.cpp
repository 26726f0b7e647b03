#include "app/BitmapView.h"

#include "app/ColorConvert.h"

#include <QPaintEvent>
#include <QPainter>

BitmapView::BitmapView(const QString& objectName, Source source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(objectName);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BitmapView::pictureChanged() {
    if (const Bitmap32* picture = source_(); picture && !picture->isEmpty()) {
        setFixedSize(picture->width(), picture->height());
    }
    update();
}

void BitmapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const Bitmap32* picture = source_();
    if (!picture || picture->isEmpty()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    painter.fillRect(event->rect(), palette().window());
    painter.drawImage(0, 0, shownImageOf(*picture));
}
