/*
 * Exercises the edit commands on the fixture's 3 × 2 sheet of 8 × 12 cells: clipboard copy and
 * paste, Rect tool selection, transforms, delete, cell selection and tile fill. Each test paints a
 * cell and runs commands that act through the shared vars() state. It then checks the layer's
 * pixels, the selection fields and the status line. A hidden layer refuses these edits, and
 * sprite-sheet mode shows a direction hint per row.
 */
#include "engine/EditOps.h"

#include "EditFixture.h"
#include "engine/DocumentProject.h"

class EditOpsTest : public EditFixture {};

TEST_F(EditOpsTest, CopyAndPasteOfTheWholeCellFloatAtItsOriginAndDropBackUnchanged) {
    const Bitmap32 picture = paintCell({1, 0});
    Vars& v = vars();
    ASSERT_TRUE(copySelection());
    EXPECT_TRUE(editView.pasteEnabled);
    // The clipboard rectangle is relative to the cell, so the whole cell (1, 0) copies as 0, 0, 8,
    // 12 rather than its sheet position 8, 0, 16, 12.
    EXPECT_EQ(v.tools.clipboardRect, (TRect{0, 0, 8, 12}));

    pasteSelection(false);
    EXPECT_EQ(v.tools.currentTool, toolRect);
    EXPECT_TRUE(v.tools.selectionActive);
    EXPECT_FALSE(v.tools.selectionFloating);
    EXPECT_EQ(v.tools.selectionRect, cellRect({1, 0}));
    dropSelection();
    EXPECT_EQ(layerCell({1, 0}), picture);
}

TEST_F(EditOpsTest, PasteInAnotherCellLandsAtTheSamePlaceWithinIt) {
    const Bitmap32 picture = paintCell({1, 0});
    Vars& v = vars();
    v.tools.currentTool = toolRect;
    // Select (2, 3)..(4, 5) of the cell with the Rect tool, copy it, and drop it back.
    v.tools.boardMouseDown = true;
    toolAction({2, 3}, phaseDown);
    toolAction({4, 5}, phaseMove);
    toolAction({4, 5}, phaseUp);
    v.tools.boardMouseDown = false;
    ASSERT_TRUE(v.tools.selectionActive);
    ASSERT_TRUE(copySelection());
    // The drag from (2, 3) to (4, 5) includes both end pixels, so the exclusive right and bottom
    // are 5 and 6.
    EXPECT_EQ(v.tools.clipboardRect, (TRect{2, 3, 5, 6}));

    selectSubImage({0, 1});
    EXPECT_FALSE(v.tools.selectionActive) << "dropped into the old cell on the way";
    EXPECT_EQ(layerCell({1, 0}), picture);
    pasteSelection(false);
    // Cell (0, 1) starts at sheet pixel (0, 12), so the copied (2, 3)..(5, 6) lands at (2,
    // 15)..(5, 18).
    EXPECT_EQ(v.tools.selectionRect, (TRect{2, 15, 5, 18}));
    dropSelection();
    EXPECT_EQ(layerCell({0, 1}).copyRect({2, 3, 5, 6}), picture.copyRect({2, 3, 5, 6}));
}

TEST_F(EditOpsTest, OpaquePasteCarriesTransparentPixelsTransparentPasteShowsTheImage) {
    const Bitmap32 picture = paintCell({1, 0}); // (2, 3) is transparent
    ASSERT_TRUE(copySelection());
    Vars& v = vars();
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        // The cell is refilled with opaque blue before each paste so the second pass does not see
        // the first one's result.
        v.doc.currentImage.fillRect(cellRect({1, 0}), 0xFF0000FF);
        v.doc.project->updateBitmap(v.doc.currentImage, false, true);
        pasteSelection(transparent);
        dropSelection();
        // Sheet pixel (10, 3) is the picture's transparent (2, 3) inside cell (1, 0). An opaque
        // paste writes that transparency over the blue, and a transparent paste leaves the blue.
        const TColor32 hole = layer().image.pixel(8 + 2, 3);
        EXPECT_EQ(hole, transparent ? 0xFF0000FFu : transparentWhite);
        EXPECT_EQ(layer().image.pixel(8 + 3, 3), picture.pixel(3, 3));
    }
}

TEST_F(EditOpsTest, TransformsOfTheWholeCellAreClippedToItAndCommitted) {
    const Bitmap32 picture = paintCell({1, 0});
    transformMenuCommand(TransformOp::Rotate90);
    Vars& v = vars();
    EXPECT_FALSE(v.tools.selectionActive);
    EXPECT_EQ(v.tools.currentTool, toolRect);
    // The 12 × 8 result lies at the cell's top-left, cut to its 8 columns; below it the cut
    // left the cell transparent.
    Bitmap32 expected(8, 12, transparentWhite);
    // Rotating the 8 × 12 cell gives 12 × 8. Drawn at the top-left of a transparent cell, it is
    // cut to 8 columns and leaves rows 8 to 11 transparent.
    expected.draw(0, 0, rotated90(picture));
    EXPECT_EQ(layerCell({1, 0}), expected);

    applyLayerStep(vars(), vars().doc.project->undoLayer());
    applyLayerStep(vars(), vars().doc.project->undoLayer());
    applyLayerStep(vars(), vars().doc.project->undoLayer());
    EXPECT_EQ(layerCell({1, 0}), picture) << "cut, tool step and drop are three steps";
}

TEST_F(EditOpsTest, TransformsOfASelectionKeepItFloatingAtItsTopLeft) {
    paintCell({1, 0});
    selectAll();
    Vars& v = vars();
    const Bitmap32 content = v.tools.selectionBuffer;
    transformMenuCommand(TransformOp::Rotate90);
    // The whole-cell selection starts at (8, 0) as 8 × 12; turned 90° it is 12 × 8 with the same
    // top-left, giving right 20 and bottom 8.
    EXPECT_EQ(v.tools.selectionRect, (TRect{8, 0, 20, 8}));
    transformMenuCommand(TransformOp::Rotate270);
    EXPECT_EQ(v.tools.selectionBuffer, content);
    transformMenuCommand(TransformOp::DoubleSize);
    // Once the 270° turn restores 8 × 12, doubling gives 16 × 24 from (8, 0).
    EXPECT_EQ(v.tools.selectionRect, (TRect{8, 0, 24, 24}));
    EXPECT_TRUE(v.tools.selectionActive);
}

TEST_F(EditOpsTest, TransformDuringAFilterPreviewSettlesThePreviewFirst) {
    const Bitmap32 picture = paintCell({1, 0});
    selectAll();
    Vars& v = vars();
    // A preview shows other pixels; the backup holds the real content.
    v.tools.selectionBackup = v.tools.selectionBuffer;
    v.tools.selectionBuffer.clear(0xFF00FF00);
    v.tools.filterPreviewActive = true;
    // The transform must start from the backup, not the green preview pixels, and must end the
    // preview.
    transformMenuCommand(TransformOp::Rotate90);
    EXPECT_FALSE(v.tools.filterPreviewActive);
    EXPECT_EQ(v.tools.selectionBuffer, rotated90(v.tools.selectionBackup));
    dropSelection();
    Bitmap32 expected(8, 12, transparentWhite);
    expected.draw(0, 0, rotated90(picture));
    EXPECT_EQ(layerCell({1, 0}), expected);
}

TEST_F(EditOpsTest, DeleteClearsTheCellDiscardsASelectionAndWaitsForADrag) {
    paintCell({1, 0});
    Vars& v = vars();
    deleteSelection();
    // With no selection, delete clears the whole current cell to transparent white.
    EXPECT_EQ(layerCell({1, 0}), Bitmap32(8, 12, transparentWhite));

    paintCell({1, 0});
    selectAll();
    v.tools.selectionDragging = true;
    deleteSelection();
    EXPECT_TRUE(v.tools.selectionActive) << "nothing while dragging";

    v.tools.selectionDragging = false;
    v.tools.filterPreviewActive = true;
    v.tools.selectionBackup = Bitmap32(1, 1);
    deleteSelection();
    EXPECT_FALSE(v.tools.selectionActive);
    EXPECT_EQ(v.tools.selectionRect, (TRect{-1, -1, -1, -1}));
    EXPECT_FALSE(v.tools.filterPreviewActive) << "a stale backup must not reach the next selection";
    EXPECT_FALSE(v.tools.selectionFloating);
}

TEST_F(EditOpsTest, EditsOfAHiddenLayerAreRefused) {
    const Bitmap32 picture = paintCell({1, 0});
    vars().doc.project->layerHide();
    EXPECT_FALSE(copySelection());
    EXPECT_EQ(statusText(), onlyVisibleLayersText);
    EXPECT_FALSE(vars().tools.clipboardFilled);
    // Flip, delete and select-all change nothing on the hidden layer: no selection appears and the
    // cell keeps its picture.
    transformMenuCommand(TransformOp::FlipHorizontal);
    deleteSelection();
    selectAll();
    EXPECT_FALSE(vars().tools.selectionActive);
    EXPECT_EQ(layerCell({1, 0}), picture);
}

TEST_F(EditOpsTest, SheetPointsMapToCellsInsideTheBorderOnly) {
    const std::pair<TPoint, std::optional<TPoint>> cases[] = {
        {{0, 0}, std::nullopt},   {{1, 1}, TPoint{0, 0}},   {{8, 12}, TPoint{0, 0}},
        {{9, 13}, TPoint{1, 1}},  {{24, 24}, TPoint{2, 1}}, {{25, 10}, std::nullopt},
        {{10, 25}, std::nullopt}, {{-5, 3}, std::nullopt},
    };
    // The cases fit cell = (p − 1) / size for 1 ≤ p ≤ size · count. For example, (9, 13) gives (8
    // / 8, 12 / 12) = (1, 1), while x = 25 would be column 3 of a 3-column sheet and is refused.
    for (const auto& [point, cell] : cases) {
        EXPECT_EQ(sheetPointToCell(point), cell) << point.x << "," << point.y;
    }
    // A zero cell width must give no cell rather than a division by zero.
    vars().doc.cellSize = {0, 12};
    EXPECT_EQ(sheetPointToCell({5, 5}), std::nullopt);
}

TEST_F(EditOpsTest, SelectingACellStoresAStepAndFramesIt) {
    Vars& v = vars();
    const std::size_t steps = layer().steps.size();
    selectSubImage({2, 1});
    EXPECT_EQ(v.doc.currentCell, (TPoint{2, 1}));
    // Selecting remembers the old cell, moves the animation row to the new cell's row and stores
    // one undo step tagged with that cell.
    EXPECT_EQ(v.tools.previousCell, (TPoint{1, 0}));
    EXPECT_EQ(v.doc.animCell.y, 1);
    ASSERT_EQ(layer().steps.size(), steps + 1);
    EXPECT_EQ(layer().steps.back().cell, (TPoint{2, 1}));
    // In sheet pixels, cell (2, 1) starts at (16, 12); this view pixel is expected to be black
    // from the new cell's frame.
    EXPECT_EQ(v.caches.sheetView.pixel(17, 13), 0xFF000000u) << "frame of the new cell";
    EXPECT_EQ(statusText(), "") << "hints only in the sprite-sheet mode";

    selectSubImage({3, 0});
    EXPECT_EQ(v.doc.currentCell, (TPoint{2, 1})) << "outside the grid";
    // With no current layer, selecting a cell only reports that a layer must be chosen.
    v.doc.project->current = -1;
    selectSubImage({0, 0});
    EXPECT_EQ(statusText(), selectLayerFirstText);
}

TEST_F(EditOpsTest, FillWithTileCopiesTheCurrentCellEverywhere) {
    const Bitmap32 picture = paintCell({1, 0});
    // Every cell of the 3 × 2 sheet, the source included, must equal the painted picture,
    // transparent pixel too.
    fillWithTile();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(vars().doc.currentImage.copyRect(cellRect({c, r})), picture) << c << r;
        }
    }
}

class DirectionHintTest : public BoardFixture {};

TEST_F(DirectionHintTest, SpriteSheetRowsNameTheirDirection) {
    startBoard(imSpriteSheet);
    // The row picks the hint whatever the column: rows 0 to 3 give up, right, down and left, and
    // (-1, -1) gives the pixel-style hint.
    const std::pair<TPoint, const char*> cases[] = {
        {{0, 0}, "Ingame Direction: Looking Up"},
        {{1, 1}, "Ingame Direction: Looking Right"},
        {{2, 2}, "Ingame Direction: Looking Down"},
        {{0, 3}, "Ingame Direction: Looking Left"},
        {{-1, -1}, "Please use the two by two pixel style!"},
    };
    for (const auto& [cell, hint] : cases) {
        selectSubImage(cell);
        EXPECT_EQ(vars().services.statusLine.look().text, hint);
        EXPECT_EQ(vars().services.statusLine.look().background, statusOkColor);
    }
    EXPECT_EQ(vars().doc.animCell.y, 3) << "choosing the icon leaves the animation's row";
}
