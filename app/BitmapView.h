#pragma once

#include <QWidget>
#include <functional>

class Bitmap32;

// Shows one of the engine's pictures at its own size; the engine paints the picture and the
// window asks for a repaint when it has changed.
class BitmapView : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<const Bitmap32*()>;
    BitmapView(const QString& objectName, Source source, QWidget* parent);
    // Takes the picture's size and repaints it whole.
    void pictureChanged();
    // The same when the size changed, else repaints only the part `changed` (maybe none).
    void pictureChanged(QRect changed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Bitmap32* picture() const;
    // True when the view took a new size.
    bool followPictureSize();

    Source source_;
    QSize pictureSize_;
};
