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

void BitmapView::pictureChanged() {
    updateGeometry();
    if (const Bitmap32* shown = picture(); shown && !shown->isEmpty()) {
        resize(shown->width(), shown->height());
    }
    update();
}

// The picture's size is what the view would like; its window may still be made smaller.
QSize BitmapView::sizeHint() const {
    const Bitmap32* shown = picture();
    return shown && !shown->isEmpty() ? QSize(shown->width(), shown->height()) : QSize(1, 1);
}

void BitmapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const Bitmap32* shown = picture();
    if (!shown || shown->isEmpty()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    painter.fillRect(event->rect(), palette().window());
    painter.drawImage(0, 0, shownImageOf(*shown));
}
