/*
 * A push button with a 16-pixel picture and a caption that can show a fill running from its left
 * edge to a given x. The fill is drawn as the same button in other colours. paintEvent first draws
 * the whole button, then clips to the filled width and draws again over it. With ugly_ set, the
 * style draws the button and paintUglyFill redoes only its inside. Otherwise paintFlat draws both
 * layers, the second on the shadow colour with white ink.
 */
#include "crashreport/toolkit/ui/BoxPushButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

BoxPushButton::BoxPushButton(const QString& caption, const QPixmap& picture, bool ugly,
                             QWidget* parent)
    : QPushButton(caption, parent), ugly_(ugly) {
    setIcon(QIcon(picture));
    setIconSize(QSize(16, 16));
    // Auto-default lets the focused button take Enter in a dialog.
    setAutoDefault(true);
}

void BoxPushButton::setFill(int position) {
    // The button repaints only on a real change; a position of zero or less means no fill.
    if (position != fill_) {
        fill_ = position;
        update();
    }
}

void BoxPushButton::paintEvent(QPaintEvent* event) {
    if (ugly_) {
        QPushButton::paintEvent(event);
    }
    // The painter is opened after the style has painted, so the two never paint at the same time.
    QPainter painter(this);
    if (!ugly_) {
        paintFlat(painter, palette().color(QPalette::Button), textColour());
    }
    if (fill_ <= 0) {
        return;
    }
    // The filled part shows the same picture, caption and frame, only in other colours.
    painter.setClipRect(QRect(0, 0, std::min(fill_, width()), height()));
    if (ugly_) {
        paintUglyFill(painter);
    } else {
        paintFlat(painter, palette().color(QPalette::Shadow), Qt::white);
    }
}

QColor BoxPushButton::textColour() const {
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                           QPalette::ButtonText);
}

void BoxPushButton::paintFlat(QPainter& painter, const QColor& face, const QColor& ink) {
    const QPalette& colours = palette();
    const QRect area = rect();
    painter.fillRect(area, face);
    const bool pressed = isDown();
    painter.setPen(colours.color(pressed ? QPalette::Dark : QPalette::Shadow));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (pressed) {
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(area.adjusted(1, 1, -2, -2));
    }
    const int shift = pressed ? 1 : 0;
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap picture = icon().pixmap(16, 16, mode);
    // The '&' only marks the mnemonic and takes no room once drawn, so it is left out of the
    // measured width.
    const int textWidth = fontMetrics().horizontalAdvance(text().remove('&'));
    // Picture and caption are centred as one block 20 pixels wider than the text. For example,
    // width 100 and text 40 give (100 − 16 − 4 − 40) / 2 = 20, putting the picture at x 20 and the
    // caption at x 40. Text too wide for this pins the picture at x 4.
    const int left = std::max(4, (area.width() - 16 - 4 - textWidth) / 2) + shift;
    painter.drawPixmap(left, (area.height() - 16) / 2 + shift, picture);
    painter.setPen(ink);
    const QRect textArea(left + 20, shift, area.width() - left - 20, area.height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(3, 3, -3, -3);
        // The style draws the focus frame, 3 pixels in from the edge.
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// Inside the style's frame: the face, then the style's own picture and caption in the fill's
// ink, where the style put them.
void BoxPushButton::paintUglyFill(QPainter& painter) {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.fillRect(inside, palette().color(QPalette::Button));
    option.palette.setColor(QPalette::ButtonText, QColor(0x10, 0x10, 0x10));
    QStyleOptionButton label = option;
    label.rect = inside;
    style()->drawControl(QStyle::CE_PushButtonLabel, &label, &painter, this);
    // The fill covers the style's focus frame, so the frame is drawn again on top.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // Only the QStyleOption part is copied, which carries the state, palette and rectangle the
        // style needs; the rectangle is then replaced.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
