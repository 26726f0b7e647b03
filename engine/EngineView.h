#pragma once

#include "engine/Types.h"

#include <optional>
#include <string>
#include <vector>

// What the status line shows.
struct StatusLook {
    std::string text;
    TColor background = 0;
    TColor textColor = 0;
    friend bool operator==(const StatusLook&, const StatusLook&) = default;
};

// The modal message box: what it shows and the button that closed it.
enum class MessageKind { Warning, Error, Information, Confirmation };
enum class ModalResult { None, Ok, Cancel, Yes, No };

// Everything the engine asks of the windows. The application implements it; tests fake it.
// Calls come on the GUI thread only.
class EngineView {
public:
    virtual ~EngineView() = default;
    virtual void showStatus(const StatusLook& look) { (void)look; }

    // The board and the views: their pictures (`boardBitmap`, `sheetView`, ...) have changed;
    // `changed` is the part of the picture that did, so that only it is shown again.
    virtual void boardChanged(TRect changed) { (void)changed; }
    virtual void sheetViewChanged(TRect changed) { (void)changed; }
    virtual void iconViewChanged() {}
    virtual void tilePreviewChanged() {}
    virtual void tileBackgroundChanged() {}
    // Fixes the board control to `boardSize` (unless keepSize) and places its panel at
    // `panelTopLeft` within the board's container; the hint label goes below the panel, or
    // below the tile background in the tile-set mode.
    virtual void placeBoard(TPoint panelTopLeft, TPoint boardSize, bool keepSize) {
        (void)panelTopLeft, (void)boardSize, (void)keepSize;
    }
    // The client size of the container in which the board panel is centred.
    virtual TPoint boardContainerSize() const { return {}; }
    // Shows or hides the tile-background panel, placed at `topLeft` with `size`.
    virtual void placeTileBackground(TPoint topLeft, TPoint size, bool visible) {
        (void)topLeft, (void)size, (void)visible;
    }
    virtual void enableZoomItems(bool zoomIn, bool zoomOut) { (void)zoomIn, (void)zoomOut; }
    // Writes "loading..." on the layer list (`drawLayerListLoading`) until its deferred redraw.
    virtual void showLayerListLoading() {}

    // The engine repainted the colour panels' pictures, shapes or markers.
    virtual void colorPanelsChanged() {}
    // The colour dialog, starting at `initial`; nothing when it was cancelled.
    virtual std::optional<TColor> chooseColor(TColor initial) {
        (void)initial;
        return std::nullopt;
    }
    // The main window's tool setter and the tool it last replaced.
    virtual void setTool(int tool, bool force) { (void)tool, (void)force; }
    virtual int previousTool() const { return 0; }

    // The modal message box with the given buttons; the answer of a closed box is None.
    virtual ModalResult askMessage(const std::string& text, MessageKind kind,
                                   std::vector<ModalResult> buttons) {
        (void)text, (void)kind, (void)buttons;
        return ModalResult::None;
    }
    // The "Save As..." menu command (its dialog may be cancelled).
    virtual void runSaveAsCommand() {}
    // The Edit menu's Paste and Paste Transparent items follow the board clipboard.
    virtual void enablePasteItems(bool enabled) { (void)enabled; }
    // The sprite-sheet view's popup menu at the cursor; `cellPopupItems` tells what it enables.
    virtual void openCellPopup() {}
};
