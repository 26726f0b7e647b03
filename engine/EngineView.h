#pragma once

#include "engine/Types.h"

#include <string>

// What the status line shows.
struct StatusLook {
    std::string text;
    TColor background = 0;
    TColor textColor = 0;
    friend bool operator==(const StatusLook&, const StatusLook&) = default;
};

// What the engine tells the windows to show, and the little it reads back from them (questions
// to the user go through `EnginePrompts`). The application implements every operation, so a
// window that forgets one does not compile; tests start from `NullEngineView`.
// Calls come on the GUI thread only.
class EngineView {
public:
    virtual ~EngineView() = default;
    virtual void showStatus(const StatusLook& look) = 0;

    // The board and the views: their pictures (`boardBitmap`, `sheetView`, ...) have changed;
    // `changed` is the part of the picture that did, so that only it is shown again.
    virtual void boardChanged(TRect changed) = 0;
    virtual void sheetViewChanged(TRect changed) = 0;
    virtual void iconViewChanged() = 0;
    virtual void tilePreviewChanged() = 0;
    virtual void tileBackgroundChanged() = 0;
    // Fixes the board control to `boardSize` (unless keepSize) and places its panel at
    // `panelTopLeft` within the board's container; the hint label goes below the panel, or
    // below the tile background in the tile-set mode.
    virtual void placeBoard(TPoint panelTopLeft, TPoint boardSize, bool keepSize) = 0;
    // The client size of the container in which the board panel is centred.
    virtual TPoint boardContainerSize() const = 0;
    // Shows or hides the tile-background panel, placed at `topLeft` with `size`.
    virtual void placeTileBackground(TPoint topLeft, TPoint size, bool visible) = 0;
    virtual void enableZoomItems(bool zoomIn, bool zoomOut) = 0;
    // Writes "loading..." on the layer list (`drawLayerListLoading`) until its deferred redraw.
    virtual void showLayerListLoading() = 0;

    // The engine repainted the colour panels' pictures, shapes or markers.
    virtual void colorPanelsChanged() = 0;
    // The main window's tool setter and the tool it last replaced.
    virtual void setTool(int tool, bool force) = 0;
    virtual int previousTool() const = 0;

    // Rebuilds geometry, windows and working bitmaps for the image mode of the settings and
    // replaces the project by a new blank one; `showWindows` asks for the mode's tool windows.
    virtual void refreshAfterModeChange(bool showWindows) = 0;
    // The Edit menu's Paste and Paste Transparent items follow the board clipboard.
    virtual void enablePasteItems(bool enabled) = 0;
};
