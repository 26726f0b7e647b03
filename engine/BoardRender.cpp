/*
 * Renders the board: the edited part of the composed sheet or icon, enlarged by the board zoom
 * inside a one-pixel frame, then the grid overlay, then with the Rect tool the selection's
 * outline, and last reports the changed board rectangle to the view. The grid lives in a cached
 * board-sized overlay plus a list of its painted rectangles, rebuilt only when the board size,
 * grid colour, icon mode or layout flag changes. Each render narrows its redraw to the visible
 * part of the board and, when its inputs match the last render, to the area changed in the
 * composed bitmap since then.
 */
#include "engine/BoardRender.h"

#include "engine/Board.h"
#include "engine/SelectionRect.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <algorithm>

namespace {

// renderBoard draws the grid only from this zoom upward, even with the grid setting on.
constexpr int minGridZoom = 5;
// Delay of the tile preview job that every render arms while the image mode is the tile set.
constexpr int tilePreviewDelayMs = 250;
constexpr TColor32 frameColor = 0xFF000000;
constexpr TColor32 selectionPen = 0xFF000000;
constexpr TColor32 selectionGap = 0xFF808080;
constexpr TColor32 outlinePen = 0xFFFFFFFF;
constexpr TColor32 outlineGap = 0xFF000000;
constexpr TColor32 underlayGrey = 0xFF808080;
// The guide bars are 2 × this + 1 board pixels thick.
constexpr int guideHalfWidth = 1;

// The icon mask's field outline, in icon pixels, for a 32 × 32 icon.
constexpr TPoint guideOutline[] = {{5, 3},  {27, 3}, {27, 5}, {29, 5}, {29, 27}, {27, 27}, {27, 29},
                                   {5, 29}, {5, 27}, {3, 27}, {3, 5},  {5, 5},   {5, 3}};

// Clips the part to the overlay, paints it in the grid colour and records it; drawGridOverlay
// blends only the recorded parts, so every painted rectangle must pass through here.
void addGridPart(ViewCaches& caches, TRect part) {
    part = intersect(part, caches.gridOverlay.boundsRect());
    if (!part.isEmpty()) {
        caches.gridOverlay.fillRect(part, caches.gridOverlayColor);
        caches.gridOverlayParts.push_back(part);
    }
}

// One board column per pixel boundary, from row 1 to the frame: a board 129 wide at zoom 8 gives
// (129 − 3) / 8 = 15 lines at x = 8, 16 … 120, each on the last board column of a picture pixel;
// the boundary after the last pixel falls on the frame and gets none.
void addCellGrid(ViewCaches& caches, TPoint board, int z) {
    for (int i = 1; i <= (board.x - 3) / z; ++i) {
        addGridPart(caches, {z * i, 1, z * i + 1, board.y - 1});
    }
    for (int i = 1; i <= (board.y - 3) / z; ++i) {
        addGridPart(caches, {1, z * i, board.x - 1, z * i + 1});
    }
}

// Lines i = 3 .. n − 2; the two outermost at each side are shorter, around the mask's notches.
void addIconGridLines(ViewCaches& caches, int extent, int across, int z, bool vertical) {
    const int n = (extent - 3) / z;
    for (int i = 3; i <= n - 2; ++i) {
        const bool notched = i == 3 || i == 4 || i == n - 3 || i == n - 2;
        const int keep = notched ? 5 : 3;
        const int from = keep * z + 1;
        const int to = across - 1 - keep * z;
        addGridPart(caches, vertical ? TRect{z * i, from, z * i + 1, to}
                                     : TRect{from, z * i, to, z * i + 1});
    }
}

// Turns each pair of consecutive outline points into a bar: vertical bars are centred on column
// p.x × z, horizontal ones start at row p.y × z, each 2 × guideHalfWidth + 1 thick. The outline is
// scaled only by z, so at zoom 8 the segment (5, 3)–(27, 3) becomes the rectangle {40, 24, 217,
// 27}.
void addIconGuides(ViewCaches& caches, int z) {
    for (std::size_t k = 0; k + 1 < std::size(guideOutline); ++k) {
        const TPoint p = guideOutline[k];
        const TPoint q = guideOutline[k + 1];
        if (p.x == q.x) {
            const int a = std::min(p.y, q.y);
            const int b = std::max(p.y, q.y);
            addGridPart(caches, {p.x * z - guideHalfWidth, a * z + 1, p.x * z + guideHalfWidth + 1,
                                 b * z + 2});
        } else {
            const int a = std::min(p.x, q.x);
            const int b = std::max(p.x, q.x);
            // Horizontal bars start at the row itself, not centred on it.
            addGridPart(caches, {a * z, p.y * z, b * z + 1, p.y * z + 2 * guideHalfWidth + 1});
        }
    }
}

// Keeps the overlay while its size, colour and icon mode match and the layout flag is clear;
// otherwise clears the flag and rebuilds the whole overlay and its part list from a transparent
// board: mask lines and guides for the icon, the plain cell grid otherwise.
void rebuildGridIfNeeded(const Document& doc, ViewCaches& caches, const ProgramServices& services,
                         TPoint board, int z) {
    const TColor32 color = toColor32(services.appSettings.gridColor, 255);
    const bool forIcon = doc.iconEdited();
    if (caches.gridOverlay.width() == board.x && caches.gridOverlay.height() == board.y &&
        caches.gridOverlayColor == color && caches.gridOverlayForIcon == forIcon &&
        !caches.boardLayoutChanged) {
        return;
    }
    caches.boardLayoutChanged = false;
    caches.gridOverlay.setSize(board.x, board.y, transparentWhite);
    caches.gridOverlay.setDrawMode(DrawMode::Blend);
    caches.gridOverlayColor = color;
    caches.gridOverlayForIcon = forIcon;
    caches.gridOverlayParts.clear();
    if (forIcon) {
        addIconGridLines(caches, board.x, board.y, z, true);
        addIconGridLines(caches, board.y, board.x, z, false);
        addIconGuides(caches, z);
    } else {
        addCellGrid(caches, board, z);
    }
}

// Draws the overlay in blend mode; only its non-transparent parts can change the board. Row by
// row, so that the many one-pixel-wide grid columns cost no walk down the board's memory.
void drawGridOverlay(ViewCaches& caches, TRect clip) {
    // Parts outside the clip are dropped once, so each row only tests the rectangles that can
    // touch the redrawn area.
    std::vector<TRect> parts;
    for (const TRect& part : caches.gridOverlayParts) {
        const TRect r = intersect(part, clip);
        if (!r.isEmpty()) {
            parts.push_back(r);
        }
    }
    for (int y = clip.top; y < clip.bottom; ++y) {
        const TColor32* from = caches.gridOverlay.scanLine(y);
        TColor32* to = caches.boardBitmap.scanLine(y);
        for (const TRect& r : parts) {
            if (y >= r.top && y < r.bottom) {
                blendRow(from + r.left, to + r.left, r.width());
            }
        }
    }
}

// The rectangle shown as the selection: the active selection or the one being dragged.
bool shownSelectionRect(const ToolState& tools, TRect& rect) {
    // An active selection is used as stored; one still being dragged can have its corners in
    // either order and is normalized, and noSelection means nothing is shown.
    if (tools.selectionActive) {
        rect = tools.selectionRect;
        return true;
    }
    if (tools.selectionRect == noSelection) {
        return false;
    }
    rect = normalizeRect(tools.selectionRect);
    return true;
}

// A selection line: a grey band three pixels wide under a dotted line of `pen` on `gap`.
void drawSelectionLine(Bitmap32& board, SelectionLine line, TColor32 pen, TColor32 gap) {
    // Works along one axis and always leaves out `to`: from (10, 5) to (4, 5) sets x = 5 … 10,
    // from (4, 5) to (10, 5) sets x = 4 … 9.
    const bool horizontal = line.from.y == line.to.y;
    const int from = horizontal ? line.from.x : line.from.y;
    const int to = horizontal ? line.to.x : line.to.y;
    const int at = horizontal ? line.from.y : line.from.x;
    const int low = std::min(from, to);
    const int high = std::max(from, to); // the end point is excluded
    const int first = from <= to ? low : low + 1;
    const int last = from <= to ? high - 1 : high;
    if (first > last) {
        return;
    }
    // The grey band reaches one pixel past each end and each side of the dotted line.
    const TRect band = horizontal ? TRect{first - 1, at - 1, last + 2, at + 2}
                                  : TRect{at - 1, first - 1, at + 2, last + 2};
    board.fillRect(band, underlayGrey);
    for (int i = first; i <= last; ++i) {
        const int x = horizontal ? i : at;
        const int y = horizontal ? at : i;
        if (board.contains(x, y)) {
            // The pattern follows the board position, two pixels of pen then two of gap, so lines
            // meeting at a corner and later renders line up.
            board.setPixel(x, y, ((x + y) & 2) == 0 ? pen : gap);
        }
    }
}

// Moves a line into the edited part and scales it; without the frame's +1, picture edge k lands on
// board column k × z, the grid column just before pixel k's first board column 1 + k × z.
SelectionLine toBoard(SelectionLine line, TPoint offset, int z) {
    return {{(line.from.x + offset.x) * z, (line.from.y + offset.y) * z},
            {(line.to.x + offset.x) * z, (line.to.y + offset.y) * z}};
}

void drawSelection(const ToolState& tools, ViewCaches& caches, TPoint origin, int z) {
    TRect r;
    if (!shownSelectionRect(tools, r)) {
        return;
    }
    const TPoint offset{-origin.x, -origin.y};
    // Each side starts at the corner where the previous one ends and leaves out its own end, so
    // every corner is drawn once.
    const SelectionLine sides[] = {{{r.left, r.top}, {r.right, r.top}},
                                   {{r.right, r.top}, {r.right, r.bottom}},
                                   {{r.right, r.bottom}, {r.left, r.bottom}},
                                   {{r.left, r.bottom}, {r.left, r.top}}};
    for (const SelectionLine& side : sides) {
        drawSelectionLine(caches.boardBitmap, toBoard(side, offset, z), selectionPen, selectionGap);
    }
    // The content outline is added only for a floating, active selection that is not being
    // dragged, placed at the selection's top-left.
    if (tools.selectionFloating && tools.selectionActive && !tools.selectionDragging) {
        const TPoint at{r.left - origin.x, r.top - origin.y};
        for (const SelectionLine& line : contentOutline(tools.selectionBuffer)) {
            drawSelectionLine(caches.boardBitmap, toBoard(line, at, z), outlinePen, outlineGap);
        }
    }
}

// Runs of positions 0..count−1 where `on` holds, each as one line along the given axis.
template <typename On>
void addRuns(std::vector<SelectionLine>& lines, int count, On on, bool horizontal, int at) {
    int start = -1;
    // Runs to count inclusive so that a run reaching the last position closes at i = count:
    // positions 2, 3 and 4 of 6 give one line from 2 to 5, end excluded.
    for (int i = 0; i <= count; ++i) {
        const bool inside = i < count && on(i);
        if (inside && start < 0) {
            start = i;
        } else if (!inside && start >= 0) {
            lines.push_back(horizontal ? SelectionLine{{start, at}, {i, at}}
                                       : SelectionLine{{at, start}, {at, i}});
            start = -1;
        }
    }
}

// The board pixels that show the picture pixels `r`, for a picture whose pixel `origin` is
// the board's first.
TRect zoomedOnBoard(TRect r, TPoint origin, int z) {
    // The +1 skips the frame: picture rect {4, 4, 6, 6} with origin (0, 0) at zoom 8 covers board
    // {33, 33, 49, 49}.
    return {1 + (r.left - origin.x) * z, 1 + (r.top - origin.y) * z, 1 + (r.right - origin.x) * z,
            1 + (r.bottom - origin.y) * z};
}

} // namespace

std::vector<SelectionLine> contentOutline(const Bitmap32& b) {
    std::vector<SelectionLine> lines;
    const int w = b.width();
    const int h = b.height();
    // An empty buffer has no outline.
    if (w == 0 || h == 0) {
        return lines;
    }
    auto alpha = [&b](int x, int y) { return alphaOf(b.pixel(x, y)); };
    // Outer edges: top and bottom at rows 0 and h, left and right at columns 0 and w, around
    // pixels with any alpha.
    addRuns(
        lines, w, [&](int x) { return alpha(x, 0) != 0; }, true, 0);
    addRuns(
        lines, w, [&](int x) { return alpha(x, h - 1) != 0; }, true, h);
    addRuns(
        lines, h, [&](int y) { return alpha(0, y) != 0; }, false, 0);
    addRuns(
        lines, h, [&](int y) { return alpha(w - 1, y) != 0; }, false, w);
    // Inner boundaries between rows y and y + 1 lie at line y + 1; they are drawn wherever the
    // alpha differs, so two different partial alphas are outlined too.
    for (int y = 0; y + 1 < h; ++y) {
        addRuns(
            lines, w, [&](int x) { return alpha(x, y) != alpha(x, y + 1); }, true, y + 1);
    }
    for (int x = 0; x + 1 < w; ++x) {
        addRuns(
            lines, h, [&](int y) { return alpha(x, y) != alpha(x + 1, y); }, false, x + 1);
    }
    return lines;
}

void renderBoard() {
    Vars& v = vars();
    // Armed on every render, whatever changed.
    if (v.services.appSettings.imageMode == imTileSet) {
        armDeferred(DeferredJob::TilePreview, tilePreviewDelayMs);
    }
    const bool rectTool = v.tools.currentTool == toolRect;
    const Bitmap32& composed = v.doc.iconEdited() ? v.caches.composedIcon : v.caches.composedImage;
    const TRect edited = editedRect();
    const TPoint origin{edited.left, edited.top};
    // The selection is drawn onto a copy of the edited part, so that a render never changes
    // the composed bitmaps (a second render would blend the floating content twice).
    Bitmap32 withSelection;
    const Bitmap32* shown = &composed;
    TRect shownRect = edited;
    // Only with the Rect tool and an active selection: the buffer is drawn at the selection's
    // place in the copy, blended when floating and opaque otherwise; the copy starts at the edited
    // part's origin, so its bounds stand for `edited`.
    if (rectTool && v.tools.selectionActive) {
        withSelection = composed.copyRect(edited);
        withSelection.draw(v.tools.selectionRect.left - origin.x,
                           v.tools.selectionRect.top - origin.y, v.tools.selectionBuffer,
                           v.tools.selectionBuffer.boundsRect(),
                           v.tools.selectionFloating ? DrawMode::Blend : DrawMode::Opaque);
        shown = &withSelection;
        shownRect = withSelection.boundsRect();
    }

    const int z = boardZoom();
    const TPoint board = boardSize();
    const bool resized =
        v.caches.boardBitmap.width() != board.x || v.caches.boardBitmap.height() != board.y;
    // A new board is filled with the frame colour, so its frame needs no drawing.
    if (resized) {
        v.caches.boardBitmap.setSize(board.x, board.y, frameColor);
    }
    // Redraws stay inside the frame and, when a visible part is known, inside that part.
    TRect clip{1, 1, board.x - 1, board.y - 1};
    if (!v.caches.boardVisibleRect.isEmpty()) {
        clip = intersect(clip, v.caches.boardVisibleRect);
    }
    const bool grid = v.services.appSettings.showGrid && z >= minGridZoom;
    const BoardRenderSource source{true,
                                   edited,
                                   v.doc.iconEdited(),
                                   z,
                                   board,
                                   v.caches.boardVisibleRect,
                                   grid,
                                   toColor32(v.services.appSettings.gridColor, 255),
                                   rectTool};
    // Narrowed only when the composed pixels are all that can have changed: the Rect tool or any
    // changed input keeps the full clip, and with no recorded area the clip stays full too.
    if (!rectTool && source == v.caches.boardRenderSource && v.caches.composedChangedSinceRender) {
        clip = intersect(clip, zoomedOnBoard(*v.caches.composedChangedSinceRender, origin, z));
    }
    // A new board is made in the frame's colour; only a selection line can cross the frame.
    const bool reframe = rectTool || v.caches.boardRenderSource.rectTool;
    v.caches.boardRenderSource = source;
    // Reset to an engaged empty area, which the changes made before the next render widen.
    v.caches.composedChangedSinceRender = TRect{};
    drawZoomed(v.caches.boardBitmap, {1, 1}, clip, *shown, shownRect, z);
    // Repainting the frame after the picture erases the selection lines the last render left on
    // it.
    if (reframe) {
        v.caches.boardBitmap.frameRect(v.caches.boardBitmap.boundsRect(), frameColor);
    }

    // The grid goes over the zoomed pixels and under the selection.
    if (grid) {
        rebuildGridIfNeeded(v.doc, v.caches, v.services, board, z);
        drawGridOverlay(v.caches, clip);
    }
    if (rectTool) {
        drawSelection(v.tools, v.caches, origin, z);
    }
    // The selection and the frame it crosses may change anywhere.
    v.services.view->boardChanged(resized || reframe ? v.caches.boardBitmap.boundsRect() : clip);
}
