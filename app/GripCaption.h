#pragma once

#include <QWidget>

class QDockWidget;
class QToolButton;

// The caption band of a tool window: its caption in bold beside the float and close buttons.
// Across the top when the window lies in a side dock or floats; down the window's side, read
// upwards, when it lies in a top or bottom dock.
class GripCaption : public QWidget {
    Q_OBJECT
public:
    explicit GripCaption(QDockWidget* window);

    bool vertical() const;
    // Where the caption is drawn: horizontally from x = 8 in a band 12 pixels high, ending at
    // min(length - 15, text width + 8); vertically from 8 pixels above the bottom.
    QRect captionRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont captionFont() const;
    void placeButtons();

    QDockWidget* window_;
    QToolButton* floatButton_;
    QToolButton* closeButton_;
};
