// The controls inside the tool windows, as the main window lays them out before start-up.
#include "app/BitmapView.h"
#include "app/ColorConvert.h"
#include "app/CommandRegistry.h"
#include "app/HelpBrowser.h"
#include "app/MainWindow.h"
#include "app/ObjectNames.h"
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
#include <optional>

namespace {

template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A button of a tool window. Buttons of the narrow windows show pictures, so that they fit the
// windows' default widths; their captions stay as their tips.
struct Button {
    const char* name;
    const char* caption;
    QIcon picture = {};
    std::optional<CommandId> runs = {};
    bool checkable = false;
    const char* text = nullptr; // shown instead of the caption
};

// The button that is the command's own.
Button commandButton(CommandId id, QIcon picture = {}) {
    const CommandEntry& entry = commandEntry(id);
    return {.name = entry.objectName, .caption = entry.caption, .picture = picture, .runs = id};
}

QToolButton* toolButton(const Button& spec, CommandRegistry& commands, QWidget* parent) {
    auto* button = named(new QToolButton(parent), spec.name);
    button->setText(QString::fromLatin1(spec.text ? spec.text : spec.caption));
    button->setToolTip(QString::fromLatin1(spec.caption));
    button->setAutoRaise(true);
    button->setCheckable(spec.checkable);
    if (!spec.picture.isNull()) {
        button->setIcon(spec.picture);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    if (spec.runs) {
        commands.bind(*spec.runs, button);
    }
    return button;
}

QHBoxLayout* buttonRow(QWidget* parent, CommandRegistry& commands,
                       std::initializer_list<Button> buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    for (const Button& button : buttons) {
        row->addWidget(toolButton(button, commands, parent));
    }
    row->addStretch(1);
    return row;
}

QIcon toolbarPicture(const char* name) {
    return QIcon(QStringLiteral(":/app/toolbar/%1.png").arg(QLatin1String(name)));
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
        noticeList_ = named(new QListWidget(content), names::noticeList);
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
        {4, names::colorPicture, [] { return &vars().caches.colorPanels.colorWindow; }},
        {5, names::usedColorsPicture, [] { return &vars().caches.colorPanels.usedColors; }},
        {6, names::colorShadingPicture, [] { return &vars().caches.colorPanels.shading; }},
        {7, names::iconPicture, [] { return &vars().caches.iconView; }},
        {13, names::colorSelectPicture, [] { return &vars().caches.colorPanels.colorSelect; }},
        {18, names::tilePreviewPicture, [] { return &vars().caches.tilePreviewView; }},
        {20, names::colorPalettePicture, [this] { return &paletteImage_; }},
    };
    auto* content = new QWidget;
    auto* column = columnOf(content);
    for (const Picture& picture : pictures) {
        if (picture.window == number) {
            auto* view = new BitmapView(QString::fromLatin1(picture.name), picture.source, content);
            pictureViews_.push_back(view);
            pictureView_[std::size_t(number)] = view;
            if (number == 18) {
                column->addWidget(scrolledPicture(view, content));
            } else {
                column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
            }
        }
    }
    using enum CommandId;
    if (number == 7) {
        column->addLayout(buttonRow(content, *commands_,
                                    {commandButton(ImportIcon, toolbarPicture("open")),
                                     commandButton(ExportIcon, toolbarPicture("save")),
                                     {.name = names::clearIconButton,
                                      .caption = "Clear",
                                      .picture = toolbarPicture("new")}}));
    }
    if (number == 18) {
        column->addLayout(buttonRow(content, *commands_, {commandButton(ExportTilePreview)}));
    }
    if (number == 20) {
        column->addLayout(buttonRow(content, *commands_,
                                    {commandButton(ImportPalette), commandButton(ExportPalette)}));
    }
    column->addStretch(1);
    return content;
}

QWidget* TForm1::layerListContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    using enum CommandId;
    // Each runs the Layer menu's command of its caption.
    const auto layerButton = [](const char* name, CommandId id, const char* picture) {
        return Button{.name = name,
                      .caption = commandEntry(id).caption,
                      .picture = toolbarPicture(picture),
                      .runs = id};
    };
    column->addLayout(buttonRow(content, *commands_,
                                {layerButton(names::addLayerButton, AddLayer, "addpix"),
                                 layerButton(names::renameLayerButton, RenameLayer, "rename"),
                                 layerButton(names::moveLayerUpButton, MoveLayerUp, "up"),
                                 layerButton(names::moveLayerDownButton, MoveLayerDown, "down"),
                                 layerButton(names::showLayerButton, ShowLayer, "show"),
                                 layerButton(names::hideLayerButton, HideLayer, "hide"),
                                 layerButton(names::mergeLayersButton, MergeVisibleLayers, "merge"),
                                 layerButton(names::deleteLayerButton, DeleteLayer, "removepix")}));
    auto* scroll = named(new QScrollArea(content), names::layerListScroll);
    layerList_ = named(new QLabel, names::layerList);
    layerList_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(layerList_);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    auto* panel = named(new QFrame(content), names::layerNamePanel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(named(new QLineEdit(panel), names::layerNameEdit));
    row->addWidget(named(new QPushButton(QStringLiteral("OK"), panel), names::layerNameOk));
    panel->hide();
    column->addWidget(panel);
    return content;
}

QWidget* TForm1::animationContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    animationImage_ = named(new QLabel(content), names::animationPicture);
    column->addWidget(animationImage_, 0, Qt::AlignLeft | Qt::AlignTop);
    // Picture buttons in two rows, so that every button fits the window's default width.
    QHBoxLayout* playRow = buttonRow(
        content, *commands_,
        {{.name = names::playButton,
          .caption = "Play",
          .picture = playIcon(false),
          .checkable = true},
         {.name = names::stopButton,
          .caption = "Stop",
          .picture = playIcon(true),
          .checkable = true},
         {.name = names::previousRowButton, .caption = "Previous", .picture = toolbarPicture("up")},
         {.name = names::nextRowButton, .caption = "Next", .picture = toolbarPicture("down")}});
    stopButton_ = qobject_cast<QToolButton*>(playRow->itemAt(1)->widget());
    stopButton_->setChecked(true);
    column->addLayout(playRow);
    column->addLayout(buttonRow(content, *commands_,
                                {{.name = names::doubleSizeButton,
                                  .caption = "Double Size",
                                  .checkable = true,
                                  .text = "x2"},
                                 {.name = names::animateRowButton,
                                  .caption = "Animate Row",
                                  .picture = toolbarPicture("move"),
                                  .checkable = true},
                                 commandButton(CommandId::ExportGif, toolbarPicture("save"))}));
    column->addStretch(1);
    return content;
}

QWidget* TForm1::sheetContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* view = new BitmapView(
        QString::fromLatin1(names::sheetPicture), [] { return &vars().caches.sheetView; }, content);
    pictureViews_.push_back(view);
    pictureView_[3] = view;
    column->addWidget(scrolledPicture(view, content));
    using enum CommandId;
    column->addLayout(buttonRow(content, *commands_,
                                {{.name = names::importSheetButton,
                                  .caption = "Import Sheet",
                                  .picture = toolbarPicture("open"),
                                  .runs = ImportSheet},
                                 {.name = names::exportSheetButton,
                                  .caption = "Export Sheet",
                                  .picture = toolbarPicture("save"),
                                  .runs = ExportSheet},
                                 {.name = names::clearSheetButton,
                                  .caption = "Clear",
                                  .picture = toolbarPicture("new"),
                                  .runs = ClearSheet}}));
    column->addLayout(buttonRow(content, *commands_,
                                {{.name = names::tilePreviewButton,
                                  .caption = "Tile Preview",
                                  .picture = toolbarPicture("show")},
                                 {.name = names::fillWithTileButton,
                                  .caption = "Fill With Tile",
                                  .picture = toolbarPicture("fill"),
                                  .runs = FillWithTile}}));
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
    auto* pages = named(new QTabWidget, names::filterPages);
    QVBoxLayout* changer = addPage(pages, "Color Changer");
    QWidget* page = changer->parentWidget();
    const struct {
        const char* caption;
        int low;
    } shifts[] = {{"Hue (Shift Value)", 0}, {"Lightness", -240}, {"Saturation", -240}};
    for (int i = 0; i < 3; ++i) {
        changer->addWidget(new QLabel(QString::fromLatin1(shifts[i].caption), page));
        auto* row = new QHBoxLayout;
        row->addWidget(trackBar(names::shiftSliders[i], shifts[i].low, 240, page), 1);
        auto* edit = named(new QLineEdit(QStringLiteral("0"), page), names::shiftEdits[i]);
        edit->setFixedWidth(40);
        row->addWidget(edit);
        changer->addLayout(row);
    }
    changer->addWidget(named(new QCheckBox(QStringLiteral("Only change current color"), page),
                             names::onlyCurrentColorBox));
    changer->addWidget(
        named(new QPushButton(QStringLiteral("Apply"), page), names::applyShiftButton));
    changer->addStretch(1);

    QVBoxLayout* other = addPage(pages, "Other");
    page = other->parentWidget();
    other->addWidget(new QLabel(QStringLiteral("Edge Correction"), page));
    other->addWidget(new QLabel(QStringLiteral("Strength"), page));
    QSlider* strength = trackBar(names::edgeStrengthSlider, 0, 20, page);
    strength->setValue(10);
    other->addWidget(strength);
    other->addWidget(named(new QPushButton(QStringLiteral("Apply"), page), names::applyEdgeButton));
    other->addWidget(new QLabel(QStringLiteral("Filter"), page));
    for (const auto& [name, caption] :
         {std::pair{names::reducePaletteButton, "Reduce Palette By One"},
          {names::pixelateIconButton, "Pixelate Icon"},
          {names::foregroundToBackgroundButton, "FG Color -> BG Color"}}) {
        other->addWidget(named(new QPushButton(QString::fromLatin1(caption), page), name));
    }
    other->addStretch(1);
    return pages;
}

QWidget* TForm1::toolSettingsContent() {
    auto* pages = named(new QTabWidget, names::toolSettingsPages);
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
    addBar(brush, names::brushSizeSlider, 1, 5, 1);
    brush->addWidget(
        named(new QLabel(QStringLiteral("1 px"), brush->parentWidget()), names::brushSizeLabel));
    addBox(brush, names::brushAfterSelectBox, "Use Brush after Color Select");
    addBox(brush, names::rightClickAlphaBox, "Use Alpha (Right Click)");
    brush->addStretch(1);

    QVBoxLayout* alpha = addPage(pages, "Alpha");
    alpha->addWidget(new QLabel(QStringLiteral("Alpha Color"), alpha->parentWidget()));
    alpha->addWidget(colorListBox(names::alphaColorList, alpha->parentWidget()));
    alpha->addStretch(1);

    QVBoxLayout* grade = addPage(pages, "Grade");
    grade->addWidget(named(new QLabel(QStringLiteral("Range (80%)"), grade->parentWidget()),
                           names::gradeRangeLabel));
    addBar(grade, names::gradeRangeSlider, 0, 100, 80);
    addBox(grade, names::gradeTwoByTwoBox, "Use two by two Pixel Style");
    grade->addStretch(1);

    QVBoxLayout* view = addPage(pages, "View");
    addBox(view, names::showGridBox, "Show Grid");
    view->addWidget(new QLabel(QStringLiteral("Pixel Grid"), view->parentWidget()));
    view->addWidget(colorListBox(names::gridColorList, view->parentWidget()));
    view->addWidget(new QLabel(QStringLiteral("Color Mixer (steps)"), view->parentWidget()));
    addBar(view, names::mixerStepsSlider, 3, 20, 3);
    view->addStretch(1);

    // The options fit the window's width: a caption too long for it goes on to a second line.
    QVBoxLayout* options = addPage(pages, "Options");
    options->setSpacing(0);
    const int captionWidth = toolWindowEntry(10)->defaultSize.width() - optionsPageFrame;
    for (const OptionCheckBox& option : optionCheckBoxes()) {
        if (std::string_view(option.objectName) != names::showTipsBox) {
            auto* box = named(new QCheckBox(options->parentWidget()), option.objectName);
            box->setText(wrappedCaption(QString::fromLatin1(option.caption), box->fontMetrics(),
                                        captionWidth));
            options->addWidget(box);
        }
    }
    auto* varDump =
        named(new QPushButton(QStringLiteral("Create Var Dump"), options->parentWidget()),
              names::varDumpButton);
    commands_->bind(CommandId::VarDump, varDump);
    options->addWidget(varDump, 0, Qt::AlignLeft);
    options->addStretch(1);
    return pages;
}

QWidget* TForm1::mixerContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* row = new QHBoxLayout;
    for (const char* name : names::mixerShapes) {
        auto* shape = named(new QFrame(content), name);
        shape->setFixedSize(16, 16);
        shape->setFrameShape(QFrame::Box);
        shape->setAutoFillBackground(true);
        row->addWidget(shape);
    }
    auto* view = new BitmapView(
        QString::fromLatin1(names::mixerPicture), [] { return &vars().caches.colorPanels.mixer; },
        content);
    pictureViews_.push_back(view);
    row->addWidget(view, 1);
    column->addLayout(row);
    column->addStretch(1);
    return content;
}

QWidget* TForm1::tipsContent() {
    auto* content = new QWidget;
    tipText_ = named(new QTextEdit(content), names::tipText);
    tipText_->setReadOnly(true);
    tipsPicture_ = named(new QLabel(content), names::tipsPicture);
    tipsPicture_->setPixmap(QPixmap(QStringLiteral(":/app/icon.png")));
    tipsPicture_->resize(32, 32);
    showTipsBox_ =
        named(new QCheckBox(QString::fromLatin1(findOptionCheckBox(names::showTipsBox)->caption),
                            content),
              names::showTipsBox);
    showTipsBox_->adjustSize();
    return content;
}

QWidget* TForm1::newVersionContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addWidget(named(new QLabel(QStringLiteral("  Program Restart Required"), content),
                            names::restartRequiredLabel));
    column->addWidget(named(new QLabel(QStringLiteral("Would you like to restart now?"), content),
                            names::restartQuestionLabel));
    auto* row = new QHBoxLayout;
    for (const CommandId id : {CommandId::RestartNow, CommandId::RestartLater}) {
        const CommandEntry& entry = commandEntry(id);
        auto* button =
            named(new QPushButton(QString::fromLatin1(entry.caption), content), entry.objectName);
        commands_->bind(id, button);
        row->addWidget(button);
    }
    column->addLayout(row);
    return content;
}

QWidget* TForm1::aboutContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* picture = named(new QLabel(content), names::aboutPicture);
    picture->setPixmap(QPixmap(QStringLiteral(":/app/splash.png"))
                           .scaled(290, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(picture, 0, Qt::AlignCenter);
    return content;
}

QWidget* TForm1::animateContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addLayout(buttonRow(
        content, *commands_,
        {{.name = names::addEventButton,
          .caption = "Add Event",
          .picture = toolbarPicture("addpix")},
         {.name = names::removeEventButton,
          .caption = "Remove Event",
          .picture = toolbarPicture("removepix")},
         {.name = names::moveEventUpButton, .caption = "Move Up", .picture = toolbarPicture("up")},
         {.name = names::moveEventDownButton,
          .caption = "Move Down",
          .picture = toolbarPicture("down")},
         {.name = names::increaseTimeButton, .caption = "Increase Time", .text = "+"},
         {.name = names::decreaseTimeButton, .caption = "Decrease Time", .text = "-"},
         {.name = names::linkTimesButton,
          .caption = "Link Times",
          .picture = linkTimesIcon(),
          .checkable = true}}));
    animList_ = named(new QListWidget(content), names::animationList);
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col) {
            animList_->addItem(QStringLiteral("#%1.%2@100").arg(col).arg(row));
        }
    }
    column->addWidget(animList_, 1);
    return content;
}
