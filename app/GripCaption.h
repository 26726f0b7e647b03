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
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont captionFont() const;
    // The caption's width in its font, measured once per caption and font: the docks ask for
    // the size hint many times over each layout pass, and measuring shapes the text each time.
    int captionWidth() const;
    void captionChanged();
    void placeButtons();

    QDockWidget* window_;
    mutable int captionWidth_ = -1;
    QToolButton* floatButton_;
    QToolButton* closeButton_;
};
