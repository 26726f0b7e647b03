/*
 * Builds the editor's main window and answers the engine's calls on it. The constructor creates,
 * in order, the central board area, the menus, the toolbars and the docked tool windows. It then
 * registers each command group's handlers, attaches the helper windows to the tool-window
 * controls, makes one layout component per persisted name and finally runs formCreate. As
 * EngineView it turns engine notices into repaints of BitmapView pictures, moves of the board
 * panel and status-line text. As LayoutForm it reports placement and the components the settings
 * file saves, and as EnginePrompts it maps ModalResult buttons onto a styled message box and back.
 */
#include "app/MainWindow.h"

#include "app/AnimateWindow.h"
#include "app/AppMessageHandler.h"
#include "app/BitmapView.h"
#include "app/ColorConvert.h"
#include "app/ColorPanelWindows.h"
#include "app/CommandRegistry.h"
#include "app/FilterWindow.h"
#include "app/LayerListWindow.h"
#include "app/LayoutComponents.h"
#include "app/MainWindowHost.h"
#include "app/ObjectNames.h"
#include "app/PeriodicTick.h"
#include "app/SheetViewInput.h"
#include "app/StyledMessageDlg.h"
#include "app/ToolSettingsWindow.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowTable.h"
#include "app/WindowPlacement.h"
#include "engine/Board.h"
#include "engine/Vars.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

// The order of calls matters. connectViewMenu captures toolWindow(number) when it registers, so
// the tool windows must exist first. LayerListWindow needs the layerMenu_ that buildMenus makes.
// makeLayoutComponent looks up the toolbars and tool windows by name, so it runs after both have
// been built.
TForm1::TForm1(StartupOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)), commands_(new CommandRegistry(this)) {
    setObjectName(QString::fromLatin1(names::mainWindow));
    setWindowTitle(QStringLiteral("Tamberly 3000"));
    setWindowIcon(QIcon(QStringLiteral(":/app/icon.png")));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);
    buildCentre();
    buildMenus();
    buildToolbars();
    buildToolWindows();
    connectViewMenu();
    connectOptionBoxes();
    connectFileCommands();
    connectExchangeCommands();
    connectWebCommands();
    connectHelpCommands();
    connectEditCommands();
    layerListWindow_ = new LayerListWindow(*this, controls_.layerList, *layerMenu_);
    connectLayerMenu();
    new AnimateWindow(*this, controls_.animate, controls_.animation, *toolWindow(2),
                      *controls_.notices);
    new FilterWindow(*this, controls_.filter, *controls_.clearIcon);
    new ToolSettingsWindow(*this, controls_.toolSettings);
    colorPanelWindows_ = new ColorPanelWindows(*this, {.color = pictureView_[4],
                                                       .shading = pictureView_[6],
                                                       .usedColors = pictureView_[5],
                                                       .mixer = pictureView_[11],
                                                       .mixerShapes = controls_.mixerShapes,
                                                       .colorSelect = pictureView_[13]});
    new SheetViewInput(*this, *pictureView_[3]); // the window owns it
    // One component is made per persisted name, and the order of layoutComponents_ follows that
    // list.
    for (const char* name : persistedComponentOrder()) {
        layoutComponents_.push_back(makeLayoutComponent(QString::fromLatin1(name)));
    }
    formCreate();
}

// The dock, tool window or toolbar of that name, as the settings file keeps it.
std::unique_ptr<LayoutComponent> TForm1::makeLayoutComponent(const QString& name) {
    // Dock area names are tried first, then the object names of the two toolbars, then the object
    // names in the tool-window table.
    if (const Qt::DockWidgetArea area = dockAreaNamed(name.toStdString());
        area != Qt::NoDockWidgetArea) {
        return std::make_unique<DockAreaComponent>(*this, area);
    }
    for (int number = 1; number <= 2; ++number) {
        if (toolbar(number)->objectName() == name) {
            return std::make_unique<ToolbarComponent>(*this, *toolbar(number));
        }
    }
    const auto entries = toolWindowEntries();
    const auto entry = std::ranges::find_if(
        entries, [&](const ToolWindowEntry& e) { return name == QLatin1String(e.objectName); });
    return std::make_unique<ToolWindowComponent>(*this, *toolWindow(entry->number));
}

// Engine globals are touched only if they exist. The log callback is cleared. The view and prompt
// slots are reset only while they still point at this window, so any other registered receiver is
// left alone.
TForm1::~TForm1() {
    if (globalsReady()) {
        vars().services.logLines.setOnChange({});
        if (vars().services.view == this) {
            setEngineView(nullptr);
        }
        if (vars().services.prompts == this) {
            setEnginePrompts(nullptr);
        }
    }
}

// The centre is a column: the board container takes all the stretch, and a fixed 18-pixel status
// line sits below it.
void TForm1::buildCentre() {
    auto* centre = new QWidget(this);
    centre->setObjectName(QString::fromLatin1(names::centre));
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    scrollBox1_ = new QWidget(centre);
    scrollBox1_->setObjectName(QString::fromLatin1(names::boardContainer));
    // The container paints its own grey background and keeps a minimum size of 100 by 100.
    scrollBox1_->setAutoFillBackground(true);
    QPalette grey = scrollBox1_->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    scrollBox1_->setPalette(grey);
    scrollBox1_->setMinimumSize(100, 100);
    column->addWidget(scrollBox1_, 1);

    tileBackground_ = new BitmapView(
        QString::fromLatin1(names::tileBackgroundPanel),
        [] { return &vars().caches.tileBackgroundView; }, scrollBox1_);
    // Stays hidden until placeTileBackground asks for it to be shown.
    tileBackground_->hide();

    // The board sits inside panel1_, and placeBoard moves that panel to scroll the board. The tile
    // background and the hint label are siblings of the panel inside the container.
    panel1_ = new QWidget(scrollBox1_);
    panel1_->setObjectName(QString::fromLatin1(names::boardPanel));
    board_ = new BitmapView(
        QString::fromLatin1(names::board), [] { return &vars().caches.boardBitmap; }, panel1_);

    hintLabel_ = new QLabel(QStringLiteral("Press ESC for Help"), scrollBox1_);
    hintLabel_->setObjectName(QString::fromLatin1(names::helpHint));
    hintLabel_->setAlignment(Qt::AlignCenter);

    statusLine_ = new QLabel(centre);
    statusLine_->setObjectName(QString::fromLatin1(names::statusLine));
    statusLine_->setAutoFillBackground(true);
    statusLine_->setFixedHeight(18);
    statusLine_->setContentsMargins(6, 0, 6, 0);
    column->addWidget(statusLine_);
    setCentralWidget(centre);
}

// A toolbar item that has its own object name gets a fresh action bound to the command, since the
// menu already holds the registry's item. The other items use the registry's item directly. For
// example, {Undo, "undo", names::undoItem} gives an action with Undo's caption and the icon
// :/app/toolbar/undo.png.
void TForm1::buildToolbars() {
    // An item with a name of its own runs a command whose own item is in a menu.
    struct Item {
        CommandId command;
        const char* icon;
        const char* name = nullptr;
    };
    using enum CommandId;
    static constexpr Item navigation[] = {{OpenProject, "open", names::openProjectItem},
                                          {SaveButton, "save"},
                                          {ExportToWeb, "web", names::exportToWebItem},
                                          {Undo, "undo", names::undoItem},
                                          {Redo, "redo", names::redoItem},
                                          {ImportSheet, "open"},
                                          {ExportSheet, "save"},
                                          {ClearSheet, "new"},
                                          {FillWithTile, "fill"}};
    static constexpr Item tools[] = {{ToolBrush, "brush"},
                                     {ToolFill, "fill"},
                                     {ToolSelect, "select"},
                                     {ToolRect, "rect"},
                                     {ToolSwap, "swap"},
                                     {ToolAlpha, "alpha"},
                                     {ToolFillAlpha, "alphaflood"},
                                     {ToolGrade, "grade"}};
    auto make = [this](int number, const char* name, const char* caption,
                       std::span<const Item> items) {
        auto* bar = new QToolBar(QString::fromLatin1(caption), this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setIconSize(QSize(16, 16));
        for (const Item& item : items) {
            QAction* action = nullptr;
            if (item.name) {
                action = bar->addAction(QString::fromLatin1(commandEntry(item.command).caption));
                action->setObjectName(QString::fromLatin1(item.name));
                commands_->bind(item.command, action);
            } else {
                action = commands_->addTo(bar, item.command);
            }
            action->setIcon(
                QIcon(QStringLiteral(":/app/toolbar/%1.png").arg(QLatin1String(item.icon))));
        }
        addToolBar(Qt::TopToolBarArea, bar);
        // Toolbars are stored under their numbers 1 and 2, and slot 0 stays empty.
        toolbars_[std::size_t(number)] = bar;
    };
    make(1, names::navigationBar, "Navigation", navigation);
    make(2, names::toolSelectBar, "Tool Select", tools);
    // Every tool action is made checkable, and the first one, the brush, starts out checked.
    for (QAction* tool : toolbars_[2]->actions()) {
        tool->setCheckable(true);
    }
    toolbars_[2]->actions().first()->setChecked(true);
}

// Each table entry gets a tool window with its content, its default client size and a resize hook.
// Numbers 1 to 3, 7, 17 and 18 dock on the right, and all others dock on the left.
void TForm1::buildToolWindows() {
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        auto* window = new TSpTBXToolWindow(QString::fromLatin1(entry.objectName),
                                            QString::fromLatin1(entry.caption), this);
        window->setWidget(buildToolWindowContent(entry.number));
        window->setClientSize(entry.defaultSize);
        window->onResize = [this](TSpTBXToolWindow* w) { relayoutToolWindow(w); };
        toolWindows_[std::size_t(entry.number)] = window;
        const bool rightSide =
            entry.number <= 3 || entry.number == 7 || entry.number == 17 || entry.number == 18;
        addDockWidget(rightSide ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, window);
    }
    // Windows 12, 14, 15 and 16 start hidden. Windows 12, 14 and 15 are also floated at 0,0 and
    // sized to their default size as the outer size. All of them except 12 stay on top of all
    // windows.
    for (int number : {12, 14, 15, 16}) {
        toolWindow(number)->hide();
    }
    for (int number : {12, 14, 15}) {
        toolWindow(number)->floatAt({0, 0});
        toolWindow(number)->hide();
        toolWindow(number)->setOnTopOfAll(number != 12);
        const QSize outer = toolWindowEntry(number)->defaultSize;
        toolWindow(number)->resize(outer);
    }
    QPalette blue = toolWindow(14)->palette();
    blue.setColor(QPalette::Window, qColorOf(0xF0D6CC));
    toolWindow(14)->setPalette(blue);
    toolWindow(14)->setAutoFillBackground(true);
    // Window 14 gets its own background, none of the dock features and an empty title-bar widget
    // in place of the default title bar.
    toolWindow(14)->setFeatures(QDockWidget::NoDockWidgetFeatures);
    toolWindow(14)->setTitleBarWidget(new QWidget(toolWindow(14)));
}

// Numbers 1 to 20 index the array. Zero, negative numbers and numbers from 21 up return null.
TSpTBXToolWindow* TForm1::toolWindow(int number) const {
    return number > 0 && number < int(toolWindows_.size()) ? toolWindows_[std::size_t(number)]
                                                           : nullptr;
}

QToolBar* TForm1::toolbar(int number) const {
    return number >= 1 && number <= 2 ? toolbars_[std::size_t(number)] : nullptr;
}

std::string TForm1::name() const {
    return objectName().toStdString();
}

WindowPlacement TForm1::placement() const {
    return placementOf(*this);
}

void TForm1::applyPlacement(const WindowPlacement& placement) {
    ::applyPlacement(*this, placement);
}

// Returns non-owning pointers. layoutComponents_ keeps ownership.
std::vector<LayoutComponent*> TForm1::layoutComponents() const {
    std::vector<LayoutComponent*> components;
    for (const auto& component : layoutComponents_) {
        components.push_back(component.get());
    }
    return components;
}

void TForm1::showStatus(const StatusLook& look) {
    statusLine_->setText(QString::fromStdString(look.text));
    QPalette colours = statusLine_->palette();
    colours.setColor(QPalette::Window, qColorOf(look.background));
    colours.setColor(QPalette::WindowText, qColorOf(look.textColor));
    statusLine_->setPalette(colours);
}

void TForm1::boardChanged(TRect changed) {
    board_->pictureChanged(qRectOf(changed));
}

void TForm1::sheetViewChanged(TRect changed) {
    pictureView_[3]->pictureChanged(qRectOf(changed));
}

void TForm1::iconViewChanged() {
    pictureView_[7]->pictureChanged();
}

void TForm1::tilePreviewChanged() {
    pictureView_[18]->pictureChanged();
}

void TForm1::tileBackgroundChanged() {
    tileBackground_->pictureChanged();
}

void TForm1::placeBoard(TPoint panelTopLeft, TPoint boardSize, bool keepSize) {
    panel1_->move(panelTopLeft.x, panelTopLeft.y);
    // Only the part of the board inside its container is rendered.
    const QRect shown =
        QRect(0, 0, boardSize.x, boardSize.y)
            .intersected(QRect(QPoint(-panelTopLeft.x, -panelTopLeft.y), scrollBox1_->size()));
    vars().caches.boardVisibleRect =
        shown.isEmpty() ? TRect{0, 0, 1, 1}
                        : TRect{shown.left(), shown.top(), shown.right() + 1, shown.bottom() + 1};
    // keepSize updates only the position and the visible rectangle. It skips the resize, the
    // repaint and the placement of the hint.
    if (keepSize) {
        return;
    }
    panel1_->resize(boardSize.x, boardSize.y);
    board_->pictureChanged();
    // The hint is centred 4 pixels below the tile background if that is visible, otherwise below
    // the board panel. It is at least 120 pixels wide and 18 pixels high. Both widgets are
    // children of the container, so their geometries share coordinates.
    const QWidget* below =
        tileBackground_->isVisible() ? static_cast<QWidget*>(tileBackground_) : panel1_;
    const QRect under = below->geometry();
    const int width = std::max(hintLabel_->sizeHint().width(), 120);
    hintLabel_->setGeometry(under.center().x() - width / 2, under.bottom() + 4, width, 18);
}

TPoint TForm1::boardContainerSize() const {
    return {scrollBox1_->width(), scrollBox1_->height()};
}

void TForm1::placeTileBackground(TPoint topLeft, TPoint size, bool visible) {
    tileBackground_->setGeometry(topLeft.x, topLeft.y, size.x, size.y);
    tileBackground_->setVisible(visible);
    // Lowering keeps the tile background beneath the board panel and the hint.
    tileBackground_->lower();
}

void TForm1::enableZoomItems(bool zoomIn, bool zoomOut) {
    zoomItemsEnabled_ = {zoomIn, zoomOut};
    // The registry re-evaluates command states, and the zoom commands' enable checks read the new
    // flags.
    commands_->updateCommandStates();
}

void TForm1::showLayerListLoading() {
    QImage list = controls_.layerList.list->pixmap().toImage();
    // With no pixmap yet, a white image at the list's size, at least 1 by 1, gives the drawing a
    // surface.
    if (list.isNull()) {
        list = QImage(controls_.layerList.list->size().expandedTo({1, 1}), QImage::Format_RGB32);
        list.fill(Qt::white);
    }
    drawLayerListLoading(list);
    controls_.layerList.list->setPixmap(QPixmap::fromImage(list));
}

void TForm1::colorPanelsChanged() {
    // Every picture view that exists is repainted, and empty slots are skipped. The colour panels
    // then show their state.
    for (BitmapView* view : pictureView_) {
        if (view) {
            view->pictureChanged();
        }
    }
    colorPanelWindows_->showPanelState();
}

std::optional<TColor> TForm1::chooseColor(TColor initial) {
    return ColorPanelWindows::chooseColor(this, initial);
}

ModalResult TForm1::askMessage(const std::string& text, MessageKind kind,
                               std::vector<ModalResult> buttons) {
    // MessageKind is used as an index, so its order must match the order Warning, Critical,
    // Information, Question.
    static constexpr QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                                  QMessageBox::Information, QMessageBox::Question};
    QMessageBox::StandardButtons standard;
    for (ModalResult b : buttons) {
        switch (b) {
        case ModalResult::Ok:
            standard |= QMessageBox::Ok;
            break;
        case ModalResult::Cancel:
            standard |= QMessageBox::Cancel;
            break;
        case ModalResult::Yes:
            standard |= QMessageBox::Yes;
            break;
        case ModalResult::No:
            standard |= QMessageBox::No;
            break;
        // None adds no button. The set of buttons starts out empty.
        case ModalResult::None:
            break;
        }
    }
    switch (StyledMessageDlg(QString::fromStdString(text), icons[int(kind)], standard, 0, this)) {
    case QMessageBox::Ok:
        return ModalResult::Ok;
    case QMessageBox::Cancel:
        return ModalResult::Cancel;
    case QMessageBox::Yes:
        return ModalResult::Yes;
    case QMessageBox::No:
        return ModalResult::No;
    // Any result other than the four mapped buttons comes back as None.
    default:
        return ModalResult::None;
    }
}
