/*
 * Shows one assistant page, an NVForm, as a fixed-size modal Qt dialog and keeps its widgets and
 * the form's items in step. Items 0 to 2 are the bottom buttons, laid out last along the lower
 * edge. Items from 3 on are stacked downwards with automatic gaps, and widgets_ and rects_ hold
 * each item's widget and area by item index. User input reaches the form as NVActionEvent raises.
 * The form pushes its changes back through itemChanged and setEditText, with updatingFromModel_
 * set so those updates are not echoed as new events. AssistantRunner runs the pages one after
 * another over an owner, placing each page where the previous one was left.
 */
#include "crashreport/toolkit/ui/AssistantPage.h"

#include "crashreport/toolkit/pictures/Screenshot.h"
#include "crashreport/toolkit/ui/AssistantWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace {

// Items start at (21, 40), below the 32-pixel header band. MarkerStep is both the spacing of the
// page markers and the width each marker adds to the page.
constexpr int FirstItemX = 21;
constexpr int FirstItemY = 40;
constexpr int HeaderHeight = 32;
constexpr int MarkerStep = 19;

QFont itemFont() {
    QFont font("Tahoma");
    font.setPixelSize(11);
    return font;
}

QFont arialFont(bool bold) {
    QFont font("Arial");
    font.setPixelSize(15);
    font.setBold(bold);
    return font;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

int textWidth(const QFont& font, const std::string& text) {
    return QFontMetrics(font).horizontalAdvance(qs(text));
}

struct ButtonSize {
    int width, height;
};

ButtonSize bottomButtonSize(const NVButton& b) {
    if (b.hidden()) {
        // A hidden button takes no width but keeps its height, so hiding it does not change
        // buttonHeight_. Visible buttons get their caption width plus 20, at least 75 for plain
        // buttons and 85 for owner-drawn ones.
        return {0, b.noOwnerDraw() ? 23 : 32};
    }
    if (b.noOwnerDraw()) {
        return {std::max(textWidth(itemFont(), b.caption()) + 20, 75), 23};
    }
    return {std::max(textWidth(arialFont(false), b.caption()) + 20, 85), 32};
}

bool sameClass(const NVItem& a, const NVItem& b) {
    return a.kind() == b.kind();
}

int sameClassGap(NVItem::Kind kind) {
    switch (kind) {
    case NVItem::Kind::Button:
        return 4;
    case NVItem::Kind::Edit:
        return 6;
    default:
        return 8;
    }
}

int imageMargin(const NVImage& image) {
    return (image.clickable() ? 6 : 0) + (image.border() ? 2 : 0);
}

QColor editTextColour(const NVEdit& edit) {
    if (!edit.colored()) {
        return Qt::black;
    }
    return edit.valid() ? QColor(0, 0x80, 0) : QColor(0x80, 0, 0);
}

} // namespace

int AutomaticGap(const NVForm& form, int index, const std::vector<bool>& captionLabels) {
    const int count = form.itemCount();
    // The gap below an item is 0 for the last item and 4 below a one-line caption label. Between
    // different kinds it is 12, otherwise the per-kind gap: an Edit followed by an Edit gets 6.
    if (index + 1 >= count) {
        return 0;
    }
    const auto caption = [&](int i) {
        return i >= 0 && i < count && captionLabels[std::size_t(i)];
    };
    if (caption(index)) {
        return 4;
    }
    const NVItem& item = form.item(index);
    const NVItem& next = form.item(index + 1);
    if (!sameClass(item, next)) {
        // A change of kind narrows to 8 when caption labels stand on both sides and the item after
        // the next one is of this item's kind again.
        const bool captionSandwich = caption(index + 1) && index > 3 && caption(index - 1) &&
                                     index + 2 < count && sameClass(form.item(index + 2), item);
        return captionSandwich ? 8 : 12;
    }
    return sameClassGap(item.kind());
}

AssistantPage::AssistantPage(NVForm& form, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      form_(form), owner_(owner) {
    setObjectName(qs(form.name()));
    setWindowTitle(qs(form.title()));
    setModal(true);
    setFont(itemFont());
    // The form is attached before the widgets exist, so the form can reach this page while its
    // items are created.
    form_.attachView(this);
    createItems();
    // Each tick raises the form's action event with no item; the timer is started by showEvent.
    connect(&timer_, &QTimer::timeout, this, [this] { form_.raise(NVActionEvent, nullptr); });
    // An empty required edit must hold Continue back before the first keystroke.
    form_.recheck();
}

AssistantPage::~AssistantPage() {
    // Detaching stops the form from calling a page that no longer exists.
    form_.attachView(nullptr);
}

int AssistantPage::pageWidth() const {
    int buttons = 0;
    for (int i = 0; i < 3; ++i) {
        buttons += bottomButtonSize(static_cast<const NVButton&>(form_.item(i))).width;
    }
    // The headline needs its bold text width plus 36 and one MarkerStep per page marker. For
    // example, 200 pixels of text with 3 pages need 293, so the 315 minimum still wins.
    const int headline =
        textWidth(arialFont(true), form_.message()) + 36 + MarkerStep * form_.pageCount();
    return std::max({315, form_.minWidth(), buttons + 32, headline});
}

bool AssistantPage::isCaptionLabel(int index) const {
    const auto* label = dynamic_cast<const NVLabel*>(&form_.item(index));
    // Only a label whose text ends like a caption and fits on one line at the usable width width_
    // - 46 counts. Because of that width, this is valid only after pageWidth has set width_.
    if (!label || !label->endsLikeCaption()) {
        return false;
    }
    const QFontMetrics metrics(itemFont());
    const QRect r =
        metrics.boundingRect(QRect(0, 0, width_ - 46, 0), Qt::TextWordWrap, qs(label->caption()));
    return r.height() <= metrics.height();
}

int AssistantPage::gapBelow(int index) const {
    const int spacing = form_.item(index).spacing();
    if (spacing != 0) {
        return spacing;
    }
    // The flags are rebuilt for all items on each call, since AutomaticGap looks at neighbours on
    // both sides.
    std::vector<bool> captions;
    for (int i = 0; i < form_.itemCount(); ++i) {
        captions.push_back(isCaptionLabel(i));
    }
    return AutomaticGap(form_, index, captions);
}

void AssistantPage::createItems() {
    // width_ must be set first: isCaptionLabel and every place* function measure against it.
    width_ = pageWidth();
    widgets_.assign(std::size_t(form_.itemCount()), nullptr);
    rects_.assign(std::size_t(form_.itemCount()), QRect());
    int y = FirstItemY;
    for (int i = 3; i < form_.itemCount(); ++i) {
        NVItem& item = form_.item(i);
        // createItem moves y down by the item's height, and gapBelow then adds the space to the
        // next item.
        QWidget* w = createItem(item, FirstItemX, y);
        w->setEnabled(item.enabled());
        widgets_[std::size_t(i)] = w;
        y += gapBelow(i);
    }
    buttonHeight_ = 0;
    for (int i = 0; i < 3; ++i) {
        buttonHeight_ = std::max(
            buttonHeight_, bottomButtonSize(static_cast<const NVButton&>(form_.item(i))).height);
    }
    // The client height is the stacked items plus the button row plus 33. For example, y = 200
    // with 32-pixel buttons gives 265.
    const int clientHeight = y + buttonHeight_ + 33;
    createBottomButtons(clientHeight);
    setFixedSize(width_, clientHeight);
}

QWidget* AssistantPage::createItem(NVItem& item, int x, int& y) {
    const QPoint at(x, y);
    Placed placed{};
    if (auto* label = dynamic_cast<NVLabel*>(&item)) {
        placed = placeLabel(*label, at);
    } else if (auto* edit = dynamic_cast<NVEdit*>(&item)) {
        placed = placeEdit(*edit, at);
    } else if (auto* button = dynamic_cast<NVButton*>(&item)) {
        placed = placeButton(*button, at);
    } else if (auto* check = dynamic_cast<NVCheckBox*>(&item)) {
        placed = placeCheckBox(*check, at);
    } else if (auto* image = dynamic_cast<NVImage*>(&item)) {
        placed = placeImage(*image, at);
    }
    placed.widget->setObjectName(qs(item.name()));
    // Areas are kept by item index for the edit frames in paintEvent and for rescaling images in
    // itemChanged.
    rects_[std::size_t(item.index())] = placed.area;
    y += placed.area.height();
    return placed.widget;
}

// A label stands 2 pixels higher than its place; its height is that of the wrapped text.
AssistantPage::Placed AssistantPage::placeLabel(NVLabel& label, QPoint at) {
    auto* l = new QLabel(qs(label.caption()), this);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int usable = width_ - 46;
    const int h = QFontMetrics(itemFont())
                      .boundingRect(QRect(0, 0, usable, 0), Qt::TextWordWrap, qs(label.caption()))
                      .height();
    const QRect area(at.x(), at.y() - 2, usable, h);
    l->setGeometry(area);
    return {l, area};
}

// The edit sits 2 pixels inside its area; the page draws the frame around it.
AssistantPage::Placed AssistantPage::placeEdit(NVEdit& edit, QPoint at) {
    const int usable = width_ - 46;
    const int lineHeight = QFontMetrics(itemFont()).boundingRect("Gg").height();
    // The height is one text line per requested line, at least one, plus 2. Three lines of 13
    // pixels give 41, inside an area 45 pixels tall.
    const int h = lineHeight * std::max(1, edit.lines()) + 2;
    QWidget* w = nullptr;
    // Two or more lines get a QPlainTextEdit, with CR LF turned into LF for Qt; editText turns
    // them back.
    if (edit.lines() >= 2) {
        auto* e =
            new QPlainTextEdit(QString::fromStdString(edit.keptText()).replace("\r\n", "\n"), this);
        e->setFrameShape(QFrame::NoFrame);
        e->setTabChangesFocus(true);
        connect(e, &QPlainTextEdit::textChanged, this, [this, &edit] { editChanged(edit); });
        w = e;
    } else {
        auto* e = new QLineEdit(qs(edit.keptText()), this);
        e->setFrame(false);
        connect(e, &QLineEdit::textChanged, this, [this, &edit] { editChanged(edit); });
        w = e;
    }
    w->setGeometry(at.x() + 2, at.y() + 2, usable, h);
    // The filter makes each focus change repaint the frames that paintEvent draws.
    w->installEventFilter(this);
    // The widget is stored here because colourEdit reads widgets_, and createItems stores the
    // widget only after createItem returns.
    widgets_[std::size_t(edit.index())] = w;
    colourEdit(edit);
    return {w, QRect(at, QSize(usable + 4, h + 4))};
}

AssistantPage::Placed AssistantPage::placeButton(NVButton& button, QPoint at) {
    auto* b = new AssistantButton(button, this);
    b->setFont(itemFont());
    const QSize text = QFontMetrics(itemFont()).size(0, qs(button.caption()));
    // The width is the caption plus 32, at least 70 and the item's minWidth; the height is the
    // caption plus 10.
    const QRect area(
        at, QSize(std::max({text.width() + 32, 70, button.minWidth()}), text.height() + 10));
    b->setGeometry(area);
    connect(b, &QPushButton::clicked, this,
            [this, &button] { form_.raise(NVActionEvent, &button); });
    return {b, area};
}

// The box follows every toggle at once: handlers read it after the page has closed.
AssistantPage::Placed AssistantPage::placeCheckBox(NVCheckBox& check, QPoint at) {
    auto* c = new QCheckBox(qs(check.caption()), this);
    c->setChecked(check.checked());
    const QSize text = QFontMetrics(itemFont()).size(0, qs(check.caption()));
    const QRect area(
        at, QSize(text.width() + style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8,
                  std::max(text.height(), style()->pixelMetric(QStyle::PM_IndicatorHeight))));
    c->setGeometry(area);
    connect(c, &QCheckBox::toggled, this, [this, &check](bool on) {
        // Toggles caused by itemChanged are ignored. Setting the flag while writing the model
        // makes an echo of that write back into the box ignored too.
        if (!updatingFromModel_) {
            updatingFromModel_ = true;
            check.setChecked(on);
            updatingFromModel_ = false;
            form_.raise(NVActionEvent, &check);
        }
    });
    return {c, area};
}

// The picture fits the page's width and a third of the screen's height, keeping its aspect.
AssistantPage::Placed AssistantPage::placeImage(NVImage& image, QPoint at) {
    const int margin = imageMargin(image);
    // A picture named by file is loaded only once and kept on the item, so later refreshes reuse
    // it.
    if (!image.bitmap() && !image.file().empty()) {
        image.setBitmap(LoadBitmapFile(image.file()));
    }
    INVBitmap picture = image.bitmap();
    // The item's own size wins, then the picture's size, then 32 by 32.
    int iw = image.width() ? image.width() : picture ? picture->width() : 32;
    int ih = image.height() ? image.height() : picture ? picture->height() : 32;
    const QScreen* screen = QGuiApplication::primaryScreen();
    iw = std::min(iw, width_ - 42 - margin);
    ih = std::min(ih, screen ? screen->geometry().height() / 3 : ih);
    if (picture && (picture->width() != iw || picture->height() != ih)) {
        // The scaled copy's real size is used, since keeping the aspect can make it smaller than
        // asked. A null copy keeps the clamped size.
        picture = picture->scaledCopy(iw, ih);
        if (picture) {
            iw = picture->width();
            ih = picture->height();
        }
    }
    auto* img = new AssistantImage(image, margin, this);
    img->setPicture(picture);
    const QRect area(at, QSize(iw + 2 * margin, ih + 2 * margin));
    img->setGeometry(area);
    connect(img, &AssistantImage::clicked, this, [this, &image] {
        // Clicks on a disabled page are not passed to the form.
        if (isEnabled()) {
            form_.raise(NVActionEvent, &image);
        }
    });
    return {img, area};
}

void AssistantPage::createBottomButtons(int clientHeight) {
    std::array<ButtonSize, 3> sizes;
    for (int i = 0; i < 3; ++i) {
        sizes[std::size_t(i)] = bottomButtonSize(static_cast<const NVButton&>(form_.item(i)));
    }
    const auto& cancel = static_cast<const NVButton&>(form_.item(2));
    std::array<int, 3> left{};
    // Item 2 is always right-aligned 8 pixels from the edge. An owner-drawn item 2 puts items 0
    // and 1 at the left; a plain one puts item 1 at the left and item 0 next to item 2. With width
    // 400 and three 85-pixel owner-drawn buttons, the left edges are 8, 101 and 307. With three
    // 75-pixel plain buttons, they are 234, 8 and 317.
    left[2] = width_ - 8 - sizes[2].width;
    if (!cancel.noOwnerDraw()) {
        left[0] = 8;
        left[1] = 8 + sizes[0].width + 8;
    } else {
        left[1] = 8;
        left[0] = left[2] - 8 - sizes[0].width;
    }
    for (int i = 0; i < 3; ++i) {
        auto& item = static_cast<NVButton&>(form_.item(i));
        // Hidden buttons are still created, so widgets_ and rects_ 0..2 are always filled;
        // setVisible hides them.
        QPushButton* b = item.noOwnerDraw() ? new QPushButton(qs(item.caption()), this)
                                            : new AssistantButton(item, this);
        b->setObjectName(qs(item.name()));
        // With autoDefault off there is no default button, and Enter is handled only by
        // keyPressEvent.
        b->setAutoDefault(false);
        if (item.noOwnerDraw()) {
            b->setFont(itemFont());
        }
        const auto& s = sizes[std::size_t(i)];
        const QRect r(left[std::size_t(i)], clientHeight - 9 - s.height, s.width, s.height);
        b->setGeometry(r);
        b->setVisible(!item.hidden());
        b->setEnabled(item.enabled());
        rects_[std::size_t(i)] = r;
        widgets_[std::size_t(i)] = b;
        // A bottom button's result is its item index plus one.
        const int result = i + 1;
        connect(b, &QPushButton::clicked, this, [this, result] { finishWith(result); });
    }
}

void AssistantPage::editChanged(NVEdit& edit) {
    if (!updatingFromModel_) {
        form_.raise(NVActionEvent, &edit);
        // recheck runs after the item's handler, so it sees whatever the handler changed.
        form_.recheck();
    }
}

void AssistantPage::colourEdit(const NVEdit& edit) {
    QWidget* w = widgets_[std::size_t(edit.index())];
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, editTextColour(edit));
    w->setPalette(pal);
}

std::string AssistantPage::editText(const NVItem& edit) const {
    const QWidget* w = widgets_[std::size_t(edit.index())];
    // The live widget text is read; before the widget exists the item's kept text is returned.
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        return line->text().toStdString();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w)) {
        // The report keeps the reporter's CR LF line ends.
        return memo->toPlainText().replace('\n', "\r\n").toStdString();
    }
    // Not made yet.
    return static_cast<const NVEdit&>(edit).keptText();
}

void AssistantPage::itemChanged(const NVItem& item) {
    QWidget* w = widgets_[std::size_t(item.index())];
    if (!w) {
        return;
    }
    // The flag keeps the widget updates below from coming back as user events.
    updatingFromModel_ = true;
    if (const auto* edit = dynamic_cast<const NVEdit*>(&item)) {
        colourEdit(*edit);
    } else if (const auto* check = dynamic_cast<const NVCheckBox*>(&item)) {
        static_cast<QCheckBox*>(w)->setChecked(check->checked());
        static_cast<QCheckBox*>(w)->setText(qs(check->caption()));
    } else if (const auto* label = dynamic_cast<const NVLabel*>(&item)) {
        static_cast<QLabel*>(w)->setText(qs(label->caption()));
    } else if (const auto* button = dynamic_cast<const NVButton*>(&item)) {
        static_cast<QPushButton*>(w)->setText(qs(button->caption()));
    } else if (const auto* image = dynamic_cast<const NVImage*>(&item)) {
        INVBitmap picture = image->bitmap();
        const QRect r = rects_[std::size_t(item.index())];
        const int margin = imageMargin(*image);
        const int iw = r.width() - 2 * margin, ih = r.height() - 2 * margin;
        // An image is only shrunk, never enlarged, to fit the area fixed at creation, so the page
        // layout stays the same.
        if (picture && (picture->width() > iw || picture->height() > ih)) {
            picture = picture->scaledCopy(iw, ih);
        }
        static_cast<AssistantImage*>(w)->setPicture(picture);
    }
    // Item 0 also stays disabled while the page disallows continuing, so the item's own enabled
    // flag cannot override setContinueAllowed.
    const bool blockedByPage = item.index() == 0 && !continueAllowed_;
    w->setEnabled(item.enabled() && !blockedByPage);
    updatingFromModel_ = false;
    update();
}

void AssistantPage::setEditText(const NVItem& edit, const std::string& text) {
    QWidget* w = widgets_[std::size_t(edit.index())];
    // The page is told by the item itself, which raises its event after this.
    updatingFromModel_ = true;
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(qs(text));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        memo->setPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
    }
    updatingFromModel_ = false;
    // The flag also suppressed editChanged's recheck, so recheck is called here instead.
    form_.recheck();
}

void AssistantPage::setContinueAllowed(bool allowed) {
    continueAllowed_ = allowed;
    // Both the item's enabled flag and the page's permission must hold.
    widgets_[0]->setEnabled(form_.continueButton().enabled() && allowed);
}

void AssistantPage::focusItem(const NVItem& item) {
    if (QWidget* w = widgets_[std::size_t(item.index())]) {
        w->setFocus(Qt::OtherFocusReason);
        // Styles mark the focused control (a check box too) only in a window that saw a keyboard
        // focus change, and the page moves the focus itself.
        setAttribute(Qt::WA_KeyboardFocusChange);
        // A line is typed over; in a text of many lines, Enter would replace it all.
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->selectAll();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->moveCursor(QTextCursor::End);
        }
    }
}

void AssistantPage::beep() {
    QApplication::beep();
}

bool AssistantPage::canFocus(int index) const {
    const QWidget* w = widgets_[std::size_t(index)];
    // A widget is a focus target only if it takes focus, would be visible, and both it and its
    // item are enabled.
    return w && w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(this) && w->isEnabled() &&
           form_.item(index).enabled();
}

std::vector<int> AssistantPage::focusOrder() const {
    std::vector<int> order;
    for (int i = 3; i < form_.itemCount(); ++i) {
        order.push_back(i);
    }
    // The fields come in item order, then the bottom buttons 0, 1 and 2.
    order.insert(order.end(), {0, 1, 2});
    return order;
}

int AssistantPage::focusedItem() const {
    for (int i = 0; i < form_.itemCount(); ++i) {
        const QWidget* w = widgets_[std::size_t(i)];
        // isAncestorOf also finds the item when the focus sits in a child of its widget.
        if (w && (w == focusWidget() || w->isAncestorOf(focusWidget()))) {
            return i;
        }
    }
    return -1;
}

bool AssistantPage::isInputField(int index) const {
    const NVItem::Kind kind = form_.item(index).kind();
    return index >= 3 && (kind == NVItem::Kind::Edit || kind == NVItem::Kind::CheckBox) &&
           canFocus(index);
}

bool AssistantPage::focusNextPrevChild(bool next) {
    const std::vector<int> order = focusOrder();
    const int count = int(order.size());
    const auto at = std::find(order.begin(), order.end(), focusedItem());
    const int current = at == order.end() ? -1 : int(at - order.begin());
    for (int step = 1; step <= count; ++step) {
        // The double modulo keeps the index in 0..count-1 when the step goes below zero. With
        // count 5 and current 0, the previous entry is (-1 % 5 + 5) % 5 = 4, the last one. When
        // nothing can take the focus, false is returned.
        const int i =
            order[std::size_t(((current + (next ? step : -step)) % count + count) % count)];
        if (canFocus(i)) {
            focusItem(form_.item(i));
            return true;
        }
    }
    return false;
}

// Typing goes into the page's fields: a page opens in the field its ActiveControl names, else
// in its first one, and a bottom button takes the focus only on a page without fields.
void AssistantPage::focusFirst() {
    const std::string& named = form_.activeControl();
    for (int i = 3; i < form_.itemCount() && !named.empty(); ++i) {
        if (form_.item(i).name() == named && canFocus(i)) {
            focusItem(form_.item(i));
            return;
        }
    }
    for (const int i : focusOrder()) {
        if (isInputField(i)) {
            focusItem(form_.item(i));
            return;
        }
    }
    for (const int i : focusOrder()) {
        if (canFocus(i)) {
            focusItem(form_.item(i));
            return;
        }
    }
}

// Enter in a field goes on to the next edit; from the last one it presses Continue.
void AssistantPage::enterInField(int index) {
    if (!isInputField(index)) {
        return;
    }
    // Only a later focusable edit is a target; check boxes are skipped.
    for (int i = index + 1; i < form_.itemCount(); ++i) {
        if (isInputField(i) && form_.item(i).kind() == NVItem::Kind::Edit) {
            focusItem(form_.item(i));
            return;
        }
    }
    auto* next = static_cast<QPushButton*>(widgets_[0]);
    // Continue is pressed only when it is visible and enabled, so a page that holds Continue back
    // also keeps Enter from leaving.
    if (next->isVisible() && next->isEnabled()) {
        next->click();
    }
}

void AssistantPage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The timer is started once and keeps running if the page is shown again.
    if (form_.timer() > 0 && !timer_.isActive()) {
        timer_.start(form_.timer());
    }
    focusFirst();
}

void AssistantPage::finishWith(int result) {
    // The guard makes form_.finish run once, even when a button, the close box and reject each try
    // to end the page.
    if (finished_) {
        return;
    }
    finished_ = true;
    timer_.stop();
    form_.finish(result);
    done(result);
}

void AssistantPage::closeEvent(QCloseEvent* event) {
    // The caption's close box cancels.
    finishWith(NVResultCancel);
    event->accept();
}

void AssistantPage::reject() {
    finishWith(NVResultCancel);
}

void AssistantPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int focused = focusedItem();
        // Enter on a bottom button clicks it, and Enter in a field moves on. Without a focused
        // item it does nothing. It is never forwarded to QDialog's own Enter handling.
        if (focused >= 0 && focused < 3) {
            static_cast<QPushButton*>(widgets_[std::size_t(focused)])->click();
        } else if (focused >= 0) {
            enterInField(focused);
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

bool AssistantPage::eventFilter(QObject* watched, QEvent* event) {
    // Edit frames follow the focus.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        update();
    }
    return QDialog::eventFilter(watched, event);
}

void AssistantPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    // The header band: headline and one marker per page, the current one highlighted.
    p.fillRect(0, 0, width(), HeaderHeight, pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, HeaderHeight, width(), HeaderHeight);
    p.setFont(arialFont(true));
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(QRect(FirstItemX - 8, 0, width(), HeaderHeight), Qt::AlignVCenter,
               qs(form_.message()));
    const int count = form_.pageCount();
    for (int n = 1; n <= count; ++n) {
        // The markers are right-aligned. With width 400 and 3 pages they start at x = 333, 352 and
        // 371.
        const int x = width() - 29 - MarkerStep * (count - n);
        const bool current = n == form_.pageNumber();
        p.setPen(pal.color(QPalette::Dark));
        p.setBrush(current ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
        p.drawEllipse(QRect(x, HeaderHeight / 2 - 5, 11, 11));
    }
    p.setBrush(Qt::NoBrush);
    // Edit frames: the focused edit framed in the shadow colour, others halfway between white
    // and the button face.
    const QColor face = pal.color(QPalette::Button);
    // soft is halfway between white and the button face, channel by channel.
    const QColor soft((255 + face.red()) / 2, (255 + face.green()) / 2, (255 + face.blue()) / 2);
    for (int i = 3; i < form_.itemCount(); ++i) {
        if (form_.item(i).kind() != NVItem::Kind::Edit) {
            continue;
        }
        // The rectangle is shrunk by one so drawRect stays inside the item's area. The two nested
        // one-pixel frames fill the 2-pixel margin around the edit.
        const QRect r = rects_[std::size_t(i)].adjusted(0, 0, -1, -1);
        const bool focused = widgets_[std::size_t(i)]->hasFocus();
        p.setPen(focused ? pal.color(QPalette::Dark) : soft);
        p.drawRect(r);
        p.setPen(focused ? pal.color(QPalette::Base) : soft);
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
}

void AssistantRunner::runPage(NVForm& form) {
    // The owner is disabled only if it was enabled, and re-enabled only in that case.
    const bool disableOwner = owner_ && owner_->isEnabled();
    if (disableOwner) {
        owner_->setEnabled(false);
    }
    AssistantPage page(form, owner_);
    // An owner that stays on top would otherwise cover its own pages.
    if (owner_ && owner_->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        page.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    if (foreignOwner_) {
        // winId creates the native window, so windowHandle is not null before exec shows the page.
        page.winId();
        if (QWindow* handle = page.windowHandle()) {
            handle->setTransientParent(QWindow::fromWinId(foreignOwner_));
        }
    }
    // The page is moved before exec, so it appears at its place from the start.
    page.move(pagePlace(page.size()));
    page.exec();
    // The next page comes where the user left this one.
    place_ = page.pos();
    if (disableOwner) {
        owner_->setEnabled(true);
        owner_->activateWindow();
    }
}

QPoint AssistantRunner::pagePlace(QSize size) const {
    if (place_) {
        return *place_;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    const QRect s = screen->geometry();
    // The first page is centred on the primary screen. A 400 by 300 page on a 1920 by 1080 screen
    // at (0, 0) goes to (760, 390).
    return {s.x() + (s.width() - size.width()) / 2, s.y() + (s.height() - size.height()) / 2};
}
