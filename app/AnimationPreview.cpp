/*
 * Draws the Animation window's preview into a bitmap owned by one process-wide AnimationPreview,
 * then calls onDrawn so the window can show it. tick, driven by the periodic clock, picks a
 * painter by image mode. In sprite-sheet mode it shows the icon or walks back and forth along the
 * current row. In the animation and custom modes it walks forwards along the row or plays the
 * document's animation list. Each painter moves the document's animCell and draws through
 * drawCellFrame and drawPart. drawPart sizes the image to the frame plus a 1-pixel border, takes a
 * cached background and composes the frame with drawPreviewFrame.
 */
#include "app/AnimationPreview.h"

#include "app/AnimationList.h"
#include "engine/Board.h"
#include "engine/Vars.h"

#include <algorithm>

namespace {

constexpr int minPreviewSide = 100;

int positiveModulo(int value, int divisor) {
    // Keeps the result in 0..divisor-1 for negative values too: (-1, 4) gives 3.
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// The cell the preview shows, held inside the grid (a mode change may have shrunk it).
TPoint clampedAnimCell() {
    Vars& v = vars();
    // The clamped cell is written back, so the next step starts from a cell inside the grid.
    v.doc.animCell = {std::clamp(v.doc.animCell.x, 0, v.doc.lastCell.x),
                      std::clamp(v.doc.animCell.y, 0, v.doc.lastCell.y)};
    return v.doc.animCell;
}

// The background pictures: white, a light checkerboard, grey and black.
void paintBackground(Bitmap32& picture, TPoint size, int index) {
    static constexpr TColor32 plain[] = {0xFFFFFFFF, 0, 0xFF808080, 0xFF000000};
    // For index 1 the fill is fully overwritten by the checkerboard below.
    picture.setSize(size.x, size.y, plain[index]);
    if (index == 1) {
        constexpr int square = 8;
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                // 8-pixel squares alternate by the parity of the sum of square column and square
                // row.
                picture.setPixel(x, y, (x / square + y / square) % 2 ? 0xFFC0C0C0 : 0xFFFFFFFF);
            }
        }
    }
}

} // namespace

void drawPreviewFrame(Bitmap32& image, const Bitmap32& background, const Bitmap32& source,
                      TRect part, bool doubleSize) {
    // Drawing at (1, 1) leaves the 1-pixel border that drawPart painted black.
    image.draw(1, 1, background, background.boundsRect(), DrawMode::Opaque);
    const int scale = doubleSize ? 2 : 1;
    // A 32-pixel part at scale 1 in a 102-pixel image starts at (102 - 32) / 2 = 35.
    const TPoint offset{(image.width() - scale * part.width()) / 2,
                        (image.height() - scale * part.height()) / 2};
    // Only the parts of `part` that lie inside `source` are read; the rest of the frame keeps the
    // background, and an empty part draws nothing at all.
    const TRect shown = intersect(part, source.boundsRect());
    for (int sy = shown.top; sy < shown.bottom; ++sy) {
        const TColor32* from = source.scanLine(sy);
        for (int ty = offset.y + scale * (sy - part.top), end = ty + scale; ty < end; ++ty) {
            if (ty < 0 || ty >= image.height()) {
                continue;
            }
            TColor32* to = image.scanLine(ty);
            for (int sx = shown.left; sx < shown.right; ++sx) {
                // Fully transparent pixels leave the background showing; every other pixel
                // replaces it with its alpha forced opaque, without blending.
                if (alphaOf(from[sx]) == 0) {
                    continue;
                }
                for (int tx = offset.x + scale * (sx - part.left), stop = tx + scale; tx < stop;
                     ++tx) {
                    if (tx >= 0 && tx < image.width()) {
                        to[tx] = from[sx] | 0xFF000000u;
                    }
                }
            }
        }
    }
}

AnimationPreview& animationPreview() {
    static AnimationPreview preview;
    return preview;
}

void resetAnimationPreview() {
    // Assigning a fresh object also drops onDrawn and the cached background.
    animationPreview() = AnimationPreview{};
}

void animationTick(std::int64_t now) {
    animationPreview().tick(now);
}

std::optional<std::int64_t> AnimationPreview::nextDueTick() const {
    if (!on) {
        return std::nullopt;
    }
    switch (vars().services.appSettings.imageMode) {
    case imSpriteSheet:
    case imAnimation:
    case imCustom:
        // tick draws only once now > nextFrameTick, hence the + 1.
        return nextFrameTick + 1;
    default:
        return std::nullopt;
    }
}

void AnimationPreview::stop() {
    frameIndex = -1;
    on = false;
}

void AnimationPreview::nextRow() {
    Vars& v = vars();
    // Wraps around: past the last row comes row 0.
    v.doc.animCell.y = positiveModulo(v.doc.animCell.y + 1, v.doc.lastCell.y + 1);
    drawCellFrame();
}

void AnimationPreview::previousRow() {
    Vars& v = vars();
    // Adding lastCell.y is a step back modulo the row count: with rows 0..3, row 0 goes to (0 + 3)
    // % 4 = 3.
    v.doc.animCell.y = positiveModulo(v.doc.animCell.y + v.doc.lastCell.y, v.doc.lastCell.y + 1);
    drawCellFrame();
}

void AnimationPreview::toggleDoubleSize() {
    doubleSize = !doubleSize;
    drawCellFrame();
}

void AnimationPreview::toggleAnimateRow() {
    Vars& v = vars();
    // The preview jumps to the current cell's row, but nothing is drawn until the next tick.
    v.doc.animCell.y = v.doc.currentCell.y;
    forwardMode = !forwardMode;
}

void AnimationPreview::nextBackground() {
    std::int32_t& index = vars().services.appSettings.animBackground;
    // The choice is kept in the app settings, where background() reads it.
    index = positiveModulo(index + 1, backgroundCount);
    drawCellFrame();
}

void AnimationPreview::showBackground() {
    drawPart(Bitmap32(), {0, 0, 0, 0});
}

void AnimationPreview::tick(std::int64_t now) {
    if (!on) {
        return;
    }
    const Vars& v = vars();
    switch (v.services.appSettings.imageMode) {
    case imSpriteSheet:
        // Sprite-sheet mode redraws every 300 ms: the icon while it is being edited, otherwise the
        // next back-and-forth step.
        if (now > nextFrameTick) {
            if (v.doc.iconEdited()) {
                drawIconPreview();
            } else {
                previewStepPingPong();
            }
            nextFrameTick = now + pingPongPeriodMs;
        }
        break;
    case imAnimation:
    case imCustom:
        if (now > nextFrameTick) {
            if (forwardMode) {
                previewStepForward();
                nextFrameTick = now + forwardPeriodMs;
            } else {
                nextFrameTick = now + listWaitMs;
                // animatePreviewStep always sets the next deadline itself, from the shown entry's
                // time or the empty-list retry.
                animatePreviewStep(now);
            }
        }
        break;
    default:
        break;
    }
}

// Entries that do not name a cell of the grid are passed over.
void AnimationPreview::animatePreviewStep(std::int64_t now) {
    Vars& v = vars();
    const int count = int(v.doc.animationList.size());
    // Each entry is tried at most once, starting after frameIndex (-1 starts at entry 0); with
    // entries 0 bad and 1 good after index 2, entry 1 is shown.
    for (int tried = 0; tried < count; ++tried) {
        frameIndex = positiveModulo(frameIndex + 1, count);
        if (const auto entry =
                parseAnimationEntry(v.doc.animationList[std::size_t(frameIndex)], v.doc.lastCell)) {
            v.doc.animCell = entry->cell;
            drawCellFrame();
            nextFrameTick = now + entry->milliseconds;
            return;
        }
    }
    // An empty list, or one where no entry parses, is tried again after 100 ms.
    nextFrameTick = now + emptyListRetryMs;
}

void AnimationPreview::previewStepForward() {
    Vars& v = vars();
    // direction is reset so that a later back-and-forth walk starts rightwards.
    direction = 1;
    const TPoint cell = clampedAnimCell();
    v.doc.animCell.x = positiveModulo(cell.x + 1, v.doc.lastCell.x + 1);
    drawCellFrame();
}

void AnimationPreview::previewStepPingPong() {
    Vars& v = vars();
    const TPoint cell = clampedAnimCell();
    v.doc.animCell.x = positiveModulo(cell.x + direction, v.doc.lastCell.x + 1);
    // With columns 0..3 the cells shown run 0,1,2,3,2,1,0,1 as direction flips at each end.
    if (v.doc.animCell.x == v.doc.lastCell.x) {
        direction = -1;
    }
    if (v.doc.animCell.x == 0) {
        direction = 1;
    }
    drawCellFrame();
}

void AnimationPreview::drawIconPreview() {
    const Vars& v = vars();
    drawPart(v.caches.composedIcon, {0, 0, v.doc.iconSize.x, v.doc.iconSize.y});
}

void AnimationPreview::drawCellFrame() {
    const Vars& v = vars();
    // In sprite-sheet mode, editing the icon replaces the cell with the icon.
    if (v.services.appSettings.imageMode == imSpriteSheet && v.doc.iconEdited()) {
        drawIconPreview();
        return;
    }
    drawPart(v.caches.composedImage, cellRect(v.doc, clampedAnimCell()));
}

// The picture is at least 100 × 100 inside its frame and grows to hold the whole frame.
void AnimationPreview::drawPart(const Bitmap32& source, TRect part) {
    const int scale = doubleSize ? 2 : 1;
    // A doubled 64-pixel part needs a 128-pixel inner side; anything smaller still gets 100.
    const TPoint inner{std::max(minPreviewSide, scale * part.width()),
                       std::max(minPreviewSide, scale * part.height())};
    // The image is reallocated and painted black only when its size changes.
    if (image.width() != inner.x + 2 || image.height() != inner.y + 2) {
        image.setSize(inner.x + 2, inner.y + 2, 0xFF000000);
    }
    drawPreviewFrame(image, background(inner), source, part, doubleSize);
    if (onDrawn) {
        onDrawn();
    }
}

const Bitmap32& AnimationPreview::background(TPoint innerSize) {
    const int index = positiveModulo(vars().services.appSettings.animBackground, backgroundCount);
    // The background is repainted only when the choice or the size differs from the cached one.
    if (index != backgroundIndex_ || background_.width() != innerSize.x ||
        background_.height() != innerSize.y) {
        paintBackground(background_, innerSize, index);
        backgroundIndex_ = index;
    }
    return background_;
}
