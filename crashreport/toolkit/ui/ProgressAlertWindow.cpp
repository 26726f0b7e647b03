/*
 * Shows a wait window with an optional icon, a word-wrapped text label and a progress bar running
 * from 0 to 1000. The public calls check onOwnThread and either run at once or are posted to the
 * widget's thread. show blocks until that thread has run showHere, so its result can be returned.
 * showHere disables the owner, builds the icon, sizes the window once for every text with layOut
 * and positions it with place. closeHere undoes this. The flags shown_ and closing_ refuse a
 * second show and make closeEvent turn down any close that closeHere did not start.
 */
#include "crashreport/toolkit/ui/ProgressAlertWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QWindow>

namespace {

constexpr int IconSide = 32;
// A 40-byte header, then 32 × 32 pixels of 4 bytes each: 40 + 4096 = 4136 bytes.
constexpr std::size_t IconBytes = 40 + IconSide * IconSide * 4;
// The wrap width in pixels that layOut measures every text against.
constexpr int TextWidth = 420;

QFont alertFont() {
    QFont font("Tahoma");
    font.setPixelSize(11);
    return font;
}

} // namespace

QImage ProgressIconImage(const std::string& icon, QColor face) {
    // Data of any other size, empty data included, gives a null image, which showHere treats as
    // having no icon.
    if (icon.size() != IconBytes) {
        return {};
    }
    QImage image(IconSide, IconSide, QImage::Format_RGB32);
    // Skips the header. By the indexes used below, each pixel is read as blue, green, red, then
    // alpha.
    const auto* px = reinterpret_cast<const unsigned char*>(icon.data()) + 40;
    for (int row = 0; row < IconSide; ++row) {
        // The pixels follow a bottom-up info header.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(IconSide - 1 - row));
        for (int x = 0; x < IconSide; ++x, px += 4) {
            // a runs from 1 to 256, so the division by 256 is a shift-sized blend. Alpha 255 gives
            // the pixel in full. Alpha 0 still gives the pixel a weight of 1/256.
            const int a = px[3] + 1;
            auto mix = [a](int faceChannel, int pixel) {
                // For example, face 200, pixel 100 and alpha 127 give a = 128, then (200·128 +
                // 100·128) / 256 = 150.
                return (faceChannel * (256 - a) + pixel * a) / 256;
            };
            line[x] =
                qRgb(mix(face.red(), px[2]), mix(face.green(), px[1]), mix(face.blue(), px[0]));
        }
    }
    return image;
}

// The alert is a top-level tool window kept above other windows. CustomizeWindowHint with only
// WindowTitleHint asks for a title bar without a close button. The owner is only disabled and
// re-enabled, never made the parent.
ProgressAlertWindow::ProgressAlertWindow(QWidget* owner)
    : QWidget(nullptr,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      owner_(owner), icon_(new QLabel(this)), text_(new QLabel(this)),
      bar_(new QProgressBar(this)) {
    setObjectName("prgrAlertWnd");
    text_->setFont(alertFont());
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // This range matches the clamp in setOverall, so overall is counted in thousandths.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    // The icon stays hidden until showHere receives icon data of the right size.
    icon_->hide();
}

bool ProgressAlertWindow::onOwnThread() const {
    // Compares the calling thread with the thread the widget belongs to. Every public entry point
    // branches on this.
    return QThread::currentThread() == thread();
}

bool ProgressAlertWindow::show(const std::string& title, const std::vector<std::string>& texts,
                               bool centred, const std::string& icon) {
    if (onOwnThread()) {
        return showHere(title, texts, centred, icon);
    }
    bool shown = false;
    // BlockingQueuedConnection waits until the window's thread has run the lambda. Capturing the
    // locals by reference therefore stays valid, and shown holds showHere's real result.
    QMetaObject::invokeMethod(
        this, [&] { shown = showHere(title, texts, centred, icon); }, Qt::BlockingQueuedConnection);
    return shown;
}

bool ProgressAlertWindow::showHere(const std::string& title, const std::vector<std::string>& texts,
                                   bool centred, const std::string& icon) {
    // A show while the alert is up does nothing and returns false. Only closeHere clears shown_.
    if (shown_) {
        return false;
    }
    if (owner_) {
        // The owner stays disabled for as long as the alert is up. closeHere enables it again.
        owner_->setEnabled(false);
    }
    // The title is set before layOut, because layOut reads windowTitle() to make the window wide
    // enough for the caption.
    setWindowTitle(QString::fromStdString(title));
    // The icon is blended over the palette's button colour, so its transparent parts take the
    // window's face.
    const QImage image = ProgressIconImage(icon, palette().color(QPalette::Button));
    icon_->setPixmap(QPixmap::fromImage(image));
    icon_->setVisible(!image.isNull());
    layOut(texts, !image.isNull());
    if (foreignOwner_) {
        // winId() forces a native window, so that windowHandle() is no longer null when the alert
        // is made transient for the other process's window.
        winId();
        if (QWindow* handle = windowHandle()) {
            handle->setTransientParent(QWindow::fromWinId(foreignOwner_));
        }
    }
    // Only the first text is shown now. Later texts arrive through setText, and layOut has already
    // made room for them.
    text_->setText(texts.empty() ? QString() : QString::fromStdString(texts.front()));
    place(centred);
    shown_ = true;
    // Resetting closing_ makes closeEvent refuse close requests again until closeHere runs.
    closing_ = false;
    return true;
}

int TitleRoomWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    // The window manager's icon, buttons and margins beside the caption's text.
    constexpr int titleBarExtras = 130;
    // Measures the caption in the bold application font, then adds 130 pixels for the title bar's
    // other parts.
    return QFontMetrics(font).horizontalAdvance(title) + titleBarExtras;
}

// Sized for the current and every later area's text, so the window never has to grow.
void ProgressAlertWindow::layOut(const std::vector<std::string>& texts, bool withIcon) {
    // Uses the same font the label uses, so the measured sizes fit the label.
    const QFontMetrics metrics(alertFont());
    QRect box;
    for (const std::string& t : texts) {
        const QRect r = metrics.boundingRect(
            QRect(0, 0, TextWidth, 0), Qt::TextWordWrap | Qt::AlignLeft, QString::fromStdString(t));
        // Uniting rectangles placed at the origin keeps the largest width and the largest height
        // over all texts. For example, 300×28 and 180×42 give 300×42.
        box = box.united(QRect(0, 0, r.width(), r.height()));
    }
    // 40 pixels make room for the 32-pixel icon and the gap beside it.
    int width = box.width() + (withIcon ? 40 : 0);
    int height = box.height();
    // The content area is at least 220 pixels wide. It is also wide enough that the window, which
    // is 22 pixels wider, fits the caption.
    width = std::max({width, 220, TitleRoomWidth(windowTitle()) - 22});
    int textY = 12;
    // With an icon, the text area is at least 26 pixels high and the text is centred in it. For
    // example, a height of 13 gives textY = 12 + 6 = 18.
    if (withIcon && height < 26) {
        textY = 12 + (26 - height) / 2;
        height = 26;
    }
    // Text starts 11 pixels in, or at 51 beside the icon, which spans 9 to 41.
    const int textX = withIcon ? 51 : 11;
    icon_->setGeometry(9, 9, IconSide, IconSide);
    // The label is narrowed by its extra indent, so its right edge stays at 11 + width either way.
    text_->setGeometry(textX, textY, width - (textX - 11), box.height());
    // The bar's height follows the style's scroll bar thickness.
    const int barHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bar_->setGeometry(11, height + 24, width, barHeight);
    // The window adds margins of 11 pixels on each side, 24 above the bar and 12 below it.
    setFixedSize(width + 22, height + 24 + barHeight + 12);
}

void ProgressAlertWindow::place(bool centred) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (centred) {
        const QRect s = screen ? screen->geometry() : QRect();
        // This centres the window on the primary screen. If there is no screen, the rectangle is
        // empty, and the position works out to minus half the window's size.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
        // A centred alert is shown activated and brought to the front.
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        QWidget::show();
        raise();
        activateWindow();
    } else {
        // Otherwise the alert goes to the bottom right of the screen's available area, leaving out
        // the desktop's panels.
        const QRect work = screen ? screen->availableGeometry() : QRect();
        const QSize outer = frameGeometry().size();
        // QRect::right() is x + width − 1. With a work area from 0 to 1920 and a frame 300 wide, x
        // = 1919 − 300 − 1 = 1618, which leaves a 2-pixel gap at the edge.
        move(work.right() - outer.width() - 2 + 1, work.bottom() - outer.height() - 2 + 1);
        // The corner alert appears without taking focus from the window the user is in.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        QWidget::show();
    }
}

void ProgressAlertWindow::setTitle(const std::string& title) {
    // The text is converted to a QString and captured by value, so a queued call does not depend
    // on the caller's string. The window is not laid out again.
    QMetaObject::invokeMethod(
        this, [this, t = QString::fromStdString(title)] { setWindowTitle(t); },
        onOwnThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void ProgressAlertWindow::setText(const std::string& text) {
    QMetaObject::invokeMethod(
        this, [this, t = QString::fromStdString(text)] { text_->setText(t); },
        onOwnThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void ProgressAlertWindow::setOverall(int overall) {
    QMetaObject::invokeMethod(
        this, [this, overall] { bar_->setValue(std::clamp(overall, 0, 1000)); },
        onOwnThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void ProgressAlertWindow::processMessages() {
    // The alert takes no input, so pumping here cannot start anything the caller's step
    // did not expect.
    if (onOwnThread()) {
        // Pending events run, but user input is held back. Calls from other threads return without
        // pumping.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void ProgressAlertWindow::close() {
    if (onOwnThread()) {
        closeHere();
    } else {
        // This call is queued but not waited for, so close returns before the window is hidden.
        QMetaObject::invokeMethod(
            this, [this] { closeHere(); }, Qt::QueuedConnection);
    }
}

void ProgressAlertWindow::closeHere() {
    // Closing an alert that is not shown does nothing, so a second close is harmless.
    if (!shown_) {
        return;
    }
    // closing_ must be set before QWidget::close, or closeEvent would ignore the close.
    closing_ = true;
    QWidget::close();
    shown_ = false;
    if (owner_) {
        owner_->setEnabled(true);
        // The owner gets input back and is made active again.
        owner_->activateWindow();
    }
}

void ProgressAlertWindow::closeEvent(QCloseEvent* event) {
    // Only a close that closeHere started is accepted. The window manager's close requests are
    // ignored.
    if (closing_) {
        event->accept();
    } else {
        event->ignore();
    }
}

QString ProgressAlertWindow::text() const {
    return text_->text();
}

int ProgressAlertWindow::overallShown() const {
    return bar_->value();
}
