// The main window's start-up: the steps of its creation, the start-up finished call once the
// event loop runs, and the hand-off receiver.
#include "app/AnimateWindow.h"
#include "app/ColorConvert.h"
#include "app/ColorPanelWindows.h"
#include "app/CommandRegistry.h"
#include "app/Cursors.h"
#include "app/HelpPages.h"
#include "app/ImageModeSwitch.h"
#include "app/InstanceChannel.h"
#include "app/MainWindow.h"
#include "app/MenuBarText.h"
#include "app/OptionCheckBoxes.h"
#include "app/PeriodicTick.h"
#include "app/ProgramVersion.h"
#include "app/ShellState.h"
#include "app/StartupHooks.h"
#include "app/TickTimer.h"
#include "app/ToolWindow.h"
#include "app/ToolWindowLayout.h"
#include "app/ToolWindowTable.h"
#include "engine/Board.h"
#include "engine/ColorPalette.h"
#include "engine/ColorPanels.h"
#include "engine/DocumentProject.h"
#include "engine/GeneralRoutines.h"
#include "engine/Hashes.h"
#include "engine/ProjectFile.h"
#include "engine/SettingsFile.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <array>
#include <random>
#include <utility>

namespace {

constexpr const char* fileMissingText = "Error. File does not exists!";

// A white picture framed in black, as a fresh canvas shows.
void frameWhite(Bitmap32& picture, int width, int height) {
    picture.setSize(width, height, opaqueWhite);
    picture.frameRect(picture.boundsRect(), 0xFF000000);
}

// The colour list boxes show the colour when it is one of theirs.
void setColorList(QComboBox* box, TColor colour) {
    if (const int index = box->findData(QVariant::fromValue(colour)); index >= 0) {
        box->setCurrentIndex(index);
    }
}

} // namespace

void TForm1::step(const char* text) {
    if (options_.announce) {
        options_.announce(QString::fromLatin1(text));
    }
}

void TForm1::formCreate() {
    // Tool windows on top of all windows stay below this one until start-up ends.
    topmostMarks_.clear();
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* window = toolWindow(entry.number);
        topmostMarks_.push_back(window->onTopOfAll());
        window->setOnTopOfAll(false);
    }
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && globalsReady()) {
            vars().tools.shiftKeyDown = vars().tools.ctrlKeyDown = vars().tools.altKeyDown = false;
        }
    });

    step("Silence web browser ...");
    silenceBrowserSounds();
    QMetaObject::invokeMethod(this, &TForm1::WMBringToFront, Qt::QueuedConnection);

    step("Extracting settings.exe ...");
    extractAssociationHelper(options_.programFolder);
    setMenuBarRightText(menuBar(), QString());

    // The engine's state holds the board, so it is made before the board.
    step("Init project variables ...");
    initGlobals(options_.programFolder);
    setEngineView(this);
    setEnginePrompts(this);
    shellState().workTimeTick = vars().services.clock->nowMs();
    initBoard();

    step("Display version number ...");
    setWindowTitle(QStringLiteral("Tamberly 3000 (Beta Build %1)")
                       .arg(QString::fromStdString(getFileVersion())));

    step("Init variables ...");
    setSettingsDefaults(vars().services.appSettings, options_.programFolder);

    step("Read default variables ...");
    vars().doc.defaultAnimList.clear();
    for (int i = 0; i < controls_.animate.list->count(); ++i) {
        vars().doc.defaultAnimList.push_back(controls_.animate.list->item(i)->text().toStdString());
    }
    vars().doc.animationList = vars().doc.defaultAnimList;
    defaultTilePreviewGrid_ = vars().doc.tilePreviewGrid;

    step("Assign objects ...");

    step("Init canvas objects ...");
    drawFramedPictures();

    step("Loading settings ...");
    if (!loadSettingsAtStart()) {
        restoreToolWindowLayout();
    }

    step("Check verification hash ...");
    checkStatsIdentity();
    TAppSettings& s = vars().services.appSettings;
    const std::uint8_t savedMode = s.imageMode;
    if (s.imageMode == imCustom) {
        s.imageMode = imSpriteSheet;
    }
    shellState().requestedImageMode = s.imageMode;
    refreshAfterModeChange(false);
    // A session that ended in custom mode had the sprite sheet's own windows hidden by that mode;
    // they come back in front of the tabs they share a place with, once the docks have made them.
    for (int number : windowsTheModeBrings(savedMode, s.imageMode)) {
        toolWindow(number)->show();
        layout()->activate();
        toolWindow(number)->raise();
    }

    step("Create blank project ...");
    vars().doc.project = newDocumentProject(vars());
    refreshAllViews(true, false);
    drawColorPalette(paletteImage_, vars().doc.colorPalette, -1);
    layoutSheetViews(false, false);

    step("Display settings ...");
    displaySettings();

    step("More general stuff ...");
    moreGeneralStuff();

    step("Enable double buffered ...");
    colorPanelWindows_->showPanelState();

    step("Set on close events ...");
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        toolWindow(entry.number)->onClose = [this](TSpTBXToolWindow* w) { closeTool(w); };
    }

    step("Create timer ...");
    shellState().lastUpdateCheck = vars().services.clock->nowMs();
    installEditorInput();
    timer_ = new TickTimer([this] { onTimer(); },
                           [this](std::int64_t now) { return tick_->nextStepDue(now); },
                           [] { return vars().services.clock->nowMs(); }, this);
    timer_->start();

    step("Draw layer list ...");
    redrawLayerList(10);

    step("Set up windows ...");
    setUpWindows();

    step("Init Browser ...");
    initBrowser();

    step("Load cursor ...");
    loadCursors();

    settingsMenu_->menuAction()->setEnabled(true);
    placeOnMonitor();
    std::size_t mark = 0;
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        toolWindow(entry.number)->setOnTopOfAll(topmostMarks_[mark++]);
    }
    topmostMarks_.clear();
    step("All done.");
}

void TForm1::drawFramedPictures() {
    Vars& v = vars();
    frameWhite(v.caches.tilePreviewView, (v.doc.tilePreviewMaxIndex.x + 1) * v.doc.tileSize.x + 2,
               (v.doc.tilePreviewMaxIndex.y + 1) * v.doc.tileSize.y + 2);
    frameWhite(v.caches.sheetView, (v.doc.lastCell.x + 1) * v.doc.cellSize.x + 2,
               (v.doc.lastCell.y + 1) * v.doc.cellSize.y + 2);
    frameWhite(v.caches.iconView, v.doc.iconSize.x + 2, v.doc.iconSize.y + 2);
    frameWhite(v.caches.colorPanels.usedColors, 302, 102);
    ColorPanelState& panels = v.caches.colorPanels;
    panels.colorWindow.setSize(77, 77);
    panels.mixer.setSize(150, 30);
    panels.colorSelect.setSize(296, 196);
    QPixmap animation(102, 102);
    animation.fill(Qt::white);
    controls_.animation.picture->setPixmap(animation);
    colorPanelsChanged();
}

void TForm1::checkStatsIdentity() {
    TAppSettings& s = vars().services.appSettings;
    const std::string expected =
        sha256Hex(vars().services.service.apiKey + s.statsId + std::to_string(s.statsTotalTime));
    if (s.statsHash != expected) {
        s.statsId = randomId(255);
        s.statsTotalTime = 0;
    }
}

void TForm1::displaySettings() {
    updateBtns(nullptr, false);
    vars().services.appSettings.fileTypeLinked = projectFilesLinked();
    const TAppSettings& s = vars().services.appSettings;
    if (auto* time = menuBar()->cornerWidget(Qt::TopRightCorner)) {
        time->setVisible(s.showWorkTime);
    }
    for (const OptionBox& option : controls_.options) {
        option.box->setChecked(isOptionChecked(s, *option.option));
    }
    const ToolSettingsControls& settings = controls_.toolSettings;
    // The slider shows the bands, one more than the steps it stores.
    settings.mixerSteps->setValue(s.mixerSteps + 1);
    controls_.filter.onlyCurrentColor->setChecked(s.filterOnlyCurrentColor);
    settings.brushSize->setValue(s.brushSize);
    setColorList(settings.alphaColor, s.alphaColor);
    setColorList(settings.gridColor, s.gridColor);
    settings.showGrid->setChecked(s.showGrid);
    settings.brushAfterSelect->setChecked(s.brushAfterColorSelect);
    settings.rightClickAlpha->setChecked(s.alphaOnRightClick);
    colorPanelWindows_->showPanelState();
    settings.gradeRange->setValue(s.gradeRange);
    settings.gradeTwoByTwo->setChecked(s.gradeTwoByTwo);
    commands_->action(CommandId::AttachWindows)->setChecked(s.attachWindows);
}

void TForm1::moreGeneralStuff() {
    const TAppSettings& s = vars().services.appSettings;
    TSpTBXToolWindow* tips = toolWindow(12);
    const QSize tipsSize(400, 160);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    tips->floatAt(centredIn(QRect(QPoint(0, 0), screen.size()), tipsSize));
    tips->resize(tipsSize);
    const std::vector<std::string>& tipsList = vars().services.tipsList;
    if (!tipsList.empty()) {
        std::mt19937 random{std::random_device{}()};
        const std::string& tip =
            tipsList[std::uniform_int_distribution<std::size_t>(0, tipsList.size() - 1)(random)];
        controls_.tips.text->setPlainText(QString::fromStdString(tip));
    }
    tips->setVisible(s.showTipsOnStart);
    applyOptionEffects();
    updateBoardLayout(false);
    updateZoomMenuItems();
    drawColorPanels(true);
    drawColorMixer(vars().caches.colorPanels.mixer, s.mixerColor1, s.mixerColor2, s.mixerSteps);
    for (int strip = 0;
         !drawHueLightnessField(vars().caches.colorPanels.colorSelect, strip, hueFieldBandCount);
         ++strip) {
    }
    colorPanelsChanged();
    takeCommandLine();
    showStatus(vars().services.statusLine.look());
}

// The own command line is joined as given, without trimming.
void TForm1::takeCommandLine() {
    if (options_.arguments.isEmpty()) {
        return;
    }
    ShellState& shell = shellState();
    shell.commandLinePath = options_.arguments.join(QLatin1Char(' '));
    if (QFileInfo(shell.commandLinePath).isFile()) {
        shell.openCommandLinePending = true;
    } else {
        showStatusMessage(fileMissingText, statusErrorColor);
    }
}

void TForm1::setUpWindows() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TSpTBXToolWindow* about = toolWindow(15);
    about->hide();
    about->floatAt(centredIn(QRect(QPoint(0, 0), screen.size()), QSize(300, 165)));
    about->resize(300, 165);
    TSpTBXToolWindow* newVersion = toolWindow(14);
    newVersion->hide();
    const QPoint b = floatingFrame();
    newVersion->floatAt(
        {screen.width() - 226 - 2 * b.x(), screen.height() - 112 - taskbarHeight() - 2 * b.y()});
    newVersion->resize(226, 112);
}

void TForm1::initBrowser() {
    TAppSettings& s = vars().services.appSettings;
    const QString help = helpPageAddress();
    if (s.lastSeenVersion != getFileVersion()) {
        toolWindow(16)->showInFront();
        shellState().pendingHelpUrl = help + QStringLiteral("?menu=version");
        s.lastSeenVersion = getFileVersion();
    } else if (!toolWindow(16)->isHidden()) {
        shellState().pendingHelpUrl = help;
    }
}

void TForm1::WMBringToFront() {
    vars().services.logLines.setOnChange([this] {
        QMetaObject::invokeMethod(this, &TForm1::refreshNoticeBoard, Qt::QueuedConnection);
    });
    applyPlacement({vars().services.appSettings.windowLeft, vars().services.appSettings.windowTop,
                    vars().services.appSettings.windowWidth,
                    vars().services.appSettings.windowHeight,
                    vars().services.appSettings.windowState});
    ShellState& shell = shellState();
    if (vars().services.appSettings.updateOnStart) {
        shell.updateRequested = true;
    }
    shell.windowBoundsDueTick = vars().services.clock->nowMs() + 10000;
    shell.timerBusy = false;
    bringForward();
}

// A right button released anywhere ends a board stroke (it may end outside the board).
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (paletteMouseEvent(watched, event)) {
        return true;
    }
    if (event->type() == QEvent::Expose && watched == windowHandle() && !heldBackWindows_.empty() &&
        windowHandle()->isExposed()) {
        QMetaObject::invokeMethod(this, &TForm1::showHeldBackWindows, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && globalsReady()) {
        vars().tools.boardMouseDown = false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The main window goes on screen first; the floating windows follow once it is there (exposed,
// or shown minimised), raised over it, those on top of all windows last.
void TForm1::showWithFloatingWindows() {
    heldBackWindows_.clear();
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        TSpTBXToolWindow* window = toolWindow(entry.number);
        if (window->isFloating() && !window->isHidden()) {
            heldBackWindows_.push_back(window);
            window->holdBack();
        }
    }
    for (const ToolWindowEntry& entry : toolWindowEntries()) {
        toolWindow(entry.number)->putOnScreen();
    }
    show();
    holdMinimumUntilMaximised();
    applyDockSizes();
    if (isMinimized() || windowHandle()->isExposed()) {
        QMetaObject::invokeMethod(this, &TForm1::showHeldBackWindows, Qt::QueuedConnection);
    }
    // The View menu follows what start-up showed.
    updateBtns(nullptr, false);
    QMetaObject::invokeMethod(this, &TForm1::showSettingsNotice, Qt::QueuedConnection);
}

// They come up in the order they were last shown (the tips, shown last by the start-up, and a
// Notice Board shown meanwhile over the layout's windows), those on top of all windows after
// the rest.
void TForm1::showHeldBackWindows() {
    std::vector<TSpTBXToolWindow*> windows = std::exchange(heldBackWindows_, {});
    std::ranges::sort(windows, {}, [](const TSpTBXToolWindow* window) {
        return std::pair(window->onTopOfAll(), window->shownOrder());
    });
    for (TSpTBXToolWindow* window : windows) {
        window->showHeldBack();
    }
    // A toolbar the layout floated came up before the main window had a window of its own to
    // stay in front of; window managers read that at the next showing.
    for (int number = 1; number <= 2; ++number) {
        QToolBar* bar = toolbar(number);
        if (bar->isFloating() && bar->isVisible()) {
            bar->hide();
            bar->windowHandle()->setTransientParent(windowHandle());
            bar->show();
        }
    }
}

void TForm1::redrawLayerListNow() {
    const QImage list = vars().doc.project->drawLayersAsList(
        std::max(controls_.layerList.list->parentWidget()->width(), 100),
        controls_.layerList.list->parentWidget()->height(), controls_.layerList.list->font());
    controls_.layerList.list->setPixmap(QPixmap::fromImage(list));
}

void TForm1::showAnimationList() {
    AnimationListEditor shown;
    shown.entries = vars().doc.animationList;
    showAnimationEntries(*controls_.animate.list, shown);
}

void TForm1::bringForward() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

std::optional<std::int32_t> TForm1::WMCopyData(std::uint32_t id,
                                               std::span<const std::uint8_t> payload) {
    ShellState& shell = shellState();
    // The close's save question decides what becomes of a file handed over meanwhile: opened
    // here once the close is cancelled, or refused once this window is gone, so that the start
    // that brought it becomes the editor. Until then the start waits.
    const bool closing = shell.closeRunning || shell.shutdownInProgress;
    if (id == handOffId && closing && !shell.mainWindowClosed) {
        return std::nullopt;
    }
    std::int32_t result = 1;
    if (id != handOffId || shell.mainWindowClosed) {
        result = 0;
    } else {
        // A failure here must not read as a refusal: the sender would kill this copy.
        try {
            shell.commandLinePath = joinHandOffPayload(payload);
            if (!shell.commandLinePath.isEmpty()) {
                if (QFileInfo(shell.commandLinePath).isFile()) {
                    shell.openCommandLinePending = true;
                } else {
                    showStatusMessage(fileMissingText, statusErrorColor);
                }
            }
            bringForward();
            if (controls_.notices->isVisible() && controls_.notices->focusPolicy() != Qt::NoFocus) {
                controls_.notices->setFocus();
            }
        } catch (...) {
            // Accepted with nothing done.
        }
    }
    if (result == 0) {
        shell.handOffRefused = true;
    }
    return result;
}
