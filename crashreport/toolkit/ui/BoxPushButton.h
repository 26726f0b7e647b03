#pragma once

#include <QPushButton>

// A button of the exception box: painted flat by the box (face, one-pixel frame, 16 × 16
// picture, caption, dotted focus) or, ugly, the style's own push button. The left part up to
// the countdown's fill position is drawn in the fill's colours, with picture, caption and
// frame where they are.
class BoxPushButton : public QPushButton {
    Q_OBJECT
public:
    BoxPushButton(const QString& caption, const QPixmap& picture, bool ugly, QWidget* parent);

    void setFill(int position);
    int fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintFlat(QPainter& painter, const QColor& face, const QColor& ink);
    void paintUglyFill(QPainter& painter);
    QColor textColour() const;

    bool ugly_;
    int fill_ = 0;
};
