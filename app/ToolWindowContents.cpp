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

// Sets the Qt object name and hands back the same pointer, so a widget can be built, named and
// stored in one expression. The name is read as Latin-1.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A button of a tool window. Buttons of the narrow windows show pictures, so that they fit the
// windows' default widths; their captions stay as their tips.
struct Button {
    // The object name given to the made button.
    const char* name;
    // Always the tool tip. It is also the button's text unless `text` is set.
    const char* caption;
    // A null icon leaves the button showing its text. A non-null icon switches it to icon-only
    // style, so the text is then not drawn.
    QIcon picture = {};
    // When set, toolButton binds the button to this command through the registry. When empty, the
    // button does nothing until a handler found through `into` connects it.
    std::optional<CommandId> runs = {};
    bool checkable = false;
    // Kept as Latin-1 like the caption. It is read only when non-null.
    const char* text = nullptr;       // shown instead of the caption
    // If non-null, toolButton writes the new button here before returning. A caller that reads the
    // slot must therefore do so after the row is built.
    QAbstractButton** into = nullptr; // where the window's handlers take it from
};

// The button that is the command's own.
Button commandButton(CommandId id, QIcon picture = {}) {
    // The registry entry supplies both the object name and the caption, so a command's button and
    // its menu item share a caption.
    const CommandEntry& entry = commandEntry(id);
    return {.name = entry.objectName, .caption = entry.caption, .picture = picture, .runs = id};
}

// Builds a flat tool button from a Button description. The text is `text` or else the caption, and
// the tip is always the caption. A description may set both `runs` and `into`, and then the button
// is bound and also stored.
QToolButton* toolButton(const Button& wanted, CommandRegistry& commands, QWidget* parent) {
    auto* button = named(new QToolButton(parent), wanted.name);
    button->setText(QString::fromLatin1(wanted.text ? wanted.text : wanted.caption));
    button->setToolTip(QString::fromLatin1(wanted.caption));
    button->setAutoRaise(true);
    button->setCheckable(wanted.checkable);
    if (!wanted.picture.isNull()) {
        button->setIcon(wanted.picture);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    if (wanted.runs) {
        commands.bind(*wanted.runs, button);
    }
    if (wanted.into) {
        *wanted.into = button;
    }
    return button;
}

// Lays the buttons left to right with one pixel between them. The trailing stretch keeps them
// packed at the left when the window is wider. The buttons are parented to `parent`, while the
// layout itself has no owner until the caller adds it to a column.
QHBoxLayout* buttonRow(QWidget* parent, CommandRegistry& commands,
                       std::initializer_list<Button> buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    for (const Button& button : buttons) {
        row->addWidget(toolButton(button, commands, parent));
    }
    // Without this stretch, the spare width would be shared out among the buttons.
    row->addStretch(1);
    return row;
}

// Looks the picture up among the application's resources by file name. For example, "open" gives
// ":/app/toolbar/open.png". A missing file yields a null icon, and toolButton then shows text
// instead.
QIcon toolbarPicture(const char* name) {
    return QIcon(QStringLiteral(":/app/toolbar/%1.png").arg(QLatin1String(name)));
}

// Horizontal slider whose range includes both ends. Its value starts inside that range, so callers
// that need a particular start set it afterwards.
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
    // Greedy wrap. Each word joins the current line unless the longer line would exceed `width`;
    // if it would, the current line is closed with a newline and the word starts the next one. A
    // word is never split. The first word of a line is always taken even if it alone is too wide,
    // because the width test is skipped while the line is empty. For example, words A, B and C,
    // where "A B" fits and "A B C" does not, give "A B\nC".
    QString wrapped;
    QString line;
    // Splitting on single blanks keeps empty pieces for doubled blanks, so their spacing survives
    // in the caption. An empty text gives an empty result.
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            wrapped += line + QLatin1Char('\n');
            line = word;
        } else {
            line = longer;
        }
    }
    // The last line has no trailing newline.
    return wrapped + line;
}

// Items appear in table order, so an index into the box is also an index into listBoxColors. Each
// item shows a 12 by 12 swatch filled with the converted colour and keeps the original TColor as
// its data, so handlers can read the colour back without converting it again.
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
    // Drawn at run time on a transparent 16 by 16 pixmap, so no resource file is needed. Stop is
    // an 8 by 8 square centred at (8, 8), and Play is a right-pointing triangle between x 5 and
    // 13.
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
    // Builds two pixmaps into one icon: the linked one for the checked (On) state and the apart
    // one for the unchecked (Off) state. A checkable button switches between them as it is
    // toggled.
    QIcon icon;
    for (const bool linked : {true, false}) {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
        // With a gap of 0, the rectangles span x 1.5 to 9.5 and 6.5 to 14.5 and overlap. With a
        // gap of 2, they span -0.5 to 7.5 and 8.5 to 16.5, leaving a space, and their outer edges
        // are clipped by the pixmap.
        const qreal gap = linked ? 0 : 2;
        painter.drawRoundedRect(QRectF(1.5 - gap, 5.5, 8, 5), 2.5, 2.5);
        painter.drawRoundedRect(QRectF(6.5 + gap, 5.5, 8, 5), 2.5, 2.5);
        icon.addPixmap(picture, QIcon::Normal, linked ? QIcon::On : QIcon::Off);
    }
    return icon;
}

// Installs the layout on `content` itself. Callers can therefore add to it straight away and get
// the page back with parentWidget().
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
    // Returning true consumes the event, so every key press and release sent to the watched object
    // is dropped. All other events go on as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    }
};

} // namespace

// Chooses a window's contents by its tool window number. Windows 8 and 16 are built inline, and
// every number not listed goes to pictureContent. That function gives a column holding only a
// stretch for a number it has no picture for.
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
        QListWidget* notices = named(new QListWidget(content), names::noticeList);
        // The filter is a child of the list, so it is deleted with the list. Installed on the list
        // widget, it only sees the list's own events.
        notices->installEventFilter(new KeyEater(notices));
        // A line longer than the window, such as a file's path, goes on below.
        notices->setWordWrap(true);
        // Adjust lays the items out again on every resize, so wrapped lines follow the window's
        // current width.
        notices->setResizeMode(QListView::Adjust);
        notices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        columnOf(content)->addWidget(notices);
        // Kept so that code elsewhere can add notices to this list.
        controls_.notices = notices;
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
        // The help browser fills the window's single column.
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
    // Reports the picture's own hint, so a layout asks for the room to show the whole picture. The
    // area's widget has to be set before any layout asks, which scrolledPicture does right after
    // construction.
    QSize sizeHint() const override { return widget()->sizeHint(); }

protected:
    // QScrollArea filters events of the widget it holds. A resize of the picture calls
    // updateGeometry, which makes the enclosing layout fetch the new size hint. The base call
    // keeps the scroll area's own handling of the same event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::Resize) {
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

// A window given less room than its picture scrolls it; its buttons stay below it.
QScrollArea* scrolledPicture(QWidget* picture, QWidget* content) {
    // widgetResizable is left off, so the picture keeps its own size. Scroll bars appear only when
    // the window gives the area less room than that.
    auto* area = new PictureScrollArea(content);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(picture);
    return area;
}

} // namespace

// Windows that show one engine picture.
QWidget* TForm1::pictureContent(int number) {
    // Ties a tool window number to the object name and the engine image its BitmapView draws.
    struct Picture {
        int window;
        const char* name;
        BitmapView::Source source;
    };
    // Each source is a callable that returns the image's address each time it is called, not an
    // address taken now. Window 20 captures `this` because its image is a member of the main
    // window, not of the engine's caches.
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
    // At most one entry per number is expected here. The matching view is stored in pictureView_
    // under the window number, so that array must have room for index 20.
    for (const Picture& picture : pictures) {
        if (picture.window == number) {
            auto* view = new BitmapView(QString::fromLatin1(picture.name), picture.source, content);
            pictureView_[std::size_t(number)] = view;
            // Window 18 may show a picture larger than its window, so it scrolls. The others sit
            // at their natural size in the top-left corner.
            if (number == 18) {
                column->addWidget(scrolledPicture(view, content));
            } else {
                column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
            }
        }
    }
    using enum CommandId;
    // The icon window's Clear button is bound to no command. Its handler is connected through
    // controls_.clearIcon.
    if (number == 7) {
        column->addLayout(buttonRow(content, *commands_,
                                    {commandButton(ImportIcon, toolbarPicture("open")),
                                     commandButton(ExportIcon, toolbarPicture("save")),
                                     {.name = names::clearIconButton,
                                      .caption = "Clear",
                                      .picture = toolbarPicture("new"),
                                      .into = &controls_.clearIcon}}));
    }
    // Lock is a checkable toggle bound to no command. Its state is read through
    // controls_.tilePreviewLock.
    if (number == 18) {
        column->addLayout(buttonRow(content, *commands_,
                                    {commandButton(ExportTilePreview),
                                     {.name = names::tilePreviewLockButton,
                                      .caption = "Lock",
                                      .checkable = true,
                                      .into = &controls_.tilePreviewLock}}));
    }
    if (number == 20) {
        column->addLayout(buttonRow(content, *commands_,
                                    {commandButton(ImportPalette), commandButton(ExportPalette)}));
    }
    // Pushes everything above to the top of the window.
    column->addStretch(1);
    return content;
}

// Builds a row of layer command buttons, the scrolling layer list and a hidden rename panel under
// it.
QWidget* TForm1::layerListContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    using enum CommandId;
    // Each runs the Layer menu's command of its caption.
    const auto layerButton = [](const char* name, CommandId id, const char* picture) {
        // Unlike commandButton, the object name comes from `names` rather than from the command
        // entry. Only the caption is shared with the Layer menu.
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
    // Each control is stored in controls_.layerList so the layer handlers can reach it.
    LayerListControls& made = controls_.layerList;
    made.scrollBox = named(new QScrollArea(content), names::layerListScroll);
    made.list = named(new QLabel, names::layerList);
    made.list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    made.scrollBox->setWidget(made.list);
    // Resizable, so the label is stretched to the area's width and its text aligns from the top
    // left.
    made.scrollBox->setWidgetResizable(true);
    // A stretch factor of 1 gives the list all the height left over by the buttons and the name
    // panel.
    column->addWidget(made.scrollBox, 1);
    made.namePanel = named(new QFrame(content), names::layerNamePanel);
    auto* row = new QHBoxLayout(made.namePanel);
    row->setContentsMargins(0, 0, 0, 0);
    made.nameEdit = named(new QLineEdit(made.namePanel), names::layerNameEdit);
    row->addWidget(made.nameEdit);
    made.nameOk = named(new QPushButton(QStringLiteral("OK"), made.namePanel), names::layerNameOk);
    row->addWidget(made.nameOk);
    // The panel starts hidden. The line edit and OK button are reached through
    // controls_.layerList.
    made.namePanel->hide();
    column->addWidget(made.namePanel);
    return content;
}

// Builds the preview label over two rows of picture buttons. None of them is bound to a command;
// each is stored for the animation handlers.
QWidget* TForm1::animationContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    AnimationControls& made = controls_.animation;
    made.picture = named(new QLabel(content), names::animationPicture);
    column->addWidget(made.picture, 0, Qt::AlignLeft | Qt::AlignTop);
    // Picture buttons in two rows, so that every button fits the window's default width.
    column->addLayout(buttonRow(content, *commands_,
                                {{.name = names::playButton,
                                  .caption = "Play",
                                  .picture = playIcon(false),
                                  .checkable = true,
                                  .into = &made.play},
                                 {.name = names::stopButton,
                                  .caption = "Stop",
                                  .picture = playIcon(true),
                                  .checkable = true,
                                  .into = &made.stop},
                                 {.name = names::previousRowButton,
                                  .caption = "Previous",
                                  .picture = toolbarPicture("up"),
                                  .into = &made.previousRow},
                                 {.name = names::nextRowButton,
                                  .caption = "Next",
                                  .picture = toolbarPicture("down"),
                                  .into = &made.nextRow}}));
    // made.stop is only filled in by the buttonRow call above, so this must come after it.
    // Starting with Stop down shows the animation as stopped.
    made.stop->setChecked(true);
    // The button is built from the command's entry, and `into` is set afterwards so the handlers
    // can reach it as well.
    Button exportGif = commandButton(CommandId::ExportGif, toolbarPicture("save"));
    exportGif.into = &made.exportGif;
    // Double Size has no picture, so it shows "x2" and keeps its full caption as the tip.
    column->addLayout(buttonRow(content, *commands_,
                                {{.name = names::doubleSizeButton,
                                  .caption = "Double Size",
                                  .checkable = true,
                                  .text = "x2",
                                  .into = &made.doubleSize},
                                 {.name = names::animateRowButton,
                                  .caption = "Animate Row",
                                  .picture = toolbarPicture("move"),
                                  .checkable = true,
                                  .into = &made.animateRow},
                                 exportGif}));
    column->addStretch(1);
    return content;
}

// Builds the sheet view in a scroll area, above two rows of buttons. Sheet commands are bound
// directly, while Tile Preview is only stored and Fill With Tile is both bound and stored.
QWidget* TForm1::sheetContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* view = new BitmapView(
        QString::fromLatin1(names::sheetPicture), [] { return &vars().caches.sheetView; }, content);
    // Slot 3 matches this window's number, as pictureContent's views do.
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
                                  .picture = toolbarPicture("show"),
                                  .into = &controls_.sheet.tilePreview},
                                 {.name = names::fillWithTileButton,
                                  .caption = "Fill With Tile",
                                  .picture = toolbarPicture("fill"),
                                  .runs = FillWithTile,
                                  .into = &controls_.sheet.fillWithTile}}));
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

// The tab widget itself is the window's content, with no wrapping widget.
QWidget* TForm1::filterContent() {
    FilterControls& made = controls_.filter;
    auto* pages = named(new QTabWidget, names::filterPages);
    QVBoxLayout* changer = addPage(pages, "Color Changer");
    // The page that addPage made, used as the parent of the controls below.
    QWidget* page = changer->parentWidget();
    const struct {
        const char* caption;
        int low;
    } shifts[] = {{"Hue (Shift Value)", 0}, {"Lightness", -240}, {"Saturation", -240}};
    // Slider i, its edit and the shift tables in `names` all share index i. The hue slider runs 0
    // to 240 and the other two -240 to 240. Each edit starts at "0" and is 40 pixels wide.
    for (int i = 0; i < 3; ++i) {
        changer->addWidget(new QLabel(QString::fromLatin1(shifts[i].caption), page));
        auto* row = new QHBoxLayout;
        QSlider* slider = trackBar(names::shiftSliders[i], shifts[i].low, 240, page);
        row->addWidget(slider, 1);
        auto* edit = named(new QLineEdit(QStringLiteral("0"), page), names::shiftEdits[i]);
        edit->setFixedWidth(40);
        row->addWidget(edit);
        changer->addLayout(row);
        made.shiftSliders[std::size_t(i)] = slider;
        made.shiftEdits[std::size_t(i)] = edit;
    }
    made.onlyCurrentColor = named(new QCheckBox(QStringLiteral("Only change current color"), page),
                                  names::onlyCurrentColorBox);
    changer->addWidget(made.onlyCurrentColor);
    made.applyShift =
        named(new QPushButton(QStringLiteral("Apply"), page), names::applyShiftButton);
    changer->addWidget(made.applyShift);
    changer->addStretch(1);

    QVBoxLayout* other = addPage(pages, "Other");
    page = other->parentWidget();
    other->addWidget(new QLabel(QStringLiteral("Edge Correction"), page));
    other->addWidget(new QLabel(QStringLiteral("Strength"), page));
    // Runs 0 to 20 and starts at the middle, 10.
    made.edgeStrength = trackBar(names::edgeStrengthSlider, 0, 20, page);
    made.edgeStrength->setValue(10);
    other->addWidget(made.edgeStrength);
    made.applyEdge = named(new QPushButton(QStringLiteral("Apply"), page), names::applyEdgeButton);
    other->addWidget(made.applyEdge);
    other->addWidget(new QLabel(QStringLiteral("Filter"), page));
    const struct {
        const char* name;
        const char* caption;
        QAbstractButton** into;
    } filters[] = {
        {names::reducePaletteButton, "Reduce Palette By One", &made.reducePalette},
        {names::pixelateIconButton, "Pixelate Icon", &made.pixelateIcon},
        {names::foregroundToBackgroundButton, "FG Color -> BG Color", &made.foregroundToBackground},
    };
    // Each button is written through its `into` pointer into FilterControls before being placed,
    // so handlers find it there.
    for (const auto& filter : filters) {
        *filter.into =
            named(new QPushButton(QString::fromLatin1(filter.caption), page), filter.name);
        other->addWidget(*filter.into);
    }
    other->addStretch(1);
    return pages;
}

// Builds five tab pages. Each small helper parents its control to the page that owns the given
// column and appends the control to that column.
QWidget* TForm1::toolSettingsContent() {
    ToolSettingsControls& made = controls_.toolSettings;
    auto* pages = named(new QTabWidget, names::toolSettingsPages);
    auto addBar = [](QVBoxLayout* column, const char* name, int low, int high, int value) {
        QSlider* bar = trackBar(name, low, high, column->parentWidget());
        bar->setValue(value);
        column->addWidget(bar);
        return bar;
    };
    auto addBox = [](QVBoxLayout* column, const char* name, const char* caption) {
        auto* box =
            named(new QCheckBox(QString::fromLatin1(caption), column->parentWidget()), name);
        column->addWidget(box);
        return box;
    };
    auto addLabel = [](QVBoxLayout* column, const char* name, const char* caption) {
        auto* label = named(new QLabel(QString::fromLatin1(caption), column->parentWidget()), name);
        column->addWidget(label);
        return label;
    };
    auto addColorList = [](QVBoxLayout* column, const char* name) {
        QComboBox* list = colorListBox(name, column->parentWidget());
        column->addWidget(list);
        return list;
    };
    QVBoxLayout* brush = addPage(pages, "Brush");
    brush->addWidget(new QLabel(QStringLiteral("Brush Size"), brush->parentWidget()));
    // Runs 1 to 5 and starts at 1, matching the label's "1 px" below.
    made.brushSize = addBar(brush, names::brushSizeSlider, 1, 5, 1);
    made.brushSizeLabel = addLabel(brush, names::brushSizeLabel, "1 px");
    made.brushAfterSelect =
        addBox(brush, names::brushAfterSelectBox, "Use Brush after Color Select");
    made.rightClickAlpha = addBox(brush, names::rightClickAlphaBox, "Use Alpha (Right Click)");
    brush->addStretch(1);

    QVBoxLayout* alpha = addPage(pages, "Alpha");
    alpha->addWidget(new QLabel(QStringLiteral("Alpha Color"), alpha->parentWidget()));
    made.alphaColor = addColorList(alpha, names::alphaColorList);
    alpha->addStretch(1);

    QVBoxLayout* grade = addPage(pages, "Grade");
    made.gradeRangeLabel = addLabel(grade, names::gradeRangeLabel, "Range (80%)");
    // Starts at 80, matching the "Range (80%)" label above it.
    made.gradeRange = addBar(grade, names::gradeRangeSlider, 0, 100, 80);
    made.gradeTwoByTwo = addBox(grade, names::gradeTwoByTwoBox, "Use two by two Pixel Style");
    grade->addStretch(1);

    QVBoxLayout* view = addPage(pages, "View");
    made.showGrid = addBox(view, names::showGridBox, "Show Grid");
    view->addWidget(new QLabel(QStringLiteral("Pixel Grid"), view->parentWidget()));
    made.gridColor = addColorList(view, names::gridColorList);
    view->addWidget(new QLabel(QStringLiteral("Color Mixer (steps)"), view->parentWidget()));
    // Runs 3 to 20 steps and starts at 3.
    made.mixerSteps = addBar(view, names::mixerStepsSlider, 3, 20, 3);
    view->addStretch(1);

    // The options fit the window's width: a caption too long for it goes on to a second line.
    QVBoxLayout* options = addPage(pages, "Options");
    // With no spacing, wrapped two-line captions keep the list compact.
    options->setSpacing(0);
    // The caption room comes from window 10's default width, not its current width. For example, a
    // default width of 200 leaves 156 pixels. toolWindowEntry must return an entry for 10 here.
    const int captionWidth = toolWindowEntry(10)->defaultSize.width() - optionsPageFrame;
    for (const OptionCheckBox& option : optionCheckBoxes()) {
        // The show-tips option is left out here because tipsContent makes its box. Every other
        // option gets one box, recorded with its entry in controls_.options.
        if (std::string_view(option.objectName) != names::showTipsBox) {
            auto* box = named(new QCheckBox(options->parentWidget()), option.objectName);
            box->setText(wrappedCaption(QString::fromLatin1(option.caption), box->fontMetrics(),
                                        captionWidth));
            options->addWidget(box);
            controls_.options.push_back({&option, box});
        }
    }
    auto* varDump =
        named(new QPushButton(QStringLiteral("Create Var Dump"), options->parentWidget()),
              names::varDumpButton);
    // The button runs the VarDump command through the registry.
    commands_->bind(CommandId::VarDump, varDump);
    options->addWidget(varDump, 0, Qt::AlignLeft);
    options->addStretch(1);
    return pages;
}

// Builds two 16 by 16 framed swatches followed by the mixer picture on one row. The swatches fill
// their background from their palette, so handlers colour them by changing it.
QWidget* TForm1::mixerContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* row = new QHBoxLayout;
    for (std::size_t i = 0; i < 2; ++i) {
        auto* shape = named(new QFrame(content), names::mixerShapes[i]);
        shape->setFixedSize(16, 16);
        shape->setFrameShape(QFrame::Box);
        shape->setAutoFillBackground(true);
        row->addWidget(shape);
        controls_.mixerShapes[i] = shape;
    }
    auto* view = new BitmapView(
        QString::fromLatin1(names::mixerPicture), [] { return &vars().caches.colorPanels.mixer; },
        content);
    // Slot 11 matches the window's number. The stretch factor of 1 gives the view the row's spare
    // width.
    pictureView_[11] = view;
    row->addWidget(view, 1);
    column->addLayout(row);
    column->addStretch(1);
    return content;
}

// Uses no layout, so each child keeps the size and place it is given.
QWidget* TForm1::tipsContent() {
    auto* content = new QWidget;
    TipsControls& made = controls_.tips;
    made.text = named(new QTextEdit(content), names::tipText);
    made.text->setReadOnly(true);
    made.picture = named(new QLabel(content), names::tipsPicture);
    made.picture->setPixmap(QPixmap(QStringLiteral(":/app/icon.png")));
    made.picture->resize(32, 32);
    // The lookup must find the show-tips entry, since its caption is read right away.
    const OptionCheckBox* option = findOptionCheckBox(names::showTipsBox);
    made.showOnStart =
        named(new QCheckBox(QString::fromLatin1(option->caption), content), names::showTipsBox);
    // Without a layout to size it, the box is fitted to its own caption.
    made.showOnStart->adjustSize();
    // Registered in the same list as the Options page's boxes, so all option boxes are handled
    // alike.
    controls_.options.push_back({option, made.showOnStart});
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
    // Both buttons take their caption and object name from the command entries and are bound to
    // those commands.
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

// The splash picture is scaled to fit 290 by 130 with its proportions kept. For example, 580 by
// 200 becomes 290 by 100.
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
    AnimateControls& made = controls_.animate;
    // None of the seven buttons is bound to a command. All are stored in controls_.animate for the
    // handlers. Increase and Decrease Time have no picture and show "+" and "-".
    column->addLayout(buttonRow(content, *commands_,
                                {{.name = names::addEventButton,
                                  .caption = "Add Event",
                                  .picture = toolbarPicture("addpix"),
                                  .into = &made.addEvent},
                                 {.name = names::removeEventButton,
                                  .caption = "Remove Event",
                                  .picture = toolbarPicture("removepix"),
                                  .into = &made.removeEvent},
                                 {.name = names::moveEventUpButton,
                                  .caption = "Move Up",
                                  .picture = toolbarPicture("up"),
                                  .into = &made.moveEventUp},
                                 {.name = names::moveEventDownButton,
                                  .caption = "Move Down",
                                  .picture = toolbarPicture("down"),
                                  .into = &made.moveEventDown},
                                 {.name = names::increaseTimeButton,
                                  .caption = "Increase Time",
                                  .text = "+",
                                  .into = &made.increaseTime},
                                 {.name = names::decreaseTimeButton,
                                  .caption = "Decrease Time",
                                  .text = "-",
                                  .into = &made.decreaseTime},
                                 {.name = names::linkTimesButton,
                                  .caption = "Link Times",
                                  .picture = linkTimesIcon(),
                                  .checkable = true,
                                  .into = &made.linkTimes}}));
    made.list = named(new QListWidget(content), names::animationList);
    // Fills 25 rows in the form "#col.row@100", with col varying fastest: "#0.0@100" through
    // "#4.0@100", then "#0.1@100", and so on.
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col) {
            made.list->addItem(QStringLiteral("#%1.%2@100").arg(col).arg(row));
        }
    }
    // A stretch factor of 1 gives the list all the height below the buttons.
    column->addWidget(made.list, 1);
    return content;
}
