#pragma once

#include "engine/Bitmap32.h"
#include "engine/ColorPanels.h"
#include "engine/ComposedBelowCurrent.h"
#include "engine/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The pictures the windows show, each built from the document and kept beside the record of
// what it was built from, so that a refresh redoes only what changed.
struct ViewCaches {
    ViewCaches();

    Bitmap32 composedImage;
    ComposedImageSource composedImageSource;
    ComposedBelowCurrent composedBelowCurrent;
    Bitmap32 composedIcon;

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
    int maxZoom = 20;

    // The pictures of the sheet, icon, tile-preview and tile-background views.
    Bitmap32 sheetView;
    // A full refresh repaints the sheet view only where it can differ from a whole repaint:
    // where the composed sheet changed, and `sheetViewTouched` (view pixels), where cell
    // repaints drew or the composed sheet changed since the last one.
    SheetViewSource sheetViewSource;
    TRect sheetViewTouched;
    Bitmap32 sheetSelectionOverlay;
    Bitmap32 sheetMarkLayer;
    Bitmap32 iconView;
    Bitmap32 tilePreviewView;
    Bitmap32 tileBackgroundView;

    ColorPanelState colorPanels;
    TPoint usedColorScanPos; // next cell of the used-colour scan; (0, 0) starts a new one
    // The current layer (uid) whose pixels the scan under way or done was started for; a
    // refresh starts it again only for another layer or changed pixels.
    std::optional<std::uint64_t> usedColorScanLayer;
};
