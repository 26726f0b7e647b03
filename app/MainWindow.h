#pragma once

#include "app/SettingsLayout.h"
#include "app/ToolWindowControls.h"
#include "engine/Bitmap32.h"
#include "engine/ColorPanelInput.h"
#include "engine/Document.h"
#include "engine/EnginePrompts.h"
#include "engine/EngineView.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

class AppMessageHandler;
class CommandRegistry;
class LayerListWindow;
class BitmapView;
class ColorPanelWindows;
class MainWindowHost;
class PeriodicTick;
class QLabel;
class QMenu;
class TickTimer;
class QToolBar;
class QWidget;
class TForm3;
class TSpTBXToolWindow;
struct DockPlan;
struct ShutdownSteps;

// The palette entry under a point of the palette picture (its 1-pixel frame maps inside).
int paletteIndexAt(TPoint point);

// What the program entry gives the main window.
struct StartupOptions {
    QStringList arguments;                        // 1..n
    std::string programFolder;                    // ends in '/'
    std::function<void(const QString&)> announce; // shows a start-up step's text
};

// The editor's main window: the board in the centre, the tool windows, toolbars and
// menus around it. Creating it runs the whole start-up; it stays hidden until the first tick.
class TForm1 : public QMainWindow, public EngineView, public EnginePrompts, public LayoutForm {
    Q_OBJECT
public:
    explicit TForm1(StartupOptions options, QWidget* parent = nullptr);
    ~TForm1() override;

    // Hand-off receiver: 1 accepted, 0 refused, nothing while a close is deciding.
    std::optional<std::int32_t> WMCopyData(std::uint32_t id, std::span<const std::uint8_t> payload);

    // The commands of the menus, toolbars and tool-window buttons.
    CommandRegistry& commands() const { return *commands_; }

    // Tool windows and the View menu.
    TSpTBXToolWindow* toolWindow(int number) const;
    QToolBar* toolbar(int number) const;
    void updateBtns(QWidget* window, bool showAll);
    void closeTool(QWidget* window);
    void restoreToolWindowLayout();
    // The docked windows in the default layout's columns; with `onlyWithPicturesWhole` only when
    // that shows the mode's pictures whole. True when they were docked.
    bool dockInDefaultColumns(bool onlyWithPicturesWhole);
    void placeOnMonitor();
    void placeInfoWindows(bool keepOnScreen);
    void refreshNoticeBoard();

    // Image modes.
    void handleSetImageMode();
    void createNewProject();
    void setCustomFormatDialog(TForm3* dialog);

    // The settings file with this window's layout.
    bool settings(bool save);
    void applyOptionEffects();
    void orderDockedWindows();
    bool dockedWindowsFit() const;

    // File, exchange, web and help commands.
    void saveCommand();
    void saveButtonCommand();
    void openProjectDialog();
    void importPicture(bool icon);
    void exportPicture(bool icon);
    void clearSheet();
    void fillWithTileCommand();
    void exportTilePreview();
    void exportGifCommand();
    void importPalette();
    void exportPalette();
    void paletteClick(TPoint point, PanelButton button, bool ctrl);
    void exportToWeb();
    void setSaver(const std::string& id);
    void setLoader(const std::string& id);
    void restartCommand();

    // LayoutForm
    std::string name() const override;
    WindowPlacement placement() const override;
    void applyPlacement(const WindowPlacement& placement) override;
    std::vector<LayoutComponent*> layoutComponents() const override;

    // EngineView
    void showStatus(const StatusLook& look) override;
    void boardChanged(TRect changed) override;
    void sheetViewChanged(TRect changed) override;
    void iconViewChanged() override;
    void tilePreviewChanged() override;
    void tileBackgroundChanged() override;
    void placeBoard(TPoint panelTopLeft, TPoint boardSize, bool keepSize) override;
    TPoint boardContainerSize() const override;
    void placeTileBackground(TPoint topLeft, TPoint size, bool visible) override;
    void enableZoomItems(bool zoomIn, bool zoomOut) override;
    void showLayerListLoading() override;
    void colorPanelsChanged() override;
    void enablePasteItems(bool enabled) override;
    void refreshAfterModeChange(bool showWindows) override;

    // Tools and input.
    void setTool(int tool, bool force) override;
    int previousTool() const override;
    PeriodicTick& periodicTick();

    // EnginePrompts, modal on this window; the menus ask their own questions through it too.
    ModalResult askMessage(const std::string& text, MessageKind kind,
                           std::vector<ModalResult> buttons) override;
    std::optional<TColor> chooseColor(TColor initial) override;
    void runSaveAsCommand() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Widget tree, built before the start-up steps.
    void buildCentre();
    void buildMenus();
    void buildToolbars();
    void buildToolWindows();
    QWidget* buildToolWindowContent(int number);
    QWidget* layerListContent();
    QWidget* animationContent();
    QWidget* sheetContent();
    QWidget* filterContent();
    QWidget* toolSettingsContent();
    QWidget* mixerContent();
    QWidget* tipsContent();
    QWidget* newVersionContent();
    QWidget* aboutContent();
    QWidget* animateContent();
    QWidget* pictureContent(int number);
    void connectViewMenu();
    void connectOptionBoxes();
    void connectFileCommands();
    void connectExchangeCommands();
    void connectWebCommands();
    void connectHelpCommands();
    void connectEditCommands();
    void connectLayerMenu();
    void showLoadedProject();
    bool paletteMouseEvent(QObject* watched, QEvent* event);
    ShutdownSteps shutdownSteps();
    void saveSettingsForShutdown();
    bool settingsFileReplaceable(const std::string& fileName) const;
    SettingsFileRead loadSettings(const std::string& fileName);
    void hideForShutdown();
    std::unique_ptr<LayoutComponent> makeLayoutComponent(const QString& name);

    // Start-up.
    void formCreate();
    void step(const char* text);
    void checkStatsIdentity();
    void displaySettings();
    void moreGeneralStuff();
    void setUpWindows();
    void initBrowser();
    void takeCommandLine();
    bool loadSettingsAtStart();
    void keepDamagedSettings(const std::string& fileName);
    void showSettingsNotice();
    void WMBringToFront();
    void onTimer();
    void showWithFloatingWindows();
    void showHeldBackWindows();
    void installEditorInput();
    void connectToolItems();
    void checkToolItems();

    void relayoutToolWindow(TSpTBXToolWindow* window);
    // The windows of the image mode that show a picture: the sheet first.
    std::vector<TSpTBXToolWindow*> modePictures() const;
    // True when every picture shows whole.
    bool fitPictureWindows(const std::vector<TSpTBXToolWindow*>& pictures);
    void fitModePictures(bool mayArrange = false);
    // The windows the default layout docks in its order, with the client and outer sizes it
    // gives them, their least widths and whether the mode shows them.
    struct DefaultDocking {
        std::vector<TSpTBXToolWindow*> windows;
        std::vector<QSize> clientSizes;
        std::vector<QSize> sizes;
        std::vector<int> leastWidths;
        std::vector<bool> shown;
        // The widest of `pictures` in each column of `plan`, 0 for none.
        std::vector<int> pictureWidths(const DockPlan& plan,
                                       const std::vector<TSpTBXToolWindow*>& pictures) const;
        std::vector<int> columnWidths(const DockPlan& plan,
                                      const std::vector<TSpTBXToolWindow*>& pictures,
                                      int screenWidth) const;
        bool showsWhole(const DockPlan& plan, const std::vector<TSpTBXToolWindow*>& pictures,
                        int screenWidth, int columnHeight) const;
    };
    DefaultDocking defaultDocking() const;
    // The windows in view in one column of a side dock, those behind their tabs, and the
    // column's width.
    struct DockColumn {
        std::vector<TSpTBXToolWindow*> windows;
        std::vector<TSpTBXToolWindow*> behindTabs;
        int width = 0;
    };
    std::vector<DockColumn> sideColumns() const;
    int defaultOuterWidth(const TSpTBXToolWindow* window) const;
    bool fitPicturesInColumn(const DockColumn& column,
                             const std::vector<TSpTBXToolWindow*>& pictures,
                             const std::map<const TSpTBXToolWindow*, QSize>& wants);
    void dockInColumns(const std::vector<TSpTBXToolWindow*>& windows,
                       const std::vector<bool>& shown, const DockPlan& plan);
    // A dock's rows (columns in a side dock), each the windows along it.
    struct DockRows {
        Qt::DockWidgetArea area;
        std::vector<std::vector<TSpTBXToolWindow*>> rows;
    };
    // (the window in a place, the window that shares it as a tab)
    using DockTabs = std::vector<std::pair<TSpTBXToolWindow*, TSpTBXToolWindow*>>;
    void dockRows(const std::vector<DockRows>& docks, const DockTabs& tabs);
    // The way a dock's rows run: down a side dock, across a top or bottom one.
    static Qt::Orientation alongDock(Qt::DockWidgetArea area);
    // The windows of the pending rows come to the front of their places; the rows take their
    // sizes once this window has its size.
    void settleDockedRows();
    void applyDockSizes();
    bool atItsMaximisedSize() const;
    void holdMinimumUntilMaximised();
    void releaseHeldMinimum();
    bool behindATab(const TSpTBXToolWindow* window) const;
    bool sharesItsPlace(QDockWidget* window) const;
    void bringForward();
    void drawFramedPictures();
    void redrawLayerListNow();
    void showAnimationList();
    QPoint floatingFrame() const;
    int taskbarHeight() const;
    int toolbarsBottom(const QRect& work) const;

    StartupOptions options_;
    CommandRegistry* commands_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* layerMenu_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
    bool pasteItemsEnabled_ = false;
    std::array<bool, 2> zoomItemsEnabled_{true, true}; // in, out
    std::array<TSpTBXToolWindow*, 21> toolWindows_{};
    std::array<QToolBar*, 3> toolbars_{};
    std::vector<std::unique_ptr<LayoutComponent>> layoutComponents_;
    QWidget* scrollBox1_ = nullptr;
    QWidget* panel1_ = nullptr;
    BitmapView* board_ = nullptr;
    BitmapView* tileBackground_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* statusLine_ = nullptr;
    ToolWindowControls controls_;
    std::array<BitmapView*, 21> pictureView_{}; // the picture of each tool window that shows one
    Bitmap32 paletteImage_;
    TilePreviewGrid defaultTilePreviewGrid_{};
    LayerListWindow* layerListWindow_ = nullptr;
    TickTimer* timer_ = nullptr;
    TForm3* customFormat_ = nullptr;
    ColorPanelWindows* colorPanelWindows_ = nullptr;
    QPoint recordedWindowPos_;
    bool windowBoundsRecorded_ = false;
    // A settings file that start-up could not read is replaced only once it can be written; one
    // that could not be backed up is not replaced.
    enum class SettingsFileGuard { None, UnlessWritable, Always };
    SettingsFileGuard settingsFileGuard_ = SettingsFileGuard::None;
    QString settingsNotice_; // what start-up found in the settings file, told once shown
    std::vector<bool> topmostMarks_;
    std::vector<TSpTBXToolWindow*> heldBackWindows_;
    // The sizes a docked layout gives its rows of windows (columns in a side dock): each row's
    // thickness across its dock and its windows' lengths along it, applied once this window has the
    // size the layout was made for.
    struct DockedRow {
        Qt::Orientation along = Qt::Vertical;
        QList<QDockWidget*> windows;
        QList<int> lengths;
        int thickness = 0;
        // The window of `outer` size comes next along the row.
        void add(QDockWidget* window, QSize outer) {
            const bool vertical = along == Qt::Vertical;
            windows.push_back(window);
            lengths.push_back(vertical ? outer.height() : outer.width());
            thickness = std::max(thickness, vertical ? outer.width() : outer.height());
        }
    };
    std::vector<DockedRow> pendingDockSizes_;
    // A planned layout lets the pictures take their room once its rows have their sizes.
    bool fitPicturesOnceDocked_ = false;
    static void orderTabs(std::vector<TSpTBXToolWindow*>& place,
                          const std::set<TSpTBXToolWindow*>& hidden);
    static DockedRow storedRow(Qt::Orientation along,
                               const std::map<int, std::vector<TSpTBXToolWindow*>>& places);
    std::unique_ptr<MainWindowHost> editorHost_;
    std::unique_ptr<PeriodicTick> tick_;
    std::unique_ptr<AppMessageHandler> messageHandler_; // goes before the host it uses

    friend class MainWindowHost;
};
