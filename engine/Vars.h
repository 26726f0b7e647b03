#pragma once

#include "engine/AppSettings.h"
#include "engine/Bitmap32.h"
#include "engine/Clock.h"
#include "engine/ColorPanels.h"
#include "engine/EngineView.h"
#include "engine/LogLines.h"
#include "engine/ServiceSettings.h"
#include "engine/StatusLine.h"
#include "engine/Types.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TVLProject;

// Paths of the web service, below `ServiceSettings::host`.
inline constexpr std::string_view timeUrl = "/software/tm/api/time.php";
inline constexpr std::string_view uploadUrl = "/software/tm/uploads/upload.php";
inline constexpr std::string_view uploadsUrl = "/software/tm/uploads/";
inline constexpr std::string_view runTimesUrl = "/software/tm/api/runTimes.php";
inline constexpr std::string_view settingsStoreUrl = "/software/tm/api/settings.php";
inline constexpr std::string_view helpUrl = "/software/tm/help/";
inline constexpr std::string_view manualUrl = "/software/tm/documentation/Manual.htm";
inline constexpr std::string_view quickExampleUrl = "/software/tm/documentation/AQuickExample.htm";
inline constexpr std::string_view troubleshootingUrl =
    "/software/tm/documentation/Troubleshooting.htm";
inline constexpr std::string_view updaterUrl = "/software/tm/updater";
inline constexpr std::string_view updaterListName = "files.php";
inline constexpr std::string_view updaterUser = "updater";

inline constexpr TColor statusErrorColor = StatusLine::errorColor;
inline constexpr TColor statusOkColor = StatusLine::okColor;
inline constexpr TColor hintWindowColor = 0xF0D6CC;

inline constexpr int tilePreviewColumns = 7;
inline constexpr int tilePreviewRows = 7;
inline constexpr int paletteColorCount = 400;
// [column][row]: the sheet tile (column, row) shown in that preview cell.
using TilePreviewGrid = std::array<std::array<TPoint, tilePreviewRows>, tilePreviewColumns>;

// One layer as the composed sheet shows it: outside `painted` it added nothing.
struct ComposedLayer {
    std::uint64_t uid = 0;
    bool visible = false;
    TRect painted;
};

// What `composedImage` was last built from: the composition, its background and, for the
// compositions of the current layer alone, that layer; every layer in stack order. Layers are
// named by their uid.
struct ComposedImageSource {
    int kind = -1; // -1: not built by a refresh
    TColor background = 0;
    std::uint64_t layer = 0;
    TPoint size;
    std::vector<ComposedLayer> stack;
    bool sameComposition(const ComposedImageSource& other) const {
        return kind == other.kind && background == other.background && layer == other.layer &&
               size == other.size;
    }
};

// What the last whole repaint of the sheet view drew over the composed sheet: the cell marks
// with their shift and tint, and the frame of the current cell.
struct SheetViewSource {
    bool built = false;
    std::string marks;
    TPoint shift;
    TPoint frameCell; // (-1, -1): no frame, the icon was edited
    TPoint imageSize;
    TPoint cellSize;
    TPoint lastCell;
    Bitmap32 tint;
    friend bool operator==(const SheetViewSource&, const SheetViewSource&) = default;
};

// What the last render of the board showed, besides the composed pixels.
struct BoardRenderSource {
    bool built = false;
    TRect edited; // the shown cell in the sheet, or the icon
    bool icon = false;
    int zoom = 0;
    TPoint board;
    TRect visible;
    bool grid = false;
    TColor32 gridColor = 0;
    bool rectTool = false;
    friend bool operator==(const BoardRenderSource&, const BoardRenderSource&) = default;
};

// The state that the engine, the main window and the web services share. One instance lives
// between `initGlobals` and `freeGlobals`; `vars()` reaches it.
struct Vars {
    Vars();
    ~Vars();
    Vars(const Vars&) = delete;
    Vars& operator=(const Vars&) = delete;

    // Sheet geometry and view state.
    TPoint imageSize{72, 128};
    TPoint cellSize{24, 32};
    TPoint lastCell{2, 3};
    TPoint currentCell{1, 2}; // (-1, -1): the icon is edited
    bool iconEdited() const { return currentCell == TPoint{-1, -1}; }
    TPoint animCell{0, 2};
    TPoint iconSize{32, 32};
    TPoint tileSize{32, 32};
    TPoint tilePreviewMaxIndex{6, 6};
    TilePreviewGrid tilePreviewGrid{};
    std::string selectedSubImages; // '1' or '0' per cell, row by row
    std::array<TColor, paletteColorCount> colorPalette{};
    std::int32_t workTime = 0;
    std::string projectId;
    std::uint8_t currentTool = 0;
    // Modifier keys as the message hook last saw them.
    bool shiftKeyDown = false;
    bool ctrlKeyDown = false;
    bool altKeyDown = false;
    TRect selectionRect{-1, -1, -1, -1};
    bool iconMaskEnabled = true;
    int maxZoom = 20;
    int selectionShiftX = 0; // the cell marks are shown shifted by this many cells
    int selectionShiftY = 0;
    std::string sheetSelectionBackup; // the cell marks as the image mode set them
    bool cellsCopied = false;         // cellClipboard holds the marked cells
    bool cellDragActive = false;
    TPoint cellDragStart; // column and row of the last step of a drag of the marks
    TPoint previousCell;
    TPoint usedColorScanPos; // next cell of the used-colour scan; (0, 0) starts a new one
    int updateIntervalMinutes = 10;

    // The board stroke under way.
    bool boardMouseDown = false;
    std::uint8_t boardMouseButton = 0; // 0 left, 1 right

    // Working and composed bitmaps, the floating selection and the clipboards.
    Bitmap32 currentImage;
    Bitmap32 composedImage;
    Bitmap32 currentIcon;
    Bitmap32 composedIcon;
    Bitmap32 selectionBuffer;
    Bitmap32 selectionBackup;
    bool selectionActive = false;
    bool selectionFloating = false;
    bool selectionDragging = false;
    bool filterPreviewActive = false;
    TPoint selectionStartCell{-1, -1}; // currentCell when the dragged rectangle began
    TPoint selectionDragAnchor;        // pixel of the last drag step
    Bitmap32 clipboardImage;
    TRect clipboardRect; // where the content came from, relative to the cell (or icon)
    bool clipboardFilled = false;
    Bitmap32 cellClipboard;
    Bitmap32 cellScratch;
    // A refresh redoes the working sheet and the composed sheet only where something changed
    // since the last one: `currentImage` was loaded from layer `workingImageLayer` (uid, 0 for
    // none) and the tools changed it inside `workingImageChanged` since.
    std::uint64_t workingImageLayer = 0;
    TRect workingImageChanged;
    ComposedImageSource composedImageSource;
    Bitmap32 gridOverlay;
    TColor32 gridOverlayColor = 0; // the grid colour the overlay was built with
    bool gridOverlayForIcon = false;
    std::vector<TRect> gridOverlayParts; // where the overlay is not transparent
    bool boardLayoutChanged = true;      // the grid overlay must be rebuilt
    Bitmap32 boardBitmap;
    // A render redraws only the board pixels of `composedChangedSinceRender` (pixels of the
    // composed sheet, or of the composed icon when it is shown; nothing: unknown, all) when
    // the board shows what the last render showed.
    BoardRenderSource boardRenderSource;
    std::optional<TRect> composedChangedSinceRender;
    TRect boardVisibleRect; // the part of the board on screen; empty: all of it
    TPoint boardPanelPos;   // the board panel's top-left within its container
    // The pictures of the sheet, icon, tile-preview and tile-background views.
    Bitmap32 sheetView;
    // A full refresh repaints the sheet view only where it can differ from a whole repaint:
    // where the composed sheet changed, and `sheetViewTouched` (view pixels), where cell
    // repaints drew or the composed sheet changed since the last one.
    SheetViewSource sheetViewSource;
    TRect sheetViewTouched;
    Bitmap32 iconView;
    Bitmap32 tilePreviewView;
    Bitmap32 tileBackgroundView;
    Bitmap32 sheetSelectionOverlay;
    Bitmap32 sheetMarkLayer;

    // Shared lists.
    std::vector<std::string> tipsList;
    std::vector<std::string> defaultAnimList;
    std::vector<std::string> animationList; // "#c.r@ms" entries of the Animation window
    ColorPanelState colorPanels;

    std::string programFolder; // ends in '/'
    ServiceSettings service;
    TAppSettings appSettings;
    std::unique_ptr<TVLProject> project;
    // Set by the main window: rebuilds geometry, windows and working bitmaps for
    // `appSettings.imageMode` and replaces `project` by a new blank one; the argument asks it to
    // show the mode's tool windows.
    std::function<void(bool showWindows)> refreshAfterModeChangeProc;

    // Deferred jobs: the periodic tick runs each once its due time (clock ms) has passed.
    bool refreshPending = false;
    std::int64_t refreshDueTick = 0;
    bool usedColorsPending = false;
    std::int64_t usedColorsDueTick = 0;
    bool tilePreviewPending = false;
    std::int64_t tilePreviewDueTick = 0;
    bool tileBackgroundPending = false;
    std::int64_t tileBackgroundDueTick = 0;
    bool layerListPending = false;
    std::int64_t layerListDueTick = 0;

    std::shared_ptr<const Clock> clock;
    EngineView* view = nullptr; // never null while the state exists
    StatusLine statusLine;
    LogLines logLines;
    std::mutex uploadCountLock; // guards runningUploadCount
    int runningUploadCount = 0;
    // GUI thread: an update run is under way; replaced files or settings wait for a restart.
    bool updaterRunning = false;
    bool restartRequired = false;
};

Vars& vars();
// False before initGlobals and after freeGlobals: workers that may outlive the window check it.
bool globalsReady();

// The program file's MD5 in hexadecimal, read when first asked for; any thread. Throws
// std::runtime_error when the file cannot be read.
const std::string& programMd5();
// Makes the state with its initial values and defaults; `programFolder` ends in '/'.
void initGlobals(const std::string& programFolder);
void initGlobals();
void freeGlobals();
// The record's values before a settings file is read; `folder` ends in '/'.
void setSettingsDefaults(TAppSettings& s, const std::string& folder);

// Any thread.
void showStatusMessage(const std::string& text, TColor color);
void addLogLine(const std::string& text);
void appendToLastLogLine(const std::string& text);
// GUI thread: runs the due status fade and clear steps and shows the result.
void tickStatusLine();

// Points the engine at the windows (or a test's fake); nullptr returns to a silent view.
void setEngineView(EngineView* view);
