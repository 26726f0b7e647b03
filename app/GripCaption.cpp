/*
 * Draws a dock window's caption band and places its float and close buttons, either across the top
 * or rotated down the side, as vertical() decides. The caption's width is measured once and kept
 * in captionWidth_ until captionChanged clears it on a title or font change. sizeHint,
 * captionRect, paintEvent and placeButtons all read vertical(), so a features change redoes
 * geometry, button places and painting together.
 */
#include "app/GripCaption.h"

#include <QDockWidget>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

// The band's cross size. The 14-pixel buttons are centred in it with a margin of (18 - 14) / 2 =
// 2.
constexpr int bandThickness = 18;
constexpr int buttonSide = 14;
// The float and close buttons with their gaps.
constexpr int buttonsLength = 2 * buttonSide + 8;

// Buttons take no focus, so a click on the band leaves keyboard focus in the window's content.
QToolButton* bandButton(QStyle::StandardPixmap icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(buttonSide, buttonSide);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

GripCaption::GripCaption(QDockWidget* window)
    : QWidget(window), window_(window),
      floatButton_(bandButton(QStyle::SP_TitleBarNormalButton, this)),
      closeButton_(bandButton(QStyle::SP_TitleBarCloseButton, this)) {
    // The dock window is the connection's context, so these connections end with it.
    connect(floatButton_, &QToolButton::clicked, window,
            [window] { window->setFloating(!window->isFloating()); });
    connect(closeButton_, &QToolButton::clicked, window, &QDockWidget::close);
    connect(window, &QWidget::windowTitleChanged, this, &GripCaption::captionChanged);
    // A features change may turn the vertical title bar on or off, and vertical() reads that flag.
    connect(window, &QDockWidget::featuresChanged, this, [this] {
        updateGeometry();
        placeButtons();
        update();
    });
}

bool GripCaption::vertical() const {
    return window_->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar) &&
           !window_->isFloating();
}

QFont GripCaption::captionFont() const {
    QFont font(QStringLiteral("Vandana"), this->font().pointSize());
    font.setBold(true);
    return font;
}

int GripCaption::captionWidth() const {
    // A value of -1 marks an unmeasured caption, which is how it starts and how captionChanged
    // leaves it.
    if (captionWidth_ < 0) {
        captionWidth_ = QFontMetrics(captionFont()).horizontalAdvance(window_->windowTitle());
    }
    return captionWidth_;
}

void GripCaption::captionChanged() {
    captionWidth_ = -1;
    updateGeometry();
    update();
}

QRect GripCaption::captionRect() const {
    const int textWidth = captionWidth();
    const int length = vertical() ? height() : width();
    // Example: a width of 100 and text of 60 gives min(85, 68) = 68, so the text rect is 60 wide
    // from x = 8. A width of 50 gives min(35, 68) = 35, and the text is cut to 27.
    const int end = std::min(length - 15, textWidth + 8);
    if (vertical()) {
        // Example: a height of 200 and text of 60 gives end = 68, so the rect is y = 132, height
        // 60, ending 8 pixels above the bottom.
        return {0, height() - end, bandThickness, end - 8};
    }
    return {8, (height() - 12) / 2, end - 8, 12};
}

// Across the top, long enough for the whole caption beside the float and close buttons; down
// the side of a window in a top or bottom dock it asks no more than the buttons, so that the
// dock keeps its height.
QSize GripCaption::sizeHint() const {
    if (vertical()) {
        return {bandThickness, buttonsLength};
    }
    return {captionWidth() + 8 + buttonsLength, bandThickness};
}

void GripCaption::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        captionChanged();
    }
}

void GripCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole band is filled first, because the band paints its own background.
    painter.fillRect(rect(), palette().window());
    painter.setFont(captionFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect at = captionRect();
    if (vertical()) {
        // Rotated a quarter turn: the text reads upwards from 8 pixels above the bottom.
        painter.translate(at.left(), at.bottom() + 1);
        // After the translation to the rect's bottom-left, the -90 rotation makes x run upwards,
        // so the target rect swaps width and height.
        painter.rotate(-90);
        painter.drawText(QRect(0, 0, at.height(), at.width()), Qt::AlignLeft | Qt::AlignVCenter,
                         window_->windowTitle());
        return;
    }
    painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, window_->windowTitle());
}

void GripCaption::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void GripCaption::placeButtons() {
    const int margin = (bandThickness - buttonSide) / 2;
    if (vertical()) {
        // Vertically, the close button is at y = 2 and the float button below it at y = 18.
        closeButton_->move(margin, 2);
        floatButton_->move(margin, 4 + buttonSide);
        return;
    }
    // Horizontally, the close button sits 2 pixels from the right edge, with the float button 2
    // pixels to its left.
    closeButton_->move(width() - buttonSide - 2, margin);
    floatButton_->move(width() - 2 * buttonSide - 4, margin);
}
