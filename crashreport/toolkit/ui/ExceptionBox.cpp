/*
 * Builds and runs the exception dialog from an ExceptionBoxContent. The constructor creates the
 * labels, the optional details pane and one BoxPushButton per visible button, then lays them out,
 * measuring the buttons before wrapping the message. Presses by mouse, key, Esc, the close box or
 * the countdown all end in runAction, which sends an action code to the ExceptionBoxSession;
 * actionDone brings the outcome back. pendingAction_ allows one action at a time, and deferredEnd_
 * keeps one end code asked for meanwhile. Once finished_ is set, every later press and close is a
 * no-op until the dialog is done.
 */
#include "crashreport/toolkit/ui/ExceptionBox.h"

#include "crashreport/toolkit/ui/BoxIcons.h"
#include "crashreport/toolkit/ui/BoxPushButton.h"
#include "crashreport/toolkit/ui/ReportDetailsPane.h"
#include "crashreport/toolkit/ui/ReportPrinter.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <utility>

namespace {

constexpr int textTop = 12;
constexpr int textLeft = 12;
constexpr int iconShift = 40;
constexpr int buttonsLeft = 6;
constexpr int buttonsRight = 8;
constexpr int boxWidth = 664;
constexpr int detailsHeight = 474;
constexpr int buttonMargin = 40; // picture, gaps and frame around the caption
// A flash lasts flashMs. Another flash within flashSpacingMs of the last one is skipped, except
// for the show button's.
constexpr int flashMs = 10;
constexpr std::int64_t flashSpacingMs = 200;

QFont boxFont() {
    QFont font("Tahoma");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont smallFont() {
    QFont font("Small Fonts");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(9);
    return font;
}

// Style push buttons are 26 pixels high, the simple box's flat buttons 23 and the other flat
// buttons 22.
int buttonHeight(const ExceptionBoxContent& content) {
    if (content.uglyButtons) {
        return 26;
    }
    return content.simple() ? 23 : 22;
}

// Buttons from Continue on in the BoxButton order sit at the right edge; those before it sit at
// the left.
bool isRightHand(int index) {
    return index >= static_cast<int>(BoxButton::Continue);
}

} // namespace

std::int64_t ExceptionBoxSession::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ExceptionBox::ExceptionBox(const ExceptionBoxContent& content, ExceptionBoxSession& session,
                           QWidget* parent)
    : QDialog(parent), content_(content), session_(session) {
    setObjectName("exceptionBox");
    setFont(boxFont());
    setWindowTitle(QString::fromStdString(content_.title));
    // Minimize and maximize buttons are offered only with a details pane, since only then does
    // layOut leave the box resizable.
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
    if (content_.details) {
        flags |= Qt::WindowMinMaxButtonsHint;
    }
    setWindowFlags(flags);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    icon_ = new QLabel(this);
    icon_->setPixmap(BoxIcon(BoxIconBig));
    // Carriage returns are dropped so CRLF text wraps like LF text. Plain-text format keeps angle
    // brackets from being read as markup.
    message_ = new QLabel(QString::fromStdString(content_.text).remove('\r'), this);
    message_->setObjectName("message");
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setTextFormat(Qt::PlainText);
    credit_ = new QLabel(this);
    credit_->setObjectName("credit");
    credit_->setFont(smallFont());
    // Without a page, the credit is plain coloured text. With one, the page and the text are
    // HTML-escaped into a link that the desktop's handler opens.
    if (content_.creditPage.empty()) {
        credit_->setText(ExceptionBoxCreditText);
        credit_->setStyleSheet("color: #800090");
    } else {
        credit_->setTextFormat(Qt::RichText);
        credit_->setText(QStringLiteral("<a href=\"%1\" style=\"color: #800090\">%2</a>")
                             .arg(QString::fromStdString(content_.creditPage).toHtmlEscaped(),
                                  QString(ExceptionBoxCreditText).toHtmlEscaped()));
        credit_->setCursor(Qt::PointingHandCursor);
        connect(credit_, &QLabel::linkActivated, this,
                [](const QString& page) { QDesktopServices::openUrl(QUrl(page)); });
    }
    if (content_.details) {
        details_ = new ReportDetailsPane(this);
        // The row ">" does nothing, and tabs become spaces in the jump line. The box leaves the
        // topmost order before the jump so the other program's window can come over it.
        details_->onRowPicked([this](const std::string& row) {
            if (row == ">") {
                return;
            }
            std::string line = row;
            std::replace(line.begin(), line.end(), '\t', ' ');
            leaveTopmost();
            session_.ideJump(line);
        });
    }
    createButtons();
    layOut();

    const int autoIndex = content_.autoButton;
    // The countdown runs only for an index in range whose button was created, and only with a
    // positive delay. It ticks every 10 ms but measures time with session_.nowMs, not by counting
    // ticks.
    if (autoIndex >= 0 && autoIndex < BoxButtonCount && buttons_[std::size_t(autoIndex)] &&
        content_.autoDelay > 0) {
        countdown_ = new QTimer(this);
        countdown_->setInterval(10);
        connect(countdown_, &QTimer::timeout, this, &ExceptionBox::tickCountdown);
        countdownStart_ = session_.nowMs();
        countdown_->start();
    }
}

ExceptionBox::~ExceptionBox() = default;

void ExceptionBox::createButtons() {
    for (int i = 0; i < BoxButtonCount; ++i) {
        // Hidden buttons leave a null slot in buttons_, which every later loop skips.
        if (!content_.visible[std::size_t(i)]) {
            continue;
        }
        const auto which = static_cast<BoxButton>(i);
        // A continue button that the content says cannot continue is created disabled, with its
        // own picture.
        const bool cantContinue = which == BoxButton::Continue && content_.continueDisabled();
        auto* button = new BoxPushButton(QString::fromStdString(content_.captions[std::size_t(i)]),
                                         BoxIcon(cantContinue ? BoxIconCantContinue : i),
                                         content_.uglyButtons, this);
        button->setObjectName(QStringLiteral("button%1").arg(i));
        button->setEnabled(!cantContinue);
        connect(button, &QPushButton::clicked, this, [this, which] { clicked(which); });
        buttons_[std::size_t(i)] = button;
    }
}

void ExceptionBox::layOut() {
    const QFontMetrics metrics(font());
    const int withIcon = textLeft + iconShift;
    // The buttons decide the width first; the message wraps inside it.
    const int buttonsWidth = layOutButtons(0, 0);
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    // The width is at least boxWidth, at most the work area less 16, and never below half of
    // boxWidth. For example, buttons needing 700 pixels on a 1920-wide area give 700; on a
    // 600-wide area the cap is max(332, 584) = 584.
    int width = std::max(boxWidth, buttonsWidth);
    width = std::min(width, std::max(boxWidth / 2, work.width() - 16));
    // The very tall rectangle lets the measured height follow the wrapped text without cutting it
    // off.
    const QRect textArea =
        metrics.boundingRect(QRect(0, 0, width - withIcon - buttonsRight, 100000),
                             Qt::TextWordWrap | Qt::AlignLeft, message_->text());
    icon_->setGeometry(textLeft, textTop, 32, 32);
    message_->setGeometry(withIcon, textTop, width - withIcon - buttonsRight, textArea.height());
    // The pane or the buttons start 12 pixels below the text or below the 32-pixel icon, whichever
    // is taller.
    paneTop_ = textTop + std::max(textArea.height(), 32) + 12;
    const QSize size(width, placeBelowText(width, 0));
    // With details the size is only a minimum, so the user can grow the box and resizeEvent hands
    // the extra height to the pane. Without details the size is fixed.
    if (details_) {
        setMinimumSize(size);
        resize(size);
    } else {
        setFixedSize(size);
    }
}

// Places the details pane (grown by the extra height), the buttons and the credit line below
// the message; returns the height they end at.
int ExceptionBox::placeBelowText(int width, int extraHeight) {
    int top = paneTop_;
    if (details_) {
        // The pane is 12 pixels shorter than its slot, which leaves the gap above the buttons.
        details_->setGeometry(buttonsLeft, top, width - buttonsLeft - buttonsRight,
                              detailsHeight - 12 + extraHeight);
        top += detailsHeight + extraHeight;
    }
    const int buttonsEnd = layOutButtons(top, width);
    const int creditHeight = QFontMetrics(credit_->font()).height();
    // The credit sits 2 pixels below the buttons, and the returned bottom leaves 2 more pixels
    // under it.
    credit_->setGeometry(buttonsLeft, buttonsEnd + 2, credit_->sizeHint().width(), creditHeight);
    return buttonsEnd + 4 + creditHeight;
}

void ExceptionBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // minimumHeight stays zero until layOut sets it. The extra height is how far the user has
    // grown the box, and it is never below zero.
    if (details_ && minimumHeight() > 0) {
        placeBelowText(width(), std::max(0, height() - minimumHeight()));
    }
}

// Places the buttons from the top given, inside width (0: only measures). Returns the width
// the buttons need, or with a width the bottom of the last row.
int ExceptionBox::layOutButtons(int top, int width) {
    const QFontMetrics metrics(font());
    std::array<int, BoxButtonCount> widths{};
    int widest = 0;
    int leftCount = 0;
    int rightCount = 0;
    for (int i = 0; i < BoxButtonCount; ++i) {
        if (!buttons_[std::size_t(i)]) {
            continue;
        }
        // Mnemonic ampersands are removed before measuring. Each slot includes a 4-pixel gap,
        // since buttons are set 4 pixels narrower than their slot.
        int w =
            metrics.horizontalAdvance(buttons_[std::size_t(i)]->text().remove('&')) + buttonMargin;
        // In the simple box, a button narrower than 75 pixels is widened to 79.
        if (content_.simple() && w < 75) {
            w = 79;
        }
        widths[std::size_t(i)] = w;
        widest = std::max(widest, w);
        (isRightHand(i) ? rightCount : leftCount)++;
    }
    const int height = buttonHeight(content_);
    const int row = height + 4;
    // Two columns are used when there is at least one left button and at least two right buttons.
    // The right buttons then stack in a column as wide as the widest button, and the left row
    // lines up with the last right row.
    const bool twoColumns = leftCount >= 1 && rightCount >= 2;
    int leftWidth = 0;
    int rightWidth = 0;
    // Hidden buttons add 0, because their width stays zero.
    for (int i = 0; i < BoxButtonCount; ++i) {
        (isRightHand(i) ? rightWidth : leftWidth) += widths[std::size_t(i)];
    }
    if (twoColumns) {
        rightWidth = widest;
    }
    if (width == 0) {
        // When measuring, the result is both margins plus both groups, plus a 12-pixel gap when
        // both groups have width.
        return buttonsLeft + leftWidth + (leftWidth && rightWidth ? 12 : 0) + rightWidth +
               buttonsRight;
    }
    // Example: one left and three right flat buttons of height 22 give a row of 26. The right
    // buttons go at top, top + 26 and top + 52, the left button at top + 52, and the return value
    // is top + 78.
    const int leftTop = twoColumns ? top + (rightCount - 1) * row : top;
    int x = buttonsLeft;
    // Right-hand buttons end at the right margin.
    int rightX = width - buttonsRight - rightWidth;
    int rightTop = top;
    for (int i = 0; i < BoxButtonCount; ++i) {
        BoxPushButton* button = buttons_[std::size_t(i)];
        if (!button) {
            continue;
        }
        const int w = widths[std::size_t(i)];
        if (!isRightHand(i)) {
            button->setGeometry(x, leftTop, w - 4, height);
            x += w;
        } else if (twoColumns) {
            button->setGeometry(rightX, rightTop, widest - 4, height);
            rightTop += row;
        } else {
            button->setGeometry(rightX, top, w - 4, height);
            rightX += w;
        }
    }
    const int rows = twoColumns ? rightCount : 1;
    return top + rows * row;
}

void ExceptionBox::placeOnScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return;
    }
    // Centres the box on the primary screen's work area, then clamps it so its left and top edges
    // stay inside. A box larger than the area keeps its top-left at the area's corner.
    const QRect work = primary->availableGeometry();
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(work.center());
    frame.moveLeft(std::max(work.left(), std::min(frame.left(), work.right() - frame.width())));
    frame.moveTop(std::max(work.top(), std::min(frame.top(), work.bottom() - frame.height())));
    move(frame.topLeft());
}

void ExceptionBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, which come from the window system, skip placing and focusing; only the
    // program's own show does them.
    if (event->spontaneous()) {
        return;
    }
    placeOnScreen();
    const int focused = content_.focused;
    // Focus and the default role go only to a focused button that exists and is enabled.
    if (focused >= 0 && focused < BoxButtonCount && buttons_[std::size_t(focused)] &&
        buttons_[std::size_t(focused)]->isEnabled()) {
        buttons_[std::size_t(focused)]->setFocus();
        buttons_[std::size_t(focused)]->setDefault(true);
        // Enter presses it: it shows its focus from the start, not only after a Tab.
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    if (content_.beep) {
        QApplication::beep();
        // Cleared so that later shows stay silent.
        content_.beep = false;
    }
    raise();
    activateWindow();
}

void ExceptionBox::setReport(const std::string& text, const std::vector<ReportSection>& sections) {
    reportText_ = text;
    if (details_) {
        details_->setSections(sections);
    }
}

bool ExceptionBox::countdownRunning() const {
    return countdown_ && countdown_->isActive();
}

void ExceptionBox::tickCountdown() {
    if (!countdownRunning()) {
        return;
    }
    BoxPushButton* button = buttons_[std::size_t(content_.autoButton)];
    const std::int64_t delay = content_.autoDelay;
    const std::int64_t elapsed = session_.nowMs() - countdownStart_;
    const std::int64_t w = button->width();
    // Elapsed is in milliseconds and the full run lasts autoDelay × 1000 of them, so the fill
    // grows to the width, rounded to the nearest pixel. Example: delay 5, width 100 and elapsed
    // 2500 give (250000 + 2500) / 5000 = 50. Style buttons fill from 5 to width − 6 instead: at
    // 5000 ms, (5000 × 89 + 2500) / 5000 + 5 = 94.
    const std::int64_t position = content_.uglyButtons
                                      ? (elapsed * (w - 11) + delay * 500) / (delay * 1000) + 5
                                      : (elapsed * w + delay * 500) / (delay * 1000);
    button->setFill(int(std::min<std::int64_t>(position, w)));
    if (position >= (content_.uglyButtons ? w - 6 : w)) {
        countdown_->stop();
        const auto which = static_cast<BoxButton>(content_.autoButton);
        // The press is queued so the action, which may finish and delete the dialog, runs only
        // after this tick has returned.
        QMetaObject::invokeMethod(
            this, [this, which] { clicked(which); }, Qt::QueuedConnection);
    }
}

void ExceptionBox::stopCountdown() {
    if (countdown_) {
        countdown_->stop();
    }
}

void ExceptionBox::clicked(BoxButton which) {
    // Any press, even one ignored below, stops the countdown.
    stopCountdown();
    if (finished_) {
        return;
    }
    flash(which);
    int code = BoxActionCode(which);
    // A continue press when the content does not allow continuing sends the close button's code
    // instead.
    if (which == BoxButton::Continue && !content_.canContinue) {
        code = BoxActionCode(BoxButton::Close);
    }
    // While an action runs, a press can only be kept as a deferred end.
    if (pendingAction_ >= 0) {
        deferEnd(code);
        return;
    }
    runAction(code);
}

// A press by key or by the countdown shows as well as one by the mouse: the button is drawn
// pressed for a moment. Ordinary push buttons and the simple box's show their own.
void ExceptionBox::flash(BoxButton which) {
    if (content_.simple() || content_.uglyButtons) {
        return;
    }
    const std::int64_t now = session_.nowMs();
    // A show press always flashes; any other press within flashSpacingMs of the last flash does
    // not.
    if (which != BoxButton::Show && lastFlashMs_ && now - *lastFlashMs_ <= flashSpacingMs) {
        return;
    }
    lastFlashMs_ = now;
    BoxPushButton* button = buttons_[std::size_t(which)];
    button->setDown(true);
    // repaint draws the pressed state at once instead of waiting for the event loop.
    button->repaint();
    // The timer is tied to the button, so it is dropped if the button is destroyed first.
    QTimer::singleShot(flashMs, button, [button] { button->setDown(false); });
}

// An end asked for while another action (a send) runs takes effect when that is done; other
// buttons wait for nothing.
void ExceptionBox::deferEnd(int code) {
    // Only codes 8, 9 and 10 count as ends. An end is kept only when the running action is not
    // itself an end. A later end replaces an earlier kept one, and any other code is dropped.
    const auto isEnd = [](int action) { return action == 8 || action == 9 || action == 10; };
    if (isEnd(code) && !isEnd(pendingAction_)) {
        deferredEnd_ = code;
    }
}

void ExceptionBox::runAction(int code) {
    // The busy cursor stays until actionDone arrives for this code.
    pendingAction_ = code;
    setCursor(Qt::BusyCursor);
    session_.requestAction(code);
}

void ExceptionBox::actionDone(int code, bool proceed) {
    // An outcome for any code other than the running one is ignored, so stale answers change
    // nothing.
    if (code != pendingAction_) {
        return;
    }
    pendingAction_ = -1;
    unsetCursor();
    // Codes 6 and 8 finish the box at once, while 9 and 10 finish it only with proceed. For code 2
    // with proceed, the report text is printed under the print button's caption.
    switch (code) {
    case 6:
        detailsRequested_ = true;
        finish();
        break;
    case 8:
        finish();
        break;
    case 9:
    case 10:
        if (proceed) {
            finish();
        }
        break;
    case 2:
        if (proceed) {
            PrintBugReport(reportText_,
                           QString::fromStdString(content_.captions[std::size_t(BoxButton::Print)]),
                           this);
        }
        break;
    default:
        break;
    }
    // A deferred end runs once the running action is over, unless that action finished the box.
    // exchange clears it first, so it runs only once.
    if (!finished_ && deferredEnd_ >= 0) {
        runAction(std::exchange(deferredEnd_, -1));
    }
}

void ExceptionBox::requestDetails() {
    stopCountdown();
    // A request made while an action runs, or after the end, is dropped.
    if (pendingAction_ < 0 && !finished_) {
        runAction(BoxActionCode(BoxButton::Show));
    }
}

void ExceptionBox::leaveTopmost() {
    // Told to the shown window itself: a window made anew would be placed anew.
    const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowStaysOnTopHint;
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) {
        window->setFlags(flags);
    }
}

void ExceptionBox::closeWithoutAction() {
    finish();
}

void ExceptionBox::finish() {
    // Guarded so that it runs once. done also deletes the box when WA_DeleteOnClose is set, as
    // HelperExceptionBox sets it.
    if (finished_) {
        return;
    }
    finished_ = true;
    stopCountdown();
    done(QDialog::Accepted);
}

int ExceptionBox::closeAction() const {
    // Focus on button index 4, 5 or 6 picks 8, 9 or 10 directly. Otherwise the result is 8 when
    // continue is shown and allowed, 9 when restart is shown without close, and 10 in every other
    // case.
    switch (content_.focused) {
    case 4:
        return 8;
    case 5:
        return 9;
    case 6:
        return 10;
    default:
        break;
    }
    if (content_.shows(BoxButton::Continue) && content_.canContinue) {
        return 8;
    }
    if (content_.shows(BoxButton::Restart) && !content_.shows(BoxButton::Close)) {
        return 9;
    }
    return 10;
}

void ExceptionBox::reject() {
    // Esc and the close box run the close action like a press, or keep it as a deferred end while
    // another action runs. Only after finish does the dialog reject itself.
    if (finished_) {
        QDialog::reject();
        return;
    }
    stopCountdown();
    if (pendingAction_ < 0) {
        runAction(closeAction());
    } else {
        deferEnd(closeAction());
    }
}

void ExceptionBox::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    // The window stays open until an action finishes it.
    event->ignore();
    reject();
}

void ExceptionBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        // F1 runs help only when nothing is pending, and it is never deferred.
        if (pendingAction_ < 0) {
            runAction(BoxActionHelp);
        }
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copyToClipboard();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExceptionBox::copyToClipboard() {
    // With a details pane the whole report is copied; otherwise the content's message is copied.
    const std::string& text = details_ ? reportText_ : content_.message;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}
