#pragma once

#include "engine/Types.h"

#include <QObject>
#include <QPoint>

class EditorHost;
class QAbstractButton;
class QMouseEvent;
class QWidget;

// The pictures the mouse works on, the board's container, whose resizes move the board, and
// the tile preview's Lock button.
struct BoardPictures {
    QWidget* board = nullptr;
    QWidget* tileBackground = nullptr;
    QWidget* iconView = nullptr;
    QWidget* tilePreview = nullptr;
    const QAbstractButton* tilePreviewLock = nullptr;
    QWidget* container = nullptr;
};

// The mouse on the drawing board, on the tile background around it, on the icon view and on
// the tile preview: strokes of the current tool, panning with Shift, jumps to neighbouring
// tiles and painting tiles into the preview.
class BoardInput : public QObject {
    Q_OBJECT
public:
    // Watches the four pictures and the board's container; `host` shows the screen cursor
    // while a selection is dragged.
    BoardInput(QWidget& mainWindow, EditorHost& host, const BoardPictures& pictures);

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

    QWidget& mainWindow_;
    EditorHost& host_;
    bool dragCursorOnScreen_ = false;
    QWidget* board_;
    QWidget* tileBackground_;
    QWidget* iconView_;
    QWidget* tilePreview_;
    const QAbstractButton& tilePreviewLock_;
    QWidget* container_;
};
