#pragma once

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

// The mouse on the drawing board ("Image1"), on the tile background around it ("Panel2"), on
// the icon view ("Image7") and on the tile preview ("Image19"): strokes of the current tool,
// panning with Shift, jumps to neighbouring tiles and painting tiles into the preview.
class BoardInput : public QObject {
    Q_OBJECT
public:
    // Watches the four pictures among `mainWindow`'s children, and the board's container.
    explicit BoardInput(QWidget& mainWindow);

    void boardMouseDown(Qt::MouseButton button, QPoint pos);
    // `rightHeld`: the right button is still down.
    void boardMouseMove(QPoint pos, bool rightHeld);
    void boardMouseUp(QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tileBackgroundMouseDown(QPoint pos);
    void tileBackgroundMouseMove(QPoint pos);
    void tilePreviewPaint(QPoint pos);
    bool tilePreviewLocked() const;

    QWidget& mainWindow_;
    QWidget* board_ = nullptr;
    QWidget* tileBackground_ = nullptr;
    QWidget* iconView_ = nullptr;
    QWidget* tilePreview_ = nullptr;
    QWidget* container_ = nullptr;
};
