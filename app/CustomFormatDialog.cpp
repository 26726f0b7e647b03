/*
 * A frameless, always-on-top tool window for a custom sheet format: cells across and down, and the
 * cell width and height. Showing it fills the four spin boxes from the document's current geometry
 * and clears the accepted flag. Create or Enter passes the values to customGeometry, writes its
 * cell size, last cell and image size into the document, sets the flag and hides the window.
 * Cancel, Escape or closing leave the flag false. Every hide emits hidden(), so a caller reads
 * shellState().customFormatAccepted after that signal to learn the outcome.
 */
#include "app/CustomFormatDialog.h"

#include "app/ObjectNames.h"
#include "app/ShellState.h"
#include "app/ToolWindowLayout.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int clientWidth = 264;
constexpr int clientHeight = 144;
constexpr int captionHeight = 18;
constexpr int borderWidth = 1;

// The range is set before the value. Otherwise QSpinBox's default range of 0 to 99 would clamp the
// initial value first.
QSpinBox* spinEdit(const char* name, int low, int high, int initial, QWidget* parent) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(low, high);
    edit->setValue(initial);
    return edit;
}

// A caption band of its own, which moves the dialog: a window manager's caption would bring
// buttons the dialog has none of (some window managers draw them whatever the window asks).
QLabel* captionBand(const QString& caption, QWidget* dialog) {
    auto* band = new QLabel(caption, dialog);
    band->setObjectName(QString::fromLatin1(names::customFormatCaption));
    band->setFixedHeight(captionHeight);
    band->setContentsMargins(6, 0, 6, 0);
    band->setAutoFillBackground(true);
    // The Highlight colours make the band look like an active window caption.
    band->setBackgroundRole(QPalette::Highlight);
    band->setForegroundRole(QPalette::HighlightedText);
    QFont bold = band->font();
    bold.setBold(true);
    band->setFont(bold);
    return band;
}

} // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QString::fromLatin1(names::customFormatDialog));
    setWindowTitle(QStringLiteral("Define Custome Format"));
    // The window is the client area plus the caption band and a one-pixel border on each side: 266
    // × 164.
    setFixedSize(clientWidth + 2 * borderWidth, clientHeight + captionHeight + 2 * borderWidth);
    auto* outer = new QVBoxLayout(this);
    // These margins keep clear the one-pixel frame that paintEvent draws.
    outer->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    outer->setSpacing(0);
    caption_ = captionBand(windowTitle(), this);
    // The filter lets eventFilter start a window move when the band is pressed.
    caption_->installEventFilter(this);
    outer->addWidget(caption_);
    auto* client = new QWidget(this);
    // A stretch of 1 gives the client all the height below the caption.
    outer->addWidget(client, 1);
    buildClient(client);
}

void TForm3::buildClient(QWidget* client) {
    // The starting values 3 and 10 are replaced by the document's values in showEvent each time
    // the window is shown.
    counts_[0] = spinEdit(names::frameCountEdits[0], minCustomCells, maxCustomCells, 3, client);
    counts_[1] = spinEdit(names::frameCountEdits[1], minCustomCells, maxCustomCells, 3, client);
    sizes_[0] =
        spinEdit(names::frameSizeEdits[0], minCustomCellSide, maxCustomCellSide, 10, client);
    sizes_[1] =
        spinEdit(names::frameSizeEdits[1], minCustomCellSide, maxCustomCellSide, 10, client);
    auto* grid = new QGridLayout(client);
    const char* labels[] = {"Frame Count X", "Frame Count Y", "Frame Width", "Frame Height"};
    QSpinBox* edits[] = {counts_[0], counts_[1], sizes_[0], sizes_[1]};
    for (int i = 0; i < 4; ++i) {
        // The labels go to rows 0 and 2 and the edits to rows 1 and 3, with i / 2 as the column.
        // For i = 2 ("Frame Width"), the label sits in row 0 and the edit in row 1 of column 1.
        // The counts fill column 0, the sizes column 1, and the buttons take row 4.
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), client), i % 2 * 2, i / 2);
        grid->addWidget(edits[i], i % 2 * 2 + 1, i / 2);
    }
    auto* createButton = new QPushButton(QStringLiteral("Create"), client);
    createButton->setObjectName(QString::fromLatin1(names::createFormatButton));
    createButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), client);
    cancelButton->setObjectName(QString::fromLatin1(names::cancelFormatButton));
    grid->addWidget(createButton, 4, 0);
    grid->addWidget(cancelButton, 4, 1);
    connect(createButton, &QPushButton::clicked, this, &TForm3::create);
    connect(cancelButton, &QPushButton::clicked, this, &TForm3::cancel);
}

void TForm3::create() {
    Vars& v = vars();
    // showEvent reads these values back as lastCell + 1 and cellSize. So counts of 3 × 4 come back
    // as 3 and 4 the next time the window is shown.
    const ModeGeometry g = customGeometry(counts_[0]->value(), counts_[1]->value(),
                                          {sizes_[0]->value(), sizes_[1]->value()});
    v.doc.cellSize = g.cellSize;
    v.doc.lastCell = g.lastCell;
    v.doc.imageSize = g.imageSize;
    // The flag is set before hide(), because hide emits hidden() and whoever listens reads the
    // flag then.
    shellState().customFormatAccepted = true;
    hide();
}

void TForm3::cancel() {
    // Cleared before hide(), for the same reason as in create.
    shellState().customFormatAccepted = false;
    hide();
}

void TForm3::showEvent(QShowEvent* event) {
    // An earlier Create must not count for this showing.
    shellState().customFormatAccepted = false;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is centred in the size of the primary screen's available area. Each coordinate is
    // clamped to 0, so a window larger than that area never starts at a negative position.
    const QPoint place = centredIn(QRect(QPoint(0, 0), work.size()), size());
    move(std::max(place.x(), 0), std::max(place.y(), 0));
    const Vars& v = vars();
    // A last cell of (2, 3) shows counts of 3 and 4.
    counts_[0]->setValue(v.doc.lastCell.x + 1);
    counts_[1]->setValue(v.doc.lastCell.y + 1);
    sizes_[0]->setValue(v.doc.cellSize.x);
    sizes_[1]->setValue(v.doc.cellSize.y);
    QWidget::showEvent(event);
    // The main window is disabled meanwhile: the keys come here, Enter creating.
    raise();
    activateWindow();
    // With all the text selected, typing replaces the count.
    counts_[0]->setFocus();
    counts_[0]->selectAll();
}

void TForm3::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // This is emitted after the base handling on every hide, whether it came from Create, Cancel,
    // Escape, Enter or closing.
    emit hidden();
}

void TForm3::closeEvent(QCloseEvent* event) {
    // Closing counts as cancelling. Closing also hides the window, so hidden() still fires.
    shellState().customFormatAccepted = false;
    QWidget::closeEvent(event);
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // Escape cancels and Return or Enter creates, for any key press that reaches the window.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        create();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == caption_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel frame in the Dark colour, drawn in the border left by the layout's margins.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
