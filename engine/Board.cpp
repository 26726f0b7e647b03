/*
 * Keeps the board's cached pictures in step with the document: the working sheet loaded from the
 * current layer, the composed sheet and icon, the framed sheet, icon and tile-preview views, and
 * the zoomed tile background. It also maps board points to edited pixels. A refresh runs
 * refreshSheetBitmaps, then refreshIconBitmaps, then, on a full refresh, repaints the views, and
 * it ends by rendering the board. State lives in the shared Vars (document, tools, caches,
 * services). Each refresh records what it composed from, so the next one redoes only the changed
 * rectangle when nothing else differs, and drawZoomed scales the pictures into every view.
 */
#include "engine/Board.h"

#include "engine/BoardRender.h"
#include "engine/CellMarks.h"
#include "engine/ColorPalette.h"
#include "engine/DocumentProject.h"
#include "engine/IconMask.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Delays in milliseconds, added to the clock's current time when a deferred job is armed.
constexpr int refreshDelayMs = 250;
constexpr int usedColorsDelayMs = 250;
constexpr int tileBackgroundDelayMs = 100;
constexpr TColor32 tileBackgroundColor = toColor32(restGrey);

// A view picture of `size` inside a one-pixel black border, kept when it has that size.
void sizeView(Bitmap32& view, TPoint size) {
    // The border adds one pixel on each side. A view that already has the framed size is kept as
    // it is, so the pixels drawn into it survive and later repaints can redraw only a part of it.
    const TPoint framed{size.x + 2, size.y + 2};
    if (view.width() != framed.x || view.height() != framed.y) {
        view.setSize(framed.x, framed.y, opaqueWhite);
        view.frameRect(view.boundsRect(), penBlack);
    }
}

// The whole of `picture` (of `size`) in its view, inside the border.
void showWhole(Bitmap32& view, const Bitmap32& picture, TPoint size) {
    sizeView(view, size);
    drawZoomed(view, {1, 1}, view.boundsRect(), picture, picture.boundsRect(), 1);
}

// A row with alpha forced opaque; a plain loop that the compiler vectorises.
void copyOpaque(const TColor32* from, TColor32* to, int count) {
    for (int i = 0; i < count; ++i) {
        // Only the alpha byte is set to 255 and the colour channels pass unchanged, so a
        // transparent pixel shows the colour it stores.
        to[i] = from[i] | 0xFF000000;
    }
}

// Where a framed view (the picture one pixel in) would change if the part `part` of `picture`
// were copied in opaque: a brush step changes a pixel of the cell, not the cell.
TRect changedInView(const Bitmap32& view, const Bitmap32& picture, TRect part) {
    // Clips part to the picture and to the view's interior: the part is shifted into view
    // coordinates, cut at the view's edges and shifted back. With a 34 × 34 view of a 32 × 32
    // picture, part {30, 30, 40, 40} becomes {30, 30, 32, 32}.
    part = intersect(intersect(part, picture.boundsRect()),
                     offsetRect(intersect(view.boundsRect(), offsetRect(part, {1, 1})), {-1, -1}));
    TRect changed;
    if (part.isEmpty()) {
        return changed;
    }
    for (int y = part.top; y < part.bottom; ++y) {
        const TColor32* from = picture.scanLine(y);
        const TColor32* to = view.scanLine(y + 1) + 1;
        // Most rows are the same: a test of the whole row without a branch comes first.
        TColor32 differing = 0;
        for (int x = part.left; x < part.right; ++x) {
            differing |= (from[x] | 0xFF000000) ^ to[x];
        }
        if (differing == 0) {
            continue;
        }
        // Both scans stop inside the row, because a differing pixel is known to exist. Pixels are
        // compared with alpha forced opaque, as copyOpaque writes them, and the spans are added in
        // view coordinates.
        int left = part.left;
        while ((from[left] | 0xFF000000) == to[left]) {
            ++left;
        }
        int right = part.right;
        while ((from[right - 1] | 0xFF000000) == to[right - 1]) {
            --right;
        }
        changed = unionRect(changed, {left + 1, y + 1, right + 1, y + 2});
    }
    return changed;
}

void repaintIconView(const Document& doc, ViewCaches& caches, const ProgramServices& services) {
    showWhole(caches.iconView, caches.composedIcon, doc.iconSize);
    services.view->iconViewChanged();
}

// The three ways the composed sheet and icon are built: from every visible layer, from the working
// layer as it is, or from the working layer over the alpha colour.
enum CompositionKind { composeLayers, composeCurrentAsIs, composeCurrentOnAlpha };

int compositionKind(std::uint8_t tool) {
    // The swap tool shows the working picture as it is, and the alpha tools show it over the alpha
    // colour. Any other tool shows the layers.
    switch (tool) {
    case toolSwap:
        return composeCurrentAsIs;
    case toolAlpha:
    case toolFillAlpha:
        return composeCurrentOnAlpha;
    default:
        return composeLayers;
    }
}

ComposedImageSource composedImageSourceNow(const Document& doc, const ToolState& tools,
                                           const ProgramServices& services) {
    // Records what the composition depends on; this record is compared with the last one to decide
    // whether a partial recomposition is enough. The current layer is recorded only for the kinds
    // that show it, so with the layers' composition a change of current layer alone does not force
    // a whole redraw. The stack holds every layer, visible or not, together with its painted
    // rectangle.
    const TVLProject& project = *doc.project;
    ComposedImageSource source;
    source.kind = compositionKind(tools.currentTool);
    source.size = doc.imageSize;
    if (source.kind == composeCurrentOnAlpha) {
        source.background = services.appSettings.alphaColor;
    }
    if (source.kind != composeLayers && project.currentLayerValid()) {
        source.layer = project.layer(project.current).uid;
    }
    for (int i = 0; i < project.count(); ++i) {
        const TLayerRec& l = project.layer(i);
        source.stack.push_back({l.uid, l.visible, l.imagePainted});
    }
    return source;
}

// Where the composition of the layers changes from the stack `before` to `after`, beyond the
// changes of the layers' pixels: the layers the two have in common at the top and at the
// bottom, with the same visibility, compose as before; those in between count where they
// were or are painted and visible.
TRect restackedRect(const std::vector<ComposedLayer>& before,
                    const std::vector<ComposedLayer>& after) {
    auto same = [](const ComposedLayer& a, const ComposedLayer& b) {
        return a.uid == b.uid && a.visible == b.visible;
    };
    // Example: with before [A, B, C, D] and after [A, C, B, D], all visible, top and bottom are
    // each 1, so the painted rectangles of B and C count. For equal stacks, top reaches their size
    // and nothing counts. A layer appended at the end counts alone.
    const std::size_t common = std::min(before.size(), after.size());
    std::size_t top = 0;
    while (top < common && same(before[top], after[top])) {
        ++top;
    }
    std::size_t bottom = 0;
    // The bound common − top keeps the scan from the back from running into the entries already
    // matched from the front.
    while (bottom < common - top &&
           same(before[before.size() - 1 - bottom], after[after.size() - 1 - bottom])) {
        ++bottom;
    }
    TRect changed;
    // The visible entries of both stacks count, so a layer that was hidden, removed or moved is
    // redrawn where it was shown and where it now is.
    for (const auto* stack : {&before, &after}) {
        for (std::size_t i = top; i + bottom < stack->size(); ++i) {
            if ((*stack)[i].visible) {
                changed = unionRect(changed, (*stack)[i].painted);
            }
        }
    }
    return changed;
}

// The composed sheet, whole or (`part`) only inside a rectangle.
void composeImage(const Document& doc, const ToolState& tools, ViewCaches& caches,
                  const ProgramServices& services, const TRect* part) {
    const TVLProject& project = *doc.project;
    switch (compositionKind(tools.currentTool)) {
    case composeCurrentAsIs:
        if (part) {
            caches.composedImage.draw(part->left, part->top, doc.currentImage, *part,
                                      DrawMode::Opaque);
        } else {
            caches.composedImage = doc.currentImage;
        }
        break;
    case composeCurrentOnAlpha:
        if (part) {
            project.drawLayerOnBitmap(caches.composedImage, true, services.appSettings.alphaColor,
                                      *part);
        } else {
            project.drawLayerOnBitmap(caches.composedImage, true, services.appSettings.alphaColor);
        }
        break;
    default:
        if (part) {
            // The next edits are expected in the edited cell.
            const TRect keep = doc.iconEdited() ? TRect{} : cellRect(doc, doc.currentCell);
            project.drawAllVisibleLayers(caches.composedImage, *part, keep,
                                         caches.composedBelowCurrent);
        } else {
            project.drawAllVisibleLayers(caches.composedImage, caches.composedBelowCurrent);
        }
        break;
    }
}

// Reloads the working sheet from the current layer and recomposes the sheet. Where the last
// refresh left both in step with the same layers, only the part that changed since is redone:
// what the layers report as changed and what the tools changed in the working sheet. Returns
// that part, or nothing when the whole sheet was redone.
std::optional<TRect> refreshSheetBitmaps(Document& doc, const ToolState& tools, ViewCaches& caches,
                                         const ProgramServices& services) {
    TVLProject& project = *doc.project;
    project.forgetChangedBelow(caches.composedBelowCurrent);
    // The tools' record is cleared once it has been taken into changed, so the next refresh does
    // not redo it.
    TRect changed = unionRect(project.takeUnshownImageRect(), doc.workingImageChanged);
    doc.workingImageChanged = {};
    const bool layerValid = project.currentLayerValid();
    const std::uint64_t layer = layerValid ? project.layer(project.current).uid : 0;
    ComposedImageSource source = composedImageSourceNow(doc, tools, services);
    // The working sheet can be reloaded in part only when it was last loaded from this same valid
    // layer and still matches that layer's size.
    const bool workingKnown = layerValid && doc.workingImageLayer == layer &&
                              doc.currentImage.sameSize(project.layer(project.current).image);
    // The layers' composition reads the layers alone; the others show the working sheet.
    const bool ofLayers = source.kind == composeLayers;
    // A partial recomposition needs an equal composition record and a composed sheet of the
    // sheet's size. The kinds that show the working sheet also need the working sheet to be known.
    const bool composedKnown = (ofLayers || workingKnown) &&
                               source.sameComposition(caches.composedImageSource) &&
                               caches.composedImage.width() == doc.imageSize.x &&
                               caches.composedImage.height() == doc.imageSize.y;
    if (composedKnown && ofLayers) {
        changed = unionRect(changed, restackedRect(caches.composedImageSource.stack, source.stack));
    }
    // The working sheet is reloaded before composing, because composeCurrentAsIs copies from it.
    if (workingKnown) {
        project.drawLayerOnBitmap(doc.currentImage, false, 0, changed);
    } else {
        project.drawLayerOnBitmap(doc.currentImage, false, 0);
    }
    doc.workingImageLayer = layer;
    composeImage(doc, tools, caches, services, composedKnown ? &changed : nullptr);
    caches.composedImageSource = std::move(source);
    // The rectangle gathered since the last render grows only while every refresh since then was
    // partial. Once reset, it stays reset here.
    if (composedKnown && caches.composedChangedSinceRender) {
        caches.composedChangedSinceRender = unionRect(*caches.composedChangedSinceRender, changed);
    } else {
        caches.composedChangedSinceRender.reset();
    }
    return composedKnown ? std::optional<TRect>(changed) : std::nullopt;
}

// Returns whether the working icon changed.
bool refreshIconBitmaps(Document& doc, const ToolState& tools, ViewCaches& caches,
                        const ProgramServices& services) {
    const TVLProject& project = *doc.project;
    // The board shows the icon only while it is edited.
    if (doc.iconEdited()) {
        caches.composedChangedSinceRender.reset();
    }
    // The working icon is compared before and after a whole reload. Only the working icon counts,
    // not the composed icon.
    const Bitmap32 iconBefore = doc.currentIcon;
    project.drawIconOnBitmap(doc.currentIcon, false, 0);
    switch (compositionKind(tools.currentTool)) {
    case composeCurrentAsIs:
        caches.composedIcon = doc.currentIcon;
        break;
    case composeCurrentOnAlpha:
        project.drawIconOnBitmap(caches.composedIcon, true, services.appSettings.alphaColor);
        break;
    default:
        // Without layers for the icon, the composed icon is a copy of the working icon, and the
        // mask applies in both cases.
        if (services.appSettings.useLayersForIcon) {
            project.drawAllVisibleIcons(caches.composedIcon);
        } else {
            caches.composedIcon = doc.currentIcon;
        }
        if (doc.iconMaskEnabled) {
            applyIconMask(caches.composedIcon);
        }
        break;
    }
    return !(doc.currentIcon == iconBefore);
}

// The overlay tint over every marked cell, drawn only inside `clip` of the view.
void drawMarkedCellTints(Bitmap32& view, TRect clip) {
    const Vars& v = vars();
    const Bitmap32& tint = v.caches.sheetSelectionOverlay;
    for (int r = 0; r <= v.doc.lastCell.y; ++r) {
        for (int c = 0; c <= v.doc.lastCell.x; ++c) {
            // Cells run from 0 to lastCell inclusive, and the + 1 skips the view's border. With 16
            // × 16 cells and a 16 × 16 tint, cell (2, 1) starts at view (33, 17). With clip {40,
            // 20, 100, 100}, the part is {40, 20, 49, 33}, drawn from tint rectangle {7, 3, 16,
            // 16}.
            const TPoint at{c * v.doc.cellSize.x + 1, r * v.doc.cellSize.y + 1};
            const TRect part = intersect(offsetRect(tint.boundsRect(), at), clip);
            if (!part.isEmpty() && cellMarked(v.doc, v.tools, c, r)) {
                view.draw(part.left, part.top, tint, offsetRect(part, {-at.x, -at.y}),
                          DrawMode::Blend);
            }
        }
    }
}

SheetViewSource sheetViewSourceNow(const Document& doc, const ToolState& tools,
                                   const ViewCaches& caches) {
    // Records what the sheet view shows besides the composed pixels. If this differs from the last
    // record, repaintSheetView redraws the whole view.
    return {true,
            doc.selectedSubImages,
            {tools.selectionShiftX, tools.selectionShiftY},
            doc.currentCell,
            doc.imageSize,
            doc.cellSize,
            doc.lastCell,
            caches.sheetSelectionOverlay};
}

// The whole sheet view: the composed sheet, the tints of the marked cells and the current
// cell's frame. `changed` (sheet pixels), when known, is where the composed sheet changed
// since the last repaint: then only that and what cell repaints touched are drawn again.
void repaintSheetView(const Document& doc, const ToolState& tools, ViewCaches& caches,
                      const ProgramServices& services, const std::optional<TRect>& changed) {
    SheetViewSource source = sheetViewSourceNow(doc, tools, caches);
    const TPoint framed{doc.imageSize.x + 2, doc.imageSize.y + 2};
    const bool sameView = changed && source == caches.sheetViewSource &&
                          caches.sheetView.width() == framed.x &&
                          caches.sheetView.height() == framed.y;
    TRect part;
    if (sameView) {
        const TRect inside{1, 1, framed.x - 1, framed.y - 1};
        // The change moves past the border into view coordinates and is joined with the pixels
        // recorded as touched since the last repaint: cells redrawn by drawSheetView, sheet
        // changes from refreshes that were not full, and frames. All of these are restored from
        // the composed sheet. For example, changed {0, 0, 4, 4} becomes {1, 1, 5, 5}.
        part = intersect(unionRect(offsetRect(*changed, {1, 1}), caches.sheetViewTouched), inside);
        drawZoomed(caches.sheetView, {1, 1}, part, caches.composedImage,
                   caches.composedImage.boundsRect(), 1);
        drawMarkedCellTints(caches.sheetView, part);
    } else {
        showWhole(caches.sheetView, caches.composedImage, doc.imageSize);
        drawSelectedCellsOverlay(caches.sheetView);
    }
    // frameCurrentCell adds its frame to sheetViewTouched, so shownAgain below reports the frame
    // to the view. The touched record is then emptied, and the frame stays in the view.
    if (!doc.iconEdited()) {
        frameCurrentCell();
    }
    const TRect shownAgain =
        sameView ? unionRect(part, caches.sheetViewTouched) : caches.sheetView.boundsRect();
    caches.sheetViewTouched = {};
    caches.sheetViewSource = std::move(source);
    services.view->sheetViewChanged(shownAgain);
}

void repaintSheetAndIconViews(const Document& doc, const ToolState& tools, ViewCaches& caches,
                              const ProgramServices& services,
                              const std::optional<TRect>& changed) {
    repaintSheetView(doc, tools, caches, services, changed);
    if (services.appSettings.imageMode == imSpriteSheet) {
        repaintIconView(doc, caches, services);
    }
}

void setZoom(int z) {
    Vars& v = vars();
    // The comparison is made with the effective zoom, so a setting that yields the same zoom
    // changes nothing. The setting is stored as given, and boardZoom clamps it on every read.
    if (z == boardZoom()) {
        return;
    }
    v.services.appSettings.zoomLevel = z;
    // The layout ends with a render of the board.
    updateBoardLayout(false);
    updateZoomMenuItems();
}

} // namespace

void drawZoomed(Bitmap32& target, TPoint at, TRect clip, const Bitmap32& source, TRect sourceRect,
                int z) {
    const TRect inside = intersect(sourceRect, source.boundsRect());
    if (inside.isEmpty() || z < 1) {
        return;
    }
    // covered is where the part of sourceRect inside the source lands, with sourceRect's corner
    // kept at `at`. For example, sourceRect {−2, 0, 4, 4} at zoom 3 and at (0, 0), in a source of
    // at least 4 × 4, gives inside {0, 0, 4, 4} and covered {6, 0, 18, 12}.
    const TRect covered{
        at.x + (inside.left - sourceRect.left) * z, at.y + (inside.top - sourceRect.top) * z,
        at.x + (inside.right - sourceRect.left) * z, at.y + (inside.bottom - sourceRect.top) * z};
    const TRect region = intersect(intersect(covered, clip), target.boundsRect());
    if (region.isEmpty()) {
        return;
    }
    const std::size_t rowBytes = std::size_t(region.width()) * sizeof(TColor32);
    int builtSourceRow = -1;
    for (int y = region.top; y < region.bottom; ++y) {
        const int sy = sourceRect.top + (y - at.y) / z;
        TColor32* out = target.scanLine(y) + region.left;
        // A target row that comes from the same source row as the last built one is copied from
        // the row above. The first row never matches, since sy is at least 0.
        if (sy == builtSourceRow) {
            std::memcpy(out, target.scanLine(y - 1) + region.left, rowBytes);
            continue;
        }
        builtSourceRow = sy;
        const TColor32* in = source.scanLine(sy);
        int x = region.left;
        int sx = sourceRect.left + (x - at.x) / z;
        if (z == 1) {
            copyOpaque(in + sx, out, region.width());
            continue;
        }
        // run is what is left of the first source pixel's block. With zoom 3, at.x 0 and
        // region.left 7, sx is sourceRect.left + 2 and run is 2; after that come full runs of 3,
        // each filled with alpha forced opaque.
        int run = z - (x - at.x) % z;
        while (x < region.right) {
            const int count = std::min(run, region.right - x);
            std::fill_n(out, count, in[sx] | 0xFF000000);
            out += count;
            x += count;
            ++sx;
            run = z;
        }
    }
}

TPoint editedSize() {
    const Vars& v = vars();
    return v.doc.iconEdited() ? v.doc.iconSize : v.doc.cellSize;
}

TRect cellRect(const Document& doc, TPoint cell) {
    // With 16 × 16 cells, cell (2, 1) is {32, 16, 48, 32}.
    return {cell.x * doc.cellSize.x, cell.y * doc.cellSize.y, (cell.x + 1) * doc.cellSize.x,
            (cell.y + 1) * doc.cellSize.y};
}

TRect editedRect() {
    const Vars& v = vars();
    return v.doc.iconEdited() ? TRect{0, 0, v.doc.iconSize.x, v.doc.iconSize.y}
                              : cellRect(v.doc, v.doc.currentCell);
}

int boardZoom() {
    const Vars& v = vars();
    const TPoint size = editedSize();
    // The setting is clamped to [1, maxZoom] and then lowered until the largest side times z, plus
    // the one-pixel frame, fits in maxBoardSide. The product is taken in 64 bits so it cannot
    // overflow. z never drops below 1, even when one side alone exceeds the limit.
    const int side = std::max({size.x, size.y, 1});
    int z = std::clamp(v.services.appSettings.zoomLevel, 1, std::max(v.caches.maxZoom, 1));
    while (z > 1 && std::int64_t(side) * z + 1 > maxBoardSide) {
        --z;
    }
    return z;
}

TPoint boardSizeAt(TPoint picture, int z) {
    // The frame is two pixels at zoom 1 and one pixel otherwise, and negative sizes count as 0. A
    // 16 × 16 cell gives 18 × 18 at zoom 1 and 65 × 65 at zoom 4.
    const int frame = z == 1 ? 2 : 1;
    return {std::max(picture.x, 0) * z + frame, std::max(picture.y, 0) * z + frame};
}

TPoint boardSize() {
    return boardSizeAt(editedSize(), boardZoom());
}

void initBoard() {
    Vars& v = vars();
    v.doc.currentImage.setSize(v.doc.imageSize.x, v.doc.imageSize.y, transparentWhite);
    v.caches.composedImage.setSize(v.doc.imageSize.x, v.doc.imageSize.y, transparentWhite);
    v.doc.currentIcon.setSize(v.doc.iconSize.x, v.doc.iconSize.y, transparentWhite);
    v.caches.composedIcon.setSize(v.doc.iconSize.x, v.doc.iconSize.y, transparentWhite);
    v.tools.cellScratch.setSize(v.doc.cellSize.x, v.doc.cellSize.y, transparentWhite);
    v.caches.boardLayoutChanged = true;
    // Clears the record of any earlier composition, so nothing left from a previous document is
    // taken as still in step.
    forgetComposition();
    v.doc.project = newDocumentProject(v);
    v.doc.colorPalette = initialColorPalette();
}

void freeBoard() {
    Vars& v = vars();
    for (Bitmap32* b :
         {&v.doc.currentImage, &v.caches.composedImage, &v.doc.currentIcon, &v.caches.composedIcon,
          &v.tools.cellScratch, &v.caches.boardBitmap, &v.caches.gridOverlay}) {
        b->setSize(0, 0);
    }
    v.caches.gridOverlayParts.clear();
    // From here on there is no project: the refresh functions dereference doc.project, so they
    // must not run until initBoard runs again.
    v.doc.project.reset();
}

void forgetComposition() {
    Vars& v = vars();
    // Clears what the last refresh recorded about the working and composed sheets.
    // refreshSheetBitmaps compares against these records when it chooses a partial update.
    v.doc.workingImageLayer = 0;
    v.doc.workingImageChanged = {};
    v.caches.composedImageSource = {};
    v.caches.composedChangedSinceRender.reset();
}

void armDeferred(DeferredJob job, int delayMs) {
    Vars& v = vars();
    v.jobs.schedule(job, v.services.clock->nowMs() + delayMs);
}

void refreshAllViews(bool full, bool noDefer) {
    Vars& v = vars();
    // A refresh that is neither full nor immediate also arms the deferred Refresh job.
    if (!full && !noDefer) {
        armDeferred(DeferredJob::Refresh, refreshDelayMs);
    }
    std::optional<TRect> sheetChanged;
    // The used colours are scanned again only when the pixels they are taken from changed.
    const TVLProject& project = *v.doc.project;
    const std::uint64_t layer =
        project.currentLayerValid() ? project.layer(project.current).uid : 0;
    // The used-colour scan restarts in any of three cases: the current layer differs from the
    // scanned one; the sheet is refreshed and comes back whole or with a non-empty change; or the
    // working icon changed.
    bool scannedChanged = v.caches.usedColorScanLayer != layer;
    if (full || !v.doc.iconEdited()) {
        sheetChanged = refreshSheetBitmaps(v.doc, v.tools, v.caches, v.services);
        scannedChanged = scannedChanged || !sheetChanged || !sheetChanged->isEmpty();
        if (!full) {
            // The sheet view follows only with the next full refresh.
            v.caches.sheetViewTouched = unionRect(v.caches.sheetViewTouched,
                                                  sheetChanged ? offsetRect(*sheetChanged, {1, 1})
                                                               : v.caches.sheetView.boundsRect());
        }
    }
    if (full || v.doc.iconEdited()) {
        // refreshIconBitmaps stands before the ||, so it runs even when scannedChanged is already
        // true.
        scannedChanged = refreshIconBitmaps(v.doc, v.tools, v.caches, v.services) || scannedChanged;
    }
    if (full) {
        // Because deferred is set, the tile background is rebuilt by its deferred job rather than
        // here.
        layoutSheetViews(false, true);
        repaintSheetAndIconViews(v.doc, v.tools, v.caches, v.services, sheetChanged);
    }
    if (scannedChanged) {
        armDeferred(DeferredJob::UsedColors, usedColorsDelayMs);
        v.caches.usedColorScanPos = {0, 0};
        v.caches.usedColorScanLayer = layer;
    }
    renderBoard();
}

void updateBoardLayout(bool keepSize) {
    Vars& v = vars();
    const TPoint board = boardSize();
    const TPoint container = v.services.view->boardContainerSize();
    // The board is centred in its container and moved by the scroll offsets: an 800 × 600
    // container, a 65 × 65 board and no scroll give (368, 268). boardPanelPos must be set before
    // layoutSheetViews runs, because the tile background is placed from it.
    v.caches.boardPanelPos = {container.x / 2 - v.services.appSettings.boardScrollX - board.x / 2,
                              container.y / 2 - v.services.appSettings.boardScrollY - board.y / 2};
    layoutSheetViews(keepSize, false);
    v.services.view->placeBoard(v.caches.boardPanelPos, board, keepSize);
    renderBoard();
}

void layoutSheetViews(bool keepSize, bool deferred) {
    Vars& v = vars();
    if (v.services.appSettings.imageMode != imTileSet ||
        v.services.appSettings.hideTileBackground) {
        return;
    }
    if (deferred && !keepSize) {
        armDeferred(DeferredJob::TileBackground, tileBackgroundDelayMs);
        return;
    }
    const int z = boardZoom();
    const TPoint cell = v.doc.cellSize;
    // The background covers the 3 × 3 cells around the current cell, so its corner lies one zoomed
    // cell up and to the left of the board. With 16 × 16 cells at zoom 4, this gives a 192 × 192
    // picture at boardPanelPos − (64, 64).
    const TPoint topLeft{v.caches.boardPanelPos.x - cell.x * z,
                         v.caches.boardPanelPos.y - cell.y * z};
    const TPoint size{3 * cell.x * z, 3 * cell.y * z};
    if (!keepSize) {
        v.caches.tileBackgroundView.setSize(size.x, size.y, tileBackgroundColor);
        // Near the sheet's edge, this rectangle reaches outside the sheet. drawZoomed skips those
        // cells, and they keep the grey fill.
        const TRect around{(v.doc.currentCell.x - 1) * cell.x, (v.doc.currentCell.y - 1) * cell.y,
                           (v.doc.currentCell.x + 2) * cell.x, (v.doc.currentCell.y + 2) * cell.y};
        drawZoomed(v.caches.tileBackgroundView, {0, 0}, v.caches.tileBackgroundView.boundsRect(),
                   v.caches.composedImage, around, z);
        v.services.view->tileBackgroundChanged();
    }
    v.services.view->placeTileBackground(topLeft, size, true);
}

void drawSheetView(int inset) {
    Vars& v = vars();
    if (v.doc.iconEdited()) {
        repaintIconView(v.doc, v.caches, v.services);
        return;
    }
    sizeView(v.caches.sheetView, v.doc.imageSize);
    const TRect cell = cellRect(v.doc, v.doc.currentCell);
    const TRect part{cell.left + inset, cell.top + inset, cell.right - inset, cell.bottom - inset};
    // The mark layer lies one pixel further in, so it reaches one pixel past the cell.
    const TRect drawn{cell.left + 1, cell.top + 1, cell.right + 2, cell.bottom + 2};
    const bool marked = cellMarked(v.doc, v.tools, v.doc.currentCell.x, v.doc.currentCell.y);
    // Unmarked, the view already holds every pixel outside the changed part: only that is copied.
    const TRect copied =
        marked
            ? part
            : offsetRect(changedInView(v.caches.sheetView, v.caches.composedImage, part), {-1, -1});
    drawZoomed(v.caches.sheetView, {copied.left + 1, copied.top + 1},
               v.caches.sheetView.boundsRect(), v.caches.composedImage, copied, 1);
    const TRect changed = marked ? drawn : offsetRect(copied, {1, 1});
    // The whole drawn area is recorded as touched, so the next partial repaintSheetView restores
    // it, tint included, from the composed sheet.
    v.caches.sheetViewTouched = unionRect(v.caches.sheetViewTouched, drawn);
    if (marked) {
        const Bitmap32& tint =
            inset == 0 ? v.caches.sheetSelectionOverlay : v.caches.sheetMarkLayer;
        // At inset 0, the selection overlay sits on the cell's own corner (the + 1 is the border).
        // Otherwise, the mark layer sits one pixel further in.
        const int offset = inset == 0 ? 1 : 2;
        v.caches.sheetView.draw(cell.left + offset, cell.top + offset, tint);
    }
    v.services.view->sheetViewChanged(changed);
}

void frameCurrentCell() {
    Vars& v = vars();
    // The frame lies on the cell's outermost pixels in the view, with the + 1 skipping the border.
    // It is recorded as touched, so repaintSheetView reports it to the view.
    const TRect frame = offsetRect(cellRect(v.doc, v.doc.currentCell), {1, 1});
    v.caches.sheetView.frameRect(frame, penBlack);
    v.caches.sheetViewTouched = unionRect(v.caches.sheetViewTouched, frame);
}

void drawSelectedCellsOverlay(Bitmap32& view) {
    drawMarkedCellTints(view, view.boundsRect());
}

void drawTilePreview() {
    Vars& v = vars();
    if (v.services.appSettings.imageMode != imTileSet) {
        return;
    }
    const TPoint tile = v.doc.tileSize;
    // The preview holds at most tilePreviewColumns × tilePreviewRows tiles, and a negative index
    // still shows one tile.
    const int columns = std::clamp(v.doc.tilePreviewMaxIndex.x, 0, tilePreviewColumns - 1);
    const int rows = std::clamp(v.doc.tilePreviewMaxIndex.y, 0, tilePreviewRows - 1);
    sizeView(v.caches.tilePreviewView, {(columns + 1) * tile.x, (rows + 1) * tile.y});
    for (int gx = 0; gx <= columns; ++gx) {
        for (int gy = 0; gy <= rows; ++gy) {
            // Each slot shows the sheet tile at tile coordinates t. With 16 × 16 tiles, t = (3, 2)
            // reads {48, 32, 64, 48}, drawn at the slot corner (gx · 16 + 1, gy · 16 + 1).
            const TPoint t = v.doc.tilePreviewGrid[std::size_t(gx)][std::size_t(gy)];
            const TRect from{t.x * tile.x, t.y * tile.y, (t.x + 1) * tile.x, (t.y + 1) * tile.y};
            drawZoomed(v.caches.tilePreviewView, {gx * tile.x + 1, gy * tile.y + 1},
                       v.caches.tilePreviewView.boundsRect(), v.caches.composedImage, from, 1);
        }
    }
    v.services.view->tilePreviewChanged();
}

TPoint windowToPixel(TPoint point) {
    const TPoint board = boardSize();
    const TPoint size = editedSize();
    const int z = boardZoom();
    // The first decrement skips the frame's leading pixel, a point on the board's last pixel is
    // moved one more pixel in, and the clamp keeps the result inside the edited picture. At zoom 4
    // on a 16-pixel side (board 65), point 1 gives pixel 0, and point 64 becomes 63, then 62,
    // giving pixel 15.
    auto axis = [z](int p, int boardExtent, int pixels) {
        if (p != 0) {
            --p;
        }
        if (p == boardExtent - 2) {
            --p;
        }
        return std::clamp(p / z, 0, std::max(pixels - 1, 0));
    };
    return {axis(point.x, board.x, size.x), axis(point.y, board.y, size.y)};
}

void zoomIn() {
    const Vars& v = vars();
    // Zoom steps only while Shift or Ctrl is held, by one at a time, up to maxZoom. setZoom
    // ignores a step that leaves the zoom unchanged.
    if (v.tools.shiftKeyDown || v.tools.ctrlKeyDown) {
        setZoom(std::min(boardZoom() + 1, v.caches.maxZoom));
    }
}

void zoomOut() {
    const Vars& v = vars();
    if (v.tools.shiftKeyDown || v.tools.ctrlKeyDown) {
        setZoom(std::max(boardZoom() - 1, 1));
    }
}

void updateZoomMenuItems() {
    const Vars& v = vars();
    const int z = boardZoom();
    v.services.view->enableZoomItems(z < v.caches.maxZoom, z >= 2);
}

void redrawLayerList(int delayMs) {
    Vars& v = vars();
    // A wait of more than 100 ms shows the loading placeholder before the job is armed.
    if (delayMs > 100) {
        v.services.view->showLayerListLoading();
    }
    armDeferred(DeferredJob::LayerList, delayMs);
}

void drawLayerListLoading(QImage& listImage) {
    // Paints a bold grey 9-point notice at (10, 10) of the given image. The image is only drawn
    // on, not cleared.
    QPainter painter(&listImage);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawText(QRect(10, 10, listImage.width(), listImage.height()),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("loading..."));
}
