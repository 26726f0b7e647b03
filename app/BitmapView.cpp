#include "app/BitmapView.h"

#include "app/ColorConvert.h"
#include "engine/Vars.h"

#include <QPaintEvent>
#include <QPainter>

BitmapView::BitmapView(const QString& objectName, Source source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(objectName);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The engine's pictures exist between the start-up's state and its end.
const Bitmap32* BitmapView::picture() const {
    return globalsReady() ? source_() : nullptr;
}

bool BitmapView::followPictureSize() {
    const Bitmap32* shown = picture();
    if (!shown || shown->isEmpty()) {
        return false;
    }
    const QSize pictureSize(shown->width(), shown->height());
    bool resized = false;
    if (pictureSize != pictureSize_) {
        pictureSize_ = pictureSize;
        updateGeometry();
        resized = true;
    }
    if (size() != pictureSize) {
        resize(pictureSize);
        resized = true;
    }
    return resized;
}

void BitmapView::pictureChanged() {
    followPictureSize();
    update();
}

void BitmapView::pictureChanged(QRect changed) {
    if (followPictureSize()) {
        update();
    } else if (!changed.isEmpty()) {
        update(changed);
    }
}

// The picture's size is what the view would like; its window may still be made smaller.
QSize BitmapView::sizeHint() const {
    const Bitmap32* shown = picture();
    return shown && !shown->isEmpty() ? QSize(shown->width(), shown->height()) : QSize(1, 1);
}

// Only the exposed part is drawn: a brush move exposes a few board pixels, not the board.
void BitmapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const Bitmap32* shown = picture();
    const QRect pictureRect = shown ? QRect(0, 0, shown->width(), shown->height()) : QRect();
    for (const QRect& part : event->region().subtracted(pictureRect)) {
        painter.fillRect(part, palette().window());
    }
    if (pictureRect.isEmpty()) {
        return;
    }
    const QImage image = shownImageOf(*shown);
    for (const QRect& part : event->region().intersected(pictureRect)) {
        painter.drawImage(part.topLeft(), image, part);
    }
}
