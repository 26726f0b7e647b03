// The controls inside the tool windows, as the main window lays them out before start-up.
#include "app/BitmapView.h"
#include "app/ColorConvert.h"
#include "app/HelpBrowser.h"
#include "app/MainWindow.h"
#include "app/OptionCheckBoxes.h"
#include "app/ToolWindowTable.h"
#include "engine/ColorPalette.h"
#include "engine/Vars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QToolButton* toolButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = named(new QToolButton(parent), name);
    button->setText(QString::fromLatin1(caption));
    button->setToolTip(QString::fromLatin1(caption));
    button->setAutoRaise(true);
    return button;
}

QHBoxLayout* buttonRow(QWidget* parent,
                       std::initializer_list<std::pair<const char*, const char*>> buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    for (const auto& [name, caption] : buttons) {
        row->addWidget(toolButton(name, caption, parent));
    }
    row->addStretch(1);
    return row;
}

QIcon toolbarPicture(const char* name) {
    return QIcon(QStringLiteral(":/app/toolbar/%1.png").arg(QLatin1String(name)));
}

// Buttons of the narrow windows show pictures, so that they fit the windows' default widths;
// their captions stay as their tips.
void showAsPictures(QWidget* content,
                    std::initializer_list<std::pair<const char*, QIcon>> pictures) {
    for (const auto& [name, icon] : pictures) {
        auto* button = content->findChild<QToolButton*>(QString::fromLatin1(name));
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

QSlider* trackBar(const char* name, int low, int high, QWidget* parent) {
    auto* bar = named(new QSlider(Qt::Horizontal, parent), name);
    bar->setRange(low, high);
    return bar;
}

// A colour chooser of the Tool Settings window; each item holds its colour.
constexpr std::pair<const char*, TColor> listBoxColors[] = {
    {"Green", 0x008000}, {"Fuchsia", 0xFF00FF}, {"Black", 0x000000}, {"White", 0xFFFFFF},
    {"Gray", 0x808080},  {"Red", 0x0000FF},     {"Blue", 0xFF0000},  {"Yellow", 0x00FFFF}};

// What a check box on a Tool Settings page leaves of the window's width for its caption: the
// window's and the pages' frames and margins, and the box itself.
constexpr int optionsPageFrame = 44;

// `text` broken at blanks into lines no wider than `width` where it can be.
QString wrappedCaption(const QString& text, const QFontMetrics& metrics, int width) {
    QString wrapped;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            wrapped += line + QLatin1Char('\n');
            line = word;
        } else {
            line = longer;
        }
    }
    return wrapped + line;
}

QComboBox* colorListBox(const char* name, QWidget* parent) {
    auto* box = named(new QComboBox(parent), name);
    for (const auto& [caption, colour] : listBoxColors) {
        QPixmap swatch(12, 12);
        swatch.fill(qColorOf(colour));
        box->addItem(QIcon(swatch), QString::fromLatin1(caption), QVariant::fromValue(colour));
    }
    return box;
}

// The Play (a triangle) and Stop (a square) pictures.
QIcon playIcon(bool stop) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    if (stop) {
        painter.drawRect(4, 4, 8, 8);
    } else {
        const QPointF triangle[] = {{5, 3}, {13, 8}, {5, 13}};
        painter.drawPolygon(triangle, 3);
    }
    return QIcon(picture);
}

// "Link Times": two chain links, joined while the button is down, apart while it is up.
QIcon linkTimesIcon() {
    QIcon icon;
    for (const bool linked : {true, false}) {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
        const qreal gap = linked ? 0 : 2;
        painter.drawRoundedRect(QRectF(1.5 - gap, 5.5, 8, 5), 2.5, 2.5);
        painter.drawRoundedRect(QRectF(6.5 + gap, 5.5, 8, 5), 2.5, 2.5);
        icon.addPixmap(picture, QIcon::Normal, linked ? QIcon::On : QIcon::Off);
    }
    return icon;
}

QVBoxLayout* columnOf(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return column;
}

// Discards every key press, as the Notice Board's list does.
class KeyEater : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    }
};

} // namespace

QWidget* TForm1::buildToolWindowContent(int number) {
    switch (number) {
    case 1:
        return layerListContent();
    case 2:
        return animationContent();
    case 3:
        return sheetContent();
    case 8: {
        auto* content = new QWidget;
        noticeList_ = named(new QListWidget(content), "ListBox1");
        noticeList_->installEventFilter(new KeyEater(noticeList_));
        // A line longer than the window, such as a file's path, goes on below.
        noticeList_->setWordWrap(true);
        noticeList_->setResizeMode(QListView::Adjust);
        noticeList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        columnOf(content)->addWidget(noticeList_);
        return content;
    }
    case 9:
        return filterContent();
    case 10:
        return toolSettingsContent();
    case 11:
        return mixerContent();
    case 12:
        return tipsContent();
    case 14:
        return newVersionContent();
    case 15:
        return aboutContent();
    case 16: {
        auto* content = new QWidget;
        columnOf(content)->addWidget(new HelpBrowser(content));
        return content;
    }
    case 17:
        return animateContent();
    default:
        return pictureContent(number);
    }
}

namespace {

// Would show its whole picture, of whatever size it is now: Qt's scroll area keeps the first
// size it saw, within a limit.
class PictureScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override { return widget()->sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::Resize) {
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

// A window given less room than its picture scrolls it; its buttons stay below it.
QScrollArea* scrolledPicture(QWidget* picture, QWidget* content) {
    auto* area = new PictureScrollArea(content);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(picture);
    return area;
}

} // namespace

// Windows that show one engine picture.
QWidget* TForm1::pictureContent(int number) {
    struct Picture {
        int window;
        const char* name;
        BitmapView::Source source;
    };
    const Picture pictures[] = {
        {4, "Image2", [] { return &vars().caches.colorPanels.colorWindow; }},
        {5, "Image4", [] { return &vars().caches.colorPanels.usedColors; }},
        {6, "Image3", [] { return &vars().caches.colorPanels.shading; }},
        {7, "Image7", [] { return &vars().caches.iconView; }},
        {13, "Image11", [] { return &vars().caches.colorPanels.colorSelect; }},
        {18, "Image19", [] { return &vars().caches.tilePreviewView; }},
        {20, "Image22", [this] { return &paletteImage_; }},
    };
    auto* content = new QWidget;
    auto* column = columnOf(content);
    for (const Picture& picture : pictures) {
        if (picture.window == number) {
            auto* view = new BitmapView(QString::fromLatin1(picture.name), picture.source, content);
            pictureViews_.push_back(view);
            if (number == 18) {
                column->addWidget(scrolledPicture(view, content));
            } else {
                column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
            }
        }
    }
    if (number == 7) {
        column->addLayout(buttonRow(content, {{"ToolButton13", "Import Icon"},
                                              {"ToolButton14", "Export Icon"},
                                              {"ToolButton16", "Clear"}}));
        showAsPictures(content, {{"ToolButton13", toolbarPicture("open")},
                                 {"ToolButton14", toolbarPicture("save")},
                                 {"ToolButton16", toolbarPicture("new")}});
    }
    if (number == 18) {
        column->addLayout(buttonRow(content, {{"ToolButton36", "Export"}}));
    }
    if (number == 20) {
        column->addLayout(buttonRow(
            content, {{"ToolButton42", "Import Palette"}, {"ToolButton43", "Export Palette"}}));
    }
    column->addStretch(1);
    return content;
}

QWidget* TForm1::layerListContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addLayout(buttonRow(content, {{"ToolButton1", "Add Layer"},
                                          {"ToolButton2", "Rename Layer"},
                                          {"ToolButton3", "Move Up"},
                                          {"ToolButton5", "Move Down"},
                                          {"ToolButton7", "Show Layer"},
                                          {"ToolButton8", "Hide Layer"},
                                          {"ToolButton24", "Merge Visible Layers"},
                                          {"ToolButton10", "Delete Layer"}}));
    static constexpr std::pair<const char*, const char*> icons[] = {
        {"ToolButton1", "addpix"}, {"ToolButton2", "rename"},    {"ToolButton3", "up"},
        {"ToolButton5", "down"},   {"ToolButton7", "show"},      {"ToolButton8", "hide"},
        {"ToolButton24", "merge"}, {"ToolButton10", "removepix"}};
    for (const auto& [name, icon] : icons) {
        auto* button = content->findChild<QToolButton*>(QString::fromLatin1(name));
        button->setIcon(QIcon(QStringLiteral(":/app/toolbar/%1.png").arg(QLatin1String(icon))));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    auto* scroll = named(new QScrollArea(content), "ScrollBox2");
    layerList_ = named(new QLabel, "Image6");
    layerList_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(layerList_);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    auto* panel = named(new QFrame(content), "SpTBXPanel1");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(named(new QLineEdit(panel), "SpTBXEdit4"));
    row->addWidget(named(new QPushButton(QStringLiteral("OK"), panel), "SpTBXButton4"));
    panel->hide();
    column->addWidget(panel);
    return content;
}

QWidget* TForm1::animationContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    animationImage_ = named(new QLabel(content), "Image8");
    column->addWidget(animationImage_, 0, Qt::AlignLeft | Qt::AlignTop);
    // Picture buttons in two rows, so that every button fits the window's default width.
    column->addLayout(buttonRow(content, {{"ToolButton19", "Play"},
                                          {"ToolButton20", "Stop"},
                                          {"ToolButton23", "Previous"},
                                          {"ToolButton22", "Next"}}));
    column->addLayout(buttonRow(content, {{"ToolButton25", "Double Size"},
                                          {"ToolButton41", "Animate Row"},
                                          {"ToolButton35", "Export GIF"}}));
    showAsPictures(content, {{"ToolButton19", playIcon(false)},
                             {"ToolButton20", playIcon(true)},
                             {"ToolButton23", toolbarPicture("up")},
                             {"ToolButton22", toolbarPicture("down")},
                             {"ToolButton41", toolbarPicture("move")},
                             {"ToolButton35", toolbarPicture("save")}});
    content->findChild<QToolButton*>(QStringLiteral("ToolButton25"))->setText(QStringLiteral("x2"));
    for (const char* name : {"ToolButton19", "ToolButton20", "ToolButton25", "ToolButton41"}) {
        content->findChild<QToolButton*>(QString::fromLatin1(name))->setCheckable(true);
    }
    content->findChild<QToolButton*>(QStringLiteral("ToolButton20"))->setChecked(true);
    column->addStretch(1);
    return content;
}

QWidget* TForm1::sheetContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* view = new BitmapView(
        QStringLiteral("Image5"), [] { return &vars().caches.sheetView; }, content);
    pictureViews_.push_back(view);
    column->addWidget(scrolledPicture(view, content));
    column->addLayout(buttonRow(content, {{"ToolButton11", "Import Sheet"},
                                          {"ToolButton12", "Export Sheet"},
                                          {"ToolButton17", "Clear"}}));
    column->addLayout(
        buttonRow(content, {{"ToolButton39", "Tile Preview"}, {"ToolButton40", "Fill With Tile"}}));
    showAsPictures(content, {{"ToolButton11", toolbarPicture("open")},
                             {"ToolButton12", toolbarPicture("save")},
                             {"ToolButton17", toolbarPicture("new")},
                             {"ToolButton39", toolbarPicture("show")},
                             {"ToolButton40", toolbarPicture("fill")}});
    column->addStretch(1);
    return content;
}

namespace {

// A tool window's pages, each a column of controls.
QVBoxLayout* addPage(QTabWidget* pages, const char* title) {
    auto* page = new QWidget(pages);
    pages->addTab(page, QString::fromLatin1(title));
    return columnOf(page);
}

} // namespace

QWidget* TForm1::filterContent() {
    auto* pages = named(new QTabWidget, "SpTBXTabControl1");
    QVBoxLayout* changer = addPage(pages, "Color Changer");
    QWidget* page = changer->parentWidget();
    const struct {
        const char* caption;
        int low;
    } shifts[] = {{"Hue (Shift Value)", 0}, {"Lightness", -240}, {"Saturation", -240}};
    for (int i = 0; i < 3; ++i) {
        changer->addWidget(new QLabel(QString::fromLatin1(shifts[i].caption), page));
        auto* row = new QHBoxLayout;
        row->addWidget(trackBar(QStringLiteral("SpTBXTrackBar%1").arg(i + 1).toLatin1().constData(),
                                shifts[i].low, 240, page),
                       1);
        auto* edit = new QLineEdit(QStringLiteral("0"), page);
        edit->setObjectName(QStringLiteral("SpTBXEdit%1").arg(i + 1));
        edit->setFixedWidth(40);
        row->addWidget(edit);
        changer->addLayout(row);
    }
    changer->addWidget(
        named(new QCheckBox(QStringLiteral("Only change current color"), page), "SpTBXCheckBox4"));
    changer->addWidget(named(new QPushButton(QStringLiteral("Apply"), page), "SpTBXButton1"));
    changer->addStretch(1);

    QVBoxLayout* other = addPage(pages, "Other");
    page = other->parentWidget();
    other->addWidget(new QLabel(QStringLiteral("Edge Correction"), page));
    other->addWidget(new QLabel(QStringLiteral("Strength"), page));
    trackBar("SpTBXTrackBar4", 0, 20, page)->setValue(10);
    other->addWidget(page->findChild<QSlider*>(QStringLiteral("SpTBXTrackBar4")));
    other->addWidget(named(new QPushButton(QStringLiteral("Apply"), page), "SpTBXButton2"));
    other->addWidget(new QLabel(QStringLiteral("Filter"), page));
    for (const auto& [name, caption] : {std::pair{"SpTBXButton5", "Reduce Palette By One"},
                                        {"SpTBXButton8", "Pixelate Icon"},
                                        {"SpTBXButton11", "FG Color -> BG Color"}}) {
        other->addWidget(named(new QPushButton(QString::fromLatin1(caption), page), name));
    }
    other->addStretch(1);
    return pages;
}

QWidget* TForm1::toolSettingsContent() {
    auto* pages = named(new QTabWidget, "SpTBXTabControl2");
    auto addBar = [](QVBoxLayout* column, const char* name, int low, int high, int value) {
        QSlider* bar = trackBar(name, low, high, column->parentWidget());
        bar->setValue(value);
        column->addWidget(bar);
    };
    auto addBox = [](QVBoxLayout* column, const char* name, const char* caption) {
        column->addWidget(
            named(new QCheckBox(QString::fromLatin1(caption), column->parentWidget()), name));
    };
    QVBoxLayout* brush = addPage(pages, "Brush");
    brush->addWidget(new QLabel(QStringLiteral("Brush Size"), brush->parentWidget()));
    addBar(brush, "SpTBXTrackBar5", 1, 5, 1);
    brush->addWidget(
        named(new QLabel(QStringLiteral("1 px"), brush->parentWidget()), "SpTBXLabel7"));
    addBox(brush, "SpTBXCheckBox2", "Use Brush after Color Select");
    addBox(brush, "SpTBXCheckBox3", "Use Alpha (Right Click)");
    brush->addStretch(1);

    QVBoxLayout* alpha = addPage(pages, "Alpha");
    alpha->addWidget(new QLabel(QStringLiteral("Alpha Color"), alpha->parentWidget()));
    alpha->addWidget(colorListBox("SpTBXColorListBox1", alpha->parentWidget()));
    alpha->addStretch(1);

    QVBoxLayout* grade = addPage(pages, "Grade");
    grade->addWidget(
        named(new QLabel(QStringLiteral("Range (80%)"), grade->parentWidget()), "SpTBXLabel18"));
    addBar(grade, "SpTBXTrackBar7", 0, 100, 80);
    addBox(grade, "SpTBXCheckBox10", "Use two by two Pixel Style");
    grade->addStretch(1);

    QVBoxLayout* view = addPage(pages, "View");
    addBox(view, "SpTBXCheckBox1", "Show Grid");
    view->addWidget(new QLabel(QStringLiteral("Pixel Grid"), view->parentWidget()));
    view->addWidget(colorListBox("SpTBXColorListBox2", view->parentWidget()));
    view->addWidget(new QLabel(QStringLiteral("Color Mixer (steps)"), view->parentWidget()));
    addBar(view, "SpTBXTrackBar6", 3, 20, 3);
    view->addStretch(1);

    // The options fit the window's width: a caption too long for it goes on to a second line.
    QVBoxLayout* options = addPage(pages, "Options");
    options->setSpacing(0);
    const int captionWidth = toolWindowEntry(10)->defaultSize.width() - optionsPageFrame;
    for (const OptionCheckBox& option : optionCheckBoxes()) {
        if (std::string_view(option.objectName) != "SpTBXCheckBox5") {
            addBox(options, option.objectName, option.caption);
            auto* box = options->parentWidget()->findChild<QCheckBox*>(option.objectName);
            box->setText(wrappedCaption(box->text(), box->fontMetrics(), captionWidth));
        }
    }
    options->addWidget(
        named(new QPushButton(QStringLiteral("Create Var Dump"), options->parentWidget()),
              "SpTBXButton3"),
        0, Qt::AlignLeft);
    options->addStretch(1);
    return pages;
}

QWidget* TForm1::mixerContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* row = new QHBoxLayout;
    for (const char* name : {"Shape1", "Shape2"}) {
        auto* shape = named(new QFrame(content), name);
        shape->setFixedSize(16, 16);
        shape->setFrameShape(QFrame::Box);
        shape->setAutoFillBackground(true);
        row->addWidget(shape);
    }
    auto* view = new BitmapView(
        QStringLiteral("Image10"), [] { return &vars().caches.colorPanels.mixer; }, content);
    pictureViews_.push_back(view);
    row->addWidget(view, 1);
    column->addLayout(row);
    column->addStretch(1);
    return content;
}

QWidget* TForm1::tipsContent() {
    auto* content = new QWidget;
    auto* memo = named(new QTextEdit(content), "Memo1");
    memo->setReadOnly(true);
    auto* picture = named(new QLabel(content), "Image12");
    picture->setPixmap(QPixmap(QStringLiteral(":/app/icon.png")));
    picture->resize(32, 32);
    named(new QCheckBox(QStringLiteral("Show on Start"), content), "SpTBXCheckBox5")->adjustSize();
    return content;
}

QWidget* TForm1::newVersionContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addWidget(
        named(new QLabel(QStringLiteral("  Program Restart Required"), content), "SpTBXLabel1"));
    column->addWidget(named(new QLabel(QStringLiteral("Would you like to restart now?"), content),
                            "SpTBXLabel2"));
    auto* row = new QHBoxLayout;
    row->addWidget(named(new QPushButton(QStringLiteral("Restart"), content), "SpTBXButton6"));
    row->addWidget(named(new QPushButton(QStringLiteral("Later"), content), "SpTBXButton7"));
    column->addLayout(row);
    return content;
}

QWidget* TForm1::aboutContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* picture = named(new QLabel(content), "Image16");
    picture->setPixmap(QPixmap(QStringLiteral(":/app/splash.png"))
                           .scaled(290, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(picture, 0, Qt::AlignCenter);
    return content;
}

QWidget* TForm1::animateContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addLayout(buttonRow(content, {{"ToolButton26", "Add Event"},
                                          {"ToolButton27", "Remove Event"},
                                          {"ToolButton28", "Move Up"},
                                          {"ToolButton30", "Move Down"},
                                          {"ToolButton32", "+"},
                                          {"ToolButton33", "-"},
                                          {"ToolButton38", "Link Times"}}));
    static constexpr std::pair<const char*, const char*> icons[] = {{"ToolButton26", "addpix"},
                                                                    {"ToolButton27", "removepix"},
                                                                    {"ToolButton28", "up"},
                                                                    {"ToolButton30", "down"}};
    for (const auto& [name, icon] : icons) {
        auto* button = content->findChild<QToolButton*>(QString::fromLatin1(name));
        button->setIcon(QIcon(QStringLiteral(":/app/toolbar/%1.png").arg(QLatin1String(icon))));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    const std::pair<const char*, const char*> hints[] = {{"ToolButton32", "Increase Time"},
                                                         {"ToolButton33", "Decrease Time"}};
    for (const auto& [name, hint] : hints) {
        content->findChild<QToolButton*>(QString::fromLatin1(name))
            ->setToolTip(QString::fromLatin1(hint));
    }
    auto* linkTimes = content->findChild<QToolButton*>(QStringLiteral("ToolButton38"));
    linkTimes->setCheckable(true);
    linkTimes->setIcon(linkTimesIcon());
    linkTimes->setToolButtonStyle(Qt::ToolButtonIconOnly);
    animList_ = named(new QListWidget(content), "ListBox2");
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col) {
            animList_->addItem(QStringLiteral("#%1.%2@100").arg(col).arg(row));
        }
    }
    column->addWidget(animList_, 1);
    return content;
}
