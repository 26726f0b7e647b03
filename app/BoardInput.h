#pragma once

#include "engine/Types.h"

#include <QObject>
#include <QPoint>

class EditorHost;
class QMouseEvent;
class QWidget;

// The mouse on the drawing board, on the tile background around it, on the icon view and on
// the tile preview: strokes of the current tool, panning with Shift, jumps to neighbouring
// tiles and painting tiles into the preview.
class BoardInput : public QObject {
    Q_OBJECT
public:
    // Watches the four pictures among `mainWindow`'s children, and the board's container;
    // `host` shows the screen cursor while a selection is dragged.
    BoardInput(QWidget& mainWindow, EditorHost& host);

    void boardMouseDown(Qt::MouseButton button, QPoint pos);
    // `rightHeld`: the right button is still down.
    void boardMouseMove(QPoint pos, bool rightHeld);
    void boardMouseUp(QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The phase 1 of one mouse report at `pixel`: along the line from the last one for the
    // tools that follow the mouse, as one history step.
    void strokeTo(TPoint pixel);
    // Every board handler ends here: the board's cursor for the point, and while a selection is
    // dragged the same cursor over the whole screen.
    void showCursor(QPoint pos);
    void tileBackgroundMouseDown(QPoint pos);
    void tileBackgroundMouseMove(QPoint pos);
    void tilePreviewPaint(QPoint pos);
    bool tilePreviewLocked() const;

    QWidget& mainWindow_;
    EditorHost& host_;
    bool dragCursorOnScreen_ = false;
    QWidget* board_ = nullptr;
    QWidget* tileBackground_ = nullptr;
    QWidget* iconView_ = nullptr;
    QWidget* tilePreview_ = nullptr;
    QWidget* container_ = nullptr;
};
