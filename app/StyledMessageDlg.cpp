/*
 * Builds a frameless modal dialog that keeps the standard message box's contract and draws its own
 * frame. The constructor lays out an icon, the wrapped text and a centred button box. A click ends
 * the dialog with that button's standard-button value, and Escape or closing ends it with the
 * escape button chosen at construction. paintEvent draws nested colour bands with mirrored corner
 * squares, and showEvent centres the dialog on the primary screen. StyledMessageDlg runs the
 * dialog with exec and turns the returned int back into the button.
 */
#include "app/StyledMessageDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <array>

namespace {

// Width of each painted frame band and side of each corner square: four bands make a 16-pixel
// frame.
constexpr int frameBand = 4;
// Added to baseMargin, this gives 28-pixel margins on the left, top and right, so the content
// clears the 16-pixel frame.
constexpr int contentOffset = 20;
constexpr int baseMargin = 8;
constexpr int bottomMargin = 33;
constexpr int buttonHeight = 26;
// Caps the text's minimum width: a 300-pixel message gets 308 (300 + textSlack), while a 700-pixel
// one is held to 480 and wraps.
constexpr int maxTextWidth = 480;
constexpr int textSlack = 8;

QFont verdanaBold(int pointSize) {
    QFont font(QStringLiteral("Verdana"), pointSize);
    font.setBold(true);
    return font;
}

// Any type other than Warning, Critical or Question gets the information pixmap; the constructor
// filters out NoIcon before calling this.
QStyle::StandardPixmap iconFor(QMessageBox::Icon type) {
    switch (type) {
    case QMessageBox::Warning:
        return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Critical:
        return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// Returns the first button of `order` that `buttons` contains, or NoButton when none is present;
// for example, Yes|No with order Cancel, No, Ok gives No.
QMessageBox::StandardButton firstOf(QMessageBox::StandardButtons buttons,
                                    std::initializer_list<QMessageBox::StandardButton> order) {
    for (const auto b : order) {
        if (buttons.testFlag(b)) {
            return b;
        }
    }
    return QMessageBox::NoButton;
}

// Four nested bands of 4 pixels, outermost first.
constexpr std::array<QRgb, 4> frameBands = {0x000000, StyledMessageDialog::frameGrey, 0x000000,
                                            StyledMessageDialog::frameBlue};

struct CornerSquare {
    int gx, gy;
    QRgb color;
};
// Squares on a 4-pixel grid counted from each corner, mirrored into all four.
constexpr std::array<CornerSquare, 7> cornerSquares = {{
    {1, 1, StyledMessageDialog::cornerLight},
    {3, 3, 0x000000},
    {4, 4, StyledMessageDialog::frameBlue},
    {1, 2, 0x000000},
    {2, 1, 0x000000},
    {3, 2, StyledMessageDialog::frameGrey},
    {2, 3, StyledMessageDialog::frameGrey},
}};

} // namespace

// escapeButton_ follows the Cancel, No, Ok priority: Ok alone gives Ok, Yes|No gives No, and Yes
// alone gives NoButton.
StyledMessageDialog::StyledMessageDialog(const QString& message, QMessageBox::Icon type,
                                         QMessageBox::StandardButtons buttons, int helpContext,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), buttons_(new QDialogButtonBox(this)),
      escapeButton_(firstOf(buttons, {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})),
      helpContext_(helpContext) {
    setModal(true);
    setFont(verdanaBold(10));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(background));
    colours.setColor(QPalette::Button, QColor(background));
    setPalette(colours);

    auto* icon = new QLabel(this);
    // With NoIcon the label stays empty but still occupies grid column 0.
    if (type != QMessageBox::NoIcon) {
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(iconFor(type), nullptr, this).pixmap(side, side));
    }
    auto* text = new QLabel(message, this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Short messages stay on one line; long ones wrap at a readable width.
    text->setMinimumWidth(
        std::min(text->fontMetrics().horizontalAdvance(message) + textSlack, maxTextWidth));

    // The flags are converted between the two enum types by their integer value.
    buttons_->setStandardButtons(QDialogButtonBox::StandardButtons(int(buttons)));
    buttons_->setCenterButtons(true);
    for (QAbstractButton* b : buttons_->buttons()) {
        b->setFont(verdanaBold(9));
        b->setFixedHeight(buttonHeight);
        b->setAutoFillBackground(true);
    }
    // Ok takes precedence over Yes as the default button; if neither exists, button() returns null
    // and no default is set.
    const auto defaultButton = firstOf(buttons, {QMessageBox::Ok, QMessageBox::Yes});
    if (auto* b = qobject_cast<QPushButton*>(button(defaultButton))) {
        b->setDefault(true);
    }
    // done() receives the standard-button value, so exec() returns the clicked button rather than
    // Accepted or Rejected.
    connect(buttons_, &QDialogButtonBox::clicked, this,
            [this](QAbstractButton* b) { done(int(buttons_->standardButton(b))); });

    auto* layout = new QGridLayout(this);
    const int margin = baseMargin + contentOffset;
    layout->setContentsMargins(margin, margin, margin, bottomMargin);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(16);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(text, 0, 1);
    layout->addWidget(buttons_, 1, 0, 1, 2);
    // With a fixed size constraint, the dialog's size is the layout's size hint and cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QAbstractButton* StyledMessageDialog::button(QMessageBox::StandardButton which) const {
    return buttons_->button(QDialogButtonBox::StandardButton(int(which)));
}

// Escape and the close request both end here; with none of Cancel, No or Ok among the buttons,
// exec returns NoButton.
void StyledMessageDialog::reject() {
    done(int(escapeButton_));
}

// The bands are filled at insets 0, 4, 8 and 12, and the background from 16 inward. A square at
// grid {4,4} lands at left 16 and right w-20, on the content's corner.
void StyledMessageDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    // Each band fills everything inside it; the next one and the background cover the rest.
    int inset = 0;
    for (const QRgb band : frameBands) {
        p.fillRect(rect().adjusted(inset, inset, -inset, -inset), QColor(band));
        inset += frameBand;
    }
    p.fillRect(rect().adjusted(inset, inset, -inset, -inset), QColor(background));
    for (const CornerSquare& s : cornerSquares) {
        const int left = s.gx * frameBand;
        const int top = s.gy * frameBand;
        const int right = w - left - frameBand;
        const int bottom = h - top - frameBand;
        for (const QPoint corner :
             {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)}) {
            p.fillRect(QRect(corner, QSize(frameBand, frameBand)), QColor(s.color));
        }
    }
}

// Centring runs after the base class has shown the dialog, when the fixed layout size is known;
// without a primary screen the position is left as is.
void StyledMessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

QMessageBox::StandardButton StyledMessageDlg(const QString& message, QMessageBox::Icon type,
                                             QMessageBox::StandardButtons buttons, int helpContext,
                                             QWidget* parent) {
    StyledMessageDialog dialog(message, type, buttons, helpContext, parent);
    // The dialog lives on the stack, so it is destroyed when exec returns.
    return QMessageBox::StandardButton(dialog.exec());
}
