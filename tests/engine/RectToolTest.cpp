/*
 * Tests the Rect selection tool through ToolFixture's stroke and toolAction helpers on the current
 * cell (1, 2). The cases lift a rectangle into a floating buffer, move it with the pointer clamped
 * to the cell, and drop it over the image clipped to the cell. They also move single pixels
 * between buffer and image with Ctrl and Alt, undo filter previews, and use the same tool on the
 * icon. cellPixel reads in cell coordinates while selectionRect is in sheet coordinates, hence
 * sheetRect.
 */
#include "ToolFixture.h"
#include "engine/DocumentProject.h"
#include "engine/RectSelection.h"

namespace {

constexpr TColor32 bluePixel = 0xFF0000FF;

} // namespace

// Sheet coordinates of the current cell (1, 2) start at (24, 64).
class RectToolTest : public ToolFixture {
protected:
    TRect sheetRect(TRect cellRect) {
        // Adds the origin of cell (1, 2) in 24 × 32 cells, (24, 64), to both corners.
        return {24 + cellRect.left, 64 + cellRect.top, 24 + cellRect.right, 64 + cellRect.bottom};
    }
    // A 3 × 3 red block at cell (2..4, 2..4) with a hole of alpha 0 in its middle, on blue.
    void paintBlockWithHole() {
        setCellPixels({0, 1, 24, 32}, bluePixel);
        setCellPixels({2, 2, 5, 5}, redPixel);
        setCellPixels({3, 3, 4, 4}, 0x00000000);
    }
    // Drags from (4, 4) back to (2, 2); the lifted rectangle is {2, 2, 5, 5}, with both end pixels
    // included.
    void liftBlock() { stroke(toolRect, {{4, 4}, {3, 3}, {2, 2}}); }
    // A single click with button 1 away from the selection drops it.
    void dropWithRightButton() { stroke(toolRect, {{0, 0}}, 1); }
};

TEST_F(RectToolTest, BackwardDragLiftsTheNormalizedRectangle) {
    paintBlockWithHole();
    liftBlock();
    Vars& v = vars();
    EXPECT_EQ(v.tools.selectionRect, sheetRect({2, 2, 5, 5}));
    EXPECT_TRUE(v.tools.selectionActive);
    EXPECT_TRUE(v.tools.selectionFloating);
    ASSERT_EQ(v.tools.selectionBuffer.width(), 3);
    ASSERT_EQ(v.tools.selectionBuffer.height(), 3);
    EXPECT_EQ(v.tools.selectionBuffer.pixel(0, 0), redPixel);
    EXPECT_EQ(v.tools.selectionBuffer.pixel(1, 1), transparentWhite) << "alpha 0 turns white";
    for (int y = 2; y < 5; ++y) {
        for (int x = 2; x < 5; ++x) {
            EXPECT_EQ(cellPixel(x, y), transparentWhite) << "lifted and committed";
        }
    }
    EXPECT_EQ(cellPixel(5, 2), bluePixel);

    // A click elsewhere drops the selection and lifts one pixel.
    stroke(toolRect, {{9, 9}});
    EXPECT_EQ(cellPixel(3, 2), redPixel);
    EXPECT_EQ(cellPixel(3, 3), transparentWhite) << "the floating hole keeps the image";
    EXPECT_EQ(v.tools.selectionRect, sheetRect({9, 9, 10, 10}));
    EXPECT_EQ(v.tools.selectionBuffer.pixel(0, 0), bluePixel);
}

TEST_F(RectToolTest, DragThatLeavesTheCellEndsWithNoSelection) {
    Vars& v = vars();
    v.tools.currentTool = toolRect;
    v.tools.boardMouseButton = 0;
    toolAction({2, 2}, phaseDown);
    toolAction({4, 4}, phaseMove);
    // Switching the current cell mid-drag leaves no selection rectangle, and returning to the cell
    // does not bring one back.
    v.doc.currentCell = {0, 2};
    toolAction({5, 5}, phaseMove);
    EXPECT_EQ(v.tools.selectionRect, noSelection);
    v.doc.currentCell = {1, 2};
    toolAction({6, 6}, phaseMove);
    toolAction({6, 6}, phaseUp);
    EXPECT_EQ(v.tools.selectionRect, noSelection);
    EXPECT_FALSE(v.tools.selectionActive);
}

TEST_F(RectToolTest, MovedFloatingSelectionDropsOverTheImageClippedToTheCell) {
    paintBlockWithHole();
    liftBlock();
    // The move is the end minus the start, (12, 3) - (3, 3) = (9, 0), so {2, 2, 5, 5} goes to {11,
    // 2, 14, 5}.
    stroke(toolRect, {{3, 3}, {10, 4}, {12, 3}}); // by (9, 0)
    Vars& v = vars();
    EXPECT_EQ(v.tools.selectionRect, sheetRect({11, 2, 14, 5}));
    EXPECT_FALSE(v.tools.selectionDragging);
    stroke(toolRect, {{13, 3}, {30, 3}}); // by (+17, 0): the rectangle reaches past the cell
    // 30 is clamped to column 23, so the move is 23 - 13 = 10 and left goes from 11 to 21.
    EXPECT_EQ(v.tools.selectionRect, sheetRect({21, 2, 24, 5})) << "the clamped pixel moves it";
    stroke(toolRect, {{22, 3}, {25, 3}}); // the point is clamped to column 23: by (+1, 0)
    // The rectangle now reaches past the cell's right edge at 24.
    EXPECT_EQ(v.tools.selectionRect, sheetRect({22, 2, 25, 5}));
    // Sheet pixel (48, 66) is cell pixel (24, 2) of the next cell, where the rectangle's last
    // column would land.
    const TColor32 nextCell = layer().image.pixel(48, 66);
    dropWithRightButton();
    EXPECT_FALSE(v.tools.selectionActive);
    EXPECT_EQ(v.tools.selectionRect, noSelection);
    EXPECT_EQ(cellPixel(22, 2), redPixel);
    // Cell pixel (23, 3) lies under the buffer's hole at (1, 1).
    EXPECT_EQ(cellPixel(23, 3), bluePixel) << "image kept under the transparent pixel";
    EXPECT_EQ(layer().image.pixel(48, 66), nextCell) << "clipped to the cell";
    EXPECT_EQ(cellPixel(2, 2), transparentWhite) << "the lifted place stays empty";
}

TEST_F(RectToolTest, CtrlAndAltMoveSinglePixelsBetweenSelectionAndImage) {
    paintBlockWithHole();
    liftBlock();
    Vars& v = vars();
    const std::size_t stepsBefore = steps();
    // The click of a transfer that finds nothing to move redraws nothing.
    auto clickRedraws = [&](TPoint point) {
        const int rendersBefore = toolView.boardRenders;
        const int sheetBefore = toolView.sheetRepaints;
        v.tools.currentTool = toolRect;
        v.tools.boardMouseButton = 0;
        v.tools.boardMouseDown = true;
        toolAction(point, phaseDown);
        const bool redrawn =
            toolView.boardRenders != rendersBefore || toolView.sheetRepaints != sheetBefore;
        v.tools.boardMouseDown = false;
        toolAction(point, phaseUp);
        return redrawn;
    };

    // Ctrl moves a buffer pixel into the image, and Alt takes an image pixel back where the buffer
    // is clear.
    v.tools.ctrlKeyDown = true;
    EXPECT_FALSE(clickRedraws({3, 3})) << "Ctrl on the transparent middle: no change at all";
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_EQ(cellPixel(3, 3), transparentWhite);

    stroke(toolRect, {{2, 2}, {3, 2}, {4, 2}}); // Ctrl across the top row: three pixels out
    for (int x = 2; x < 5; ++x) {
        EXPECT_EQ(cellPixel(x, 2), redPixel) << x;
        EXPECT_EQ(v.tools.selectionBuffer.pixel(x - 2, 0), transparentWhite) << x;
    }
    EXPECT_EQ(steps(), stepsBefore) << "each transfer replaces the lift's step";
    EXPECT_TRUE(v.tools.selectionActive);
    EXPECT_FALSE(v.tools.selectionDragging);

    v.tools.ctrlKeyDown = false;
    v.tools.altKeyDown = true;
    EXPECT_TRUE(clickRedraws({2, 2})) << "Alt on a now transparent buffer pixel: taken back in";
    EXPECT_EQ(v.tools.selectionBuffer.pixel(0, 0), redPixel);
    EXPECT_EQ(cellPixel(2, 2), transparentWhite);
    // The buffer pixel at (0, 1) is still red from the lift, so nothing is taken and the image
    // there stays clear.
    EXPECT_FALSE(clickRedraws({2, 3})) << "Alt on an opaque buffer pixel: nothing";
    EXPECT_EQ(cellPixel(2, 3), transparentWhite);
}

TEST_F(RectToolTest, TransferThatReplacesTheLastStepKeepsToolAndCell) {
    // Brush step, then the Rect tool chosen (a step of its own, as choosing a tool stores),
    // then content floated in as a paste does: the transfer replaces the tool step, and the
    // undo inside that must not bring back the Brush.
    Vars& v = vars();
    TVLProject& p = *v.doc.project;
    stroke(toolBrush, {{1, 1}});
    v.tools.currentTool = toolRect;
    // Stores the tool change as a step of its own, which the transfer below replaces.
    p.saveHistoryIfChanged();
    const std::size_t stepsBefore = steps();
    // Floats a 2 × 2 green buffer at cell {5, 5, 7, 7} as a paste would, with no lift.
    v.tools.selectionBuffer = Bitmap32(2, 2, greenPixel);
    v.tools.selectionRect = sheetRect({5, 5, 7, 7});
    v.tools.selectionActive = true;
    v.tools.selectionFloating = true;
    v.tools.ctrlKeyDown = true;
    v.tools.boardMouseButton = 0;
    v.tools.boardMouseDown = true;
    toolAction({5, 5}, phaseDown);
    EXPECT_EQ(v.tools.currentTool, toolRect);
    EXPECT_EQ(v.doc.currentCell, (TPoint{1, 2}));
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_EQ(layer().steps.back().tool, toolRect);
    EXPECT_EQ(cellPixel(5, 5), greenPixel);
    EXPECT_EQ(cellPixel(1, 1), redPixel);
    // Moving with the button down carries the transfer on to (6, 5).
    toolAction({6, 5}, phaseMove); // still the Rect tool: a transfer, not a darkening brush
    v.tools.boardMouseDown = false;
    toolAction({6, 5}, phaseUp);
    EXPECT_EQ(cellPixel(6, 5), greenPixel);
    // (7, 5) lies outside the 2 × 2 rectangle.
    EXPECT_EQ(cellPixel(7, 5), transparentWhite);
    // Undo leaves the replaced step and reaches the brush step: the green is gone and the brush
    // pixel stays.
    applyLayerStep(vars(), p.undoLayer());
    EXPECT_EQ(cellPixel(5, 5), transparentWhite);
    EXPECT_EQ(cellPixel(1, 1), redPixel) << "the brush step";
}

TEST_F(RectToolTest, FilterPreviewIsUndoneBeforeDraggingOrDropping) {
    paintBlockWithHole();
    liftBlock();
    Vars& v = vars();
    const Bitmap32 lifted = v.tools.selectionBuffer;
    // Sets up a preview: the lifted pixels kept in selectionBackup and the buffer turned green.
    v.tools.selectionBackup = lifted;
    v.tools.selectionBuffer.clear(greenPixel);
    v.tools.filterPreviewActive = true;
    // Pressing inside the selection puts the backup back into the buffer and ends the preview
    // before any drag.
    stroke(toolRect, {{2, 2}, {2, 2}});
    EXPECT_EQ(v.tools.selectionBuffer, lifted);
    EXPECT_FALSE(v.tools.filterPreviewActive);

    // A preview whose backup is smaller than the rectangle: the drop reads only the buffer.
    v.tools.selectionBackup = Bitmap32(1, 1, greenPixel);
    v.tools.filterPreviewActive = true;
    dropSelection();
    EXPECT_EQ(cellPixel(2, 2), greenPixel);
    EXPECT_EQ(cellPixel(3, 2), transparentWhite);
    EXPECT_FALSE(v.tools.selectionActive);
}

TEST_F(RectToolTest, NewLiftForgetsAStalePreview) {
    Vars& v = vars();
    v.tools.selectionBackup = Bitmap32(1, 1, greenPixel);
    v.tools.filterPreviewActive = true; // left over from a selection that was thrown away
    paintBlockWithHole();
    liftBlock();
    // The lift clears the stale flag, so the press below drags the lifted red block rather than
    // restoring the 1 × 1 green backup.
    EXPECT_FALSE(v.tools.filterPreviewActive);
    stroke(toolRect, {{2, 2}, {3, 2}});
    EXPECT_EQ(v.tools.selectionBuffer.width(), 3);
    EXPECT_EQ(v.tools.selectionBuffer.pixel(0, 0), redPixel);
}

TEST_F(RectToolTest, RectOnTheIcon) {
    Vars& v = vars();
    // With cell (-1, -1) the tool works on the icon, in its own coordinates with no cell origin
    // added.
    v.doc.currentCell = {-1, -1};
    refreshAllViews(true, true);
    Bitmap32 work = v.doc.currentIcon;
    work.fillRect({10, 10, 14, 14}, redPixel);
    v.doc.project->updateIcon(work, false, true);
    refreshAllViews(false, true);
    stroke(toolRect, {{10, 10}, {13, 13}});
    EXPECT_EQ(v.tools.selectionRect, (TRect{10, 10, 14, 14}));
    EXPECT_EQ(layer().icon.pixel(11, 11), transparentWhite);
    stroke(toolRect, {{11, 11}, {27, 27}}); // by (16, 16): over the mask's corner
    dropWithRightButton();
    const Bitmap32& icon = layer().icon;
    // The lifted place stays clear after the drop.
    EXPECT_EQ(icon.pixel(11, 11), transparentWhite);
    EXPECT_EQ(icon.pixel(26, 26), redPixel);
    EXPECT_EQ(icon.pixel(28, 26), redPixel);
    EXPECT_EQ(icon.pixel(27, 27), maskBlack) << "notch masked after the drop";
    EXPECT_EQ(icon.pixel(29, 26), maskBlack) << "border";
}
