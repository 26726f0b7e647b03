/*
 * Drives each painting tool through ToolFixture's stroke helper or through direct toolAction
 * calls. It then checks the current cell's committed layer pixels, the layer's undo steps and what
 * the views report. A stroke sets the tool and button in vars(), sends a down, the moves and, for
 * the left button only, an up. The steps are replayed by applyLayerStep from undoLayer or
 * redoLayer. Row 0 of each cell is cleared on commit, so checks keep painted pixels at row 1 or
 * below unless they test that mask.
 */
#include "ToolFixture.h"
#include "engine/ColorMath.h"
#include "engine/ColorPanels.h"
#include "engine/DocumentProject.h"

#include <limits>

class ToolsTest : public ToolFixture {};

TEST_F(ToolsTest, BrushSquareGrowsRightAndDownAndIsClampedToTheCell) {
    struct Case {
        const char* name;
        int size;
        TPoint point;
        TRect painted; // cell pixels
    };
    // The square's top left is the clicked pixel clamped to the cell. Size 5 at x 21 covers 21 to
    // 25 and keeps 21 to 23, and a click at x -7 lands in column 0.
    const Case cases[] = {
        {"one pixel", 1, {3, 4}, {3, 4, 4, 5}},
        {"left of the cell: first column", 1, {-7, 5}, {0, 5, 1, 6}},
        {"above the cell: first row", 2, {3, -1}, {3, 0, 5, 2}},
        {"beyond the cell: last column and row", 1, {40, 90}, {23, 31, 24, 32}},
        {"size 5 two columns from the right edge", 5, {21, 10}, {21, 10, 24, 15}},
        {"size 3 at the bottom right corner", 3, {23, 31}, {23, 31, 24, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offsets are relative to the cell at (24, 64), so this clears the whole 72 × 128 sheet
        // before each case.
        setCellPixels({-24, -64, 48, 64}, transparentWhite);
        vars().services.appSettings.brushSize = c.size;
        stroke(toolBrush, {c.point});
        // The loop also walks the ring one pixel outside the cell, which proves nothing spills
        // into neighbouring cells.
        for (int y = -1; y <= 32; ++y) {
            for (int x = -1; x <= 24; ++x) {
                // The "above the cell" case covers rows 0 and 1, but only row 1 survives the mask.
                const bool inside = c.painted.contains(x, y) && y != 0; // row 0: row mask
                ASSERT_EQ(cellPixel(x, y), inside ? redPixel : transparentWhite) << x << "," << y;
            }
        }
    }
}

// A brush step tells the windows the board's zoomed pixel and the sheet view's pixel it
// changed, not the cell; a step that changes no pixel repaints nothing of the sheet view.
TEST_F(ToolsTest, BrushStepReportsOnlyThePixelsItChanged) {
    // Phases are sent one by one instead of through stroke, so the reports can be read after each
    // move.
    Vars& v = vars();
    v.tools.currentTool = toolBrush;
    v.tools.boardMouseButton = 0;
    v.tools.boardMouseDown = true;
    toolAction({5, 6}, phaseDown);
    toolAction({6, 6}, phaseMove);
    const int z = boardZoom();
    // Board coordinates are the cell pixel times the zoom plus one. Sheet-view coordinates are the
    // sheet pixel plus one: cell x 6 is sheet x 30 and sheet-view x 31.
    EXPECT_EQ(toolView.boardChangedRect, (TRect{1 + 6 * z, 1 + 6 * z, 1 + 7 * z, 1 + 7 * z}));
    EXPECT_EQ(toolView.sheetChangedRect, (TRect{24 + 6 + 1, 64 + 6 + 1, 24 + 7 + 1, 64 + 7 + 1}));
    EXPECT_EQ(v.caches.sheetView.pixel(24 + 6 + 1, 64 + 6 + 1), redPixel);

    toolAction({6, 6}, phaseMove);
    EXPECT_TRUE(toolView.sheetChangedRect.isEmpty());
    v.tools.boardMouseDown = false;
    toolAction({6, 6}, phaseUp);
}

TEST_F(ToolsTest, BrushColoursByButtonAndModifier) {
    const TColor32 base = 0xC0806040;
    struct Case {
        const char* name;
        std::uint8_t button;
        bool ctrl, alt, alphaOnRight;
        TColor32 expected;
    };
    // With Ctrl or Alt, the brush adjusts the pixel beneath it instead of using a panel colour. On
    // the left button it darkens by 11 or desaturates by 30, and on the right it lightens or
    // saturates. Ctrl is taken when both keys are held, and a modifier overrides erasing on the
    // right button.
    const Case cases[] = {
        {"left: primary, opaque", 0, false, false, false, redPixel},
        {"right: secondary", 1, false, false, false, greenPixel},
        {"right erases when set", 1, false, false, true, transparentWhite},
        {"Ctrl darkens", 0, true, false, false, adjustColorHLS(base, 0, -11, 0)},
        {"Ctrl wins over Alt", 0, true, true, false, adjustColorHLS(base, 0, -11, 0)},
        {"Alt desaturates", 0, false, true, false, adjustColorHLS(base, 0, 0, -30)},
        {"right Ctrl lightens", 1, true, false, true, adjustColorHLS(base, 0, 11, 0)},
        {"right Alt saturates", 1, false, true, false, adjustColorHLS(base, 0, 0, 30)},
    };
    Vars& v = vars();
    for (const Case& c : cases) {
        setCellPixels({0, 0, 24, 32}, base);
        v.tools.ctrlKeyDown = c.ctrl;
        v.tools.altKeyDown = c.alt;
        v.services.appSettings.alphaOnRightClick = c.alphaOnRight;
        stroke(toolBrush, {{5, 5}}, c.button);
        EXPECT_EQ(cellPixel(5, 5), c.expected) << c.name;
        EXPECT_EQ(cellPixel(6, 5), base) << c.name;
    }
    // The Ctrl variants read the pixel again on every move.
    setCellPixels({0, 0, 24, 32}, base);
    v.tools.ctrlKeyDown = true;
    v.tools.altKeyDown = false;
    // Returning to (5, 5) darkens it a second time, because each move reads the pixel as already
    // changed.
    stroke(toolBrush, {{5, 5}, {5, 6}, {5, 5}});
    EXPECT_EQ(cellPixel(5, 5), adjustColorHLS(adjustColorHLS(base, 0, -11, 0), 0, -11, 0));
    EXPECT_NE(adjustColorHLS(base, 0, -11, 0), base) << "fixture must change";
}

TEST_F(ToolsTest, EveryMoveIsOneLayerStepThatUndoesAndRedoes) {
    const std::size_t before = steps();
    stroke(toolBrush, {{1, 1}, {2, 1}, {3, 1}});
    ASSERT_EQ(steps(), before + 3) << "the button-up changes nothing and stores nothing";
    TVLProject& p = *vars().doc.project;
    applyLayerStep(vars(), p.undoLayer());
    EXPECT_EQ(cellPixel(3, 1), transparentWhite);
    EXPECT_EQ(cellPixel(2, 1), redPixel);
    applyLayerStep(vars(), p.undoLayer());
    applyLayerStep(vars(), p.undoLayer());
    EXPECT_EQ(cellPixel(1, 1), transparentWhite);
    // After three undos and one redo, only the first step is back: (1, 1) is red and (2, 1) is
    // still clear.
    applyLayerStep(vars(), p.redoLayer());
    EXPECT_EQ(cellPixel(1, 1), redPixel);
    EXPECT_EQ(cellPixel(2, 1), transparentWhite);
    EXPECT_EQ(layer().steps[layer().stepIndex].cell, (TPoint{1, 2}));
}

TEST_F(ToolsTest, EveryToolsStrokeUndoesAndRedoesStepByStep) {
    struct Case {
        const char* name;
        std::uint8_t tool;
        std::vector<TPoint> points;
        std::uint8_t button;
    };
    // The cases share one board, so the rect cases lift, drag and then drop a single selection,
    // and must stay in this order.
    const Case cases[] = {
        {"brush", toolBrush, {{1, 1}, {2, 2}}, 0},
        {"fill", toolFill, {{3, 3}}, 1},
        {"swap", toolSwap, {{4, 4}, {5, 5}}, 0},
        {"alpha", toolAlpha, {{6, 6}, {7, 7}}, 1},
        {"fill alpha", toolFillAlpha, {{8, 8}}, 0},
        {"grade", toolGrade, {{9, 9}, {10, 10}}, 0},
        {"rect: lift", toolRect, {{2, 2}, {5, 6}}, 0},
        {"rect: drag", toolRect, {{3, 3}, {9, 12}}, 0},
        {"rect: drop", toolRect, {{0, 0}}, 1},
    };
    Vars& v = vars();
    TVLProject& p = *v.doc.project;
    setCellPixels({0, 1, 24, 32}, 0xFF808080);
    setCellPixels({4, 4, 12, 12}, greenPixel);
    v.services.appSettings.brushSize = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap32 before = layer().image;
        const int firstStep = layer().stepIndex;
        stroke(c.tool, c.points, c.button);
        const Bitmap32 after = layer().image;
        const int lastStep = layer().stepIndex;
        for (int i = lastStep; i > firstStep; --i) {
            applyLayerStep(vars(), p.undoLayer());
        }
        EXPECT_EQ(layer().image, before);
        for (int i = lastStep; i > firstStep; --i) {
            applyLayerStep(vars(), p.redoLayer());
        }
        EXPECT_EQ(layer().image, after);
        EXPECT_EQ(layer().stepIndex, lastStep);
        EXPECT_EQ(v.tools.currentTool, c.tool);
        refreshAllViews(false, true);
    }
    EXPECT_FALSE(v.tools.selectionActive);
    // (2, 2) is the top left of the rectangle lifted by the first rect case; it stays transparent
    // white after the drop.
    EXPECT_EQ(cellPixel(2, 2), transparentWhite) << "the lifted place";
}

TEST_F(ToolsTest, RowMaskClearsTheTopRowOfEachCellRowOnCommit) {
    stroke(toolFill, {{5, 5}});
    EXPECT_EQ(cellPixel(5, 1), redPixel);
    EXPECT_EQ(cellPixel(5, 0), transparentWhite) << "sheet row 64";
    // Sheet (30, 63) is the last row of the cell above, so the fill has not crossed the cell's top
    // edge.
    EXPECT_EQ(layer().image.pixel(30, 63), transparentWhite) << "the fill stays in the cell";
    EXPECT_EQ(cellPixel(5, 31), redPixel);
}

TEST_F(ToolsTest, FillsAndAlphaToolsPaintTheirColours) {
    struct Case {
        const char* name;
        std::uint8_t tool;
        std::uint8_t button;
        TColor32 before;
        TColor32 expected;
    };
    const Case cases[] = {
        {"fill, left: primary", toolFill, 0, transparentWhite, redPixel},
        {"fill, right: secondary", toolFill, 1, transparentWhite, greenPixel},
        {"fill alpha, left", toolFillAlpha, 0, redPixel, transparentWhite},
        {"fill alpha, right on transparent: opaque white", toolFillAlpha, 1, transparentWhite,
         opaqueWhite},
        {"alpha, left", toolAlpha, 0, redPixel, transparentWhite},
        {"alpha, right", toolAlpha, 1, redPixel, opaqueWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCellPixels({0, 1, 24, 32}, c.before);
        // The black row at cell y 10 stops the fills: (20, 9) lies inside the filled region and
        // (4, 11) beyond it.
        setCellPixels({0, 10, 24, 11}, 0xFF000000); // a wall
        stroke(c.tool, {{4, 4}}, c.button);
        EXPECT_EQ(cellPixel(4, 4), c.expected);
        // The alpha tool changes only the pixel under its size-1 brush, so (20, 9) keeps its
        // colour.
        const bool filling = c.tool != toolAlpha;
        EXPECT_EQ(cellPixel(20, 9), filling ? c.expected : c.before);
        EXPECT_EQ(cellPixel(4, 11), c.before) << "beyond the wall";
    }
}

TEST_F(ToolsTest, FillWithTheSameColourStoresNoStep) {
    vars().tools.currentTool = toolFill;
    setCellPixels({0, 1, 24, 32}, redPixel);
    const std::size_t before = steps();
    stroke(toolFill, {{4, 4}});
    // Filling red onto red changes no pixel, so no step is stored and nothing is left unstored.
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(vars().doc.project->hasUnstoredChanges());
}

TEST_F(ToolsTest, SwapComparesRgbOnlyAndWritesOpaque) {
    Vars& v = vars();
    v.services.appSettings.secondaryColor = 0xFFFFFF;
    v.services.appSettings.brushSize = 2;
    // Brush size 2 at (4, 4) covers these four pixels. Only RGB is compared with the secondary
    // white, so white at alpha 0 and at alpha 0x80 is swapped. 0xFFFFFFFE, one off in blue, is
    // left alone, and so is green.
    setCellPixels({4, 4, 5, 5}, transparentWhite);
    setCellPixels({5, 4, 6, 5}, 0x80FFFFFF);
    setCellPixels({4, 5, 5, 6}, 0xFFFFFFFE);
    setCellPixels({5, 5, 6, 6}, greenPixel);
    stroke(toolSwap, {{4, 4}});
    EXPECT_EQ(cellPixel(4, 4), redPixel) << "transparent white counts as white";
    EXPECT_EQ(cellPixel(5, 4), redPixel);
    EXPECT_EQ(cellPixel(4, 5), 0xFFFFFFFEu);
    EXPECT_EQ(cellPixel(5, 5), greenPixel);

    stroke(toolSwap, {{4, 4}}, 1);
    EXPECT_EQ(cellPixel(4, 4), opaqueWhite) << "right: primary becomes secondary";
}

TEST_F(ToolsTest, SelectPicksTheComposedRgb) {
    Vars& v = vars();
    TVLProject& p = *v.doc.project;
    // The new layer gets a partly transparent pixel at sheet (31, 67), which is cell (7, 3). Layer
    // 0 stays current, so the pick must come from the composed image.
    p.addLayer("Below", true, true, false);
    p.layer(1).image.setPixel(24 + 7, 64 + 3, 0x40123456);
    p.current = 0;
    v.tools.currentTool = toolSelect;
    p.saveHistoryIfChanged();
    refreshAllViews(true, true);
    const std::size_t before = steps();
    const TColor32 composed = v.caches.composedImage.pixel(31, 67);
    ASSERT_NE(alphaOf(composed), 0xFF);
    stroke(toolSelect, {{7, 3}});
    EXPECT_EQ(v.services.appSettings.primaryColor, toColor(composed)) << "alpha ignored";
    EXPECT_EQ(toolView.colorPanelRepaints, 1);
    std::vector<TColor> shading;
    int selected = -1;
    buildShadingList(toColor(composed), shading, selected);
    EXPECT_EQ(v.caches.colorPanels.pickerColorList, shading) << "the shading follows the pick";
    stroke(toolSelect, {{0, 5}}, 1);
    EXPECT_EQ(v.services.appSettings.secondaryColor, 0xFFFFFFu);
    EXPECT_EQ(steps(), before) << "picking is no edit";
}

TEST_F(ToolsTest, GradeRunsOnEveryPhase) {
    Vars& v = vars();
    v.services.appSettings.primaryColor = 0x000000;
    v.services.appSettings.secondaryColor = 0xFFFFFF;
    v.services.appSettings.gradeRange = 80;
    v.services.appSettings.gradeTwoByTwo = false;
    setCellPixels({0, 0, 24, 32}, 0xFF336699);
    v.tools.currentTool = toolGrade;
    v.tools.boardMouseButton = 0;
    // boardMouseDown is not set here, and the grade still runs on both the down and the up.
    toolAction({0, 1}, phaseDown);
    EXPECT_EQ(cellPixel(0, 1), 0xFF000000u) << "primary at the clicked pixel";
    EXPECT_EQ(cellPixel(10, 1), 0xFF808080u);
    EXPECT_EQ(cellPixel(0, 0), transparentWhite) << "row mask";
    // Button up on an already graded pixel: the region is that pixel's ring of equal grey.
    toolAction({10, 1}, phaseUp);
    EXPECT_EQ(cellPixel(10, 1), 0xFF000000u);
    EXPECT_EQ(cellPixel(0, 1), 0xFF000000u);

    v.tools.boardMouseButton = 1;
    setCellPixels({0, 1, 24, 32}, 0xFF336699);
    toolAction({0, 1}, phaseDown);
    EXPECT_EQ(cellPixel(0, 1), opaqueWhite) << "right: secondary near";
}

TEST_F(ToolsTest, IconStrokesKeepTheMask) {
    Vars& v = vars();
    // Cell (-1, -1) sends the strokes to the layer's icon instead of the sheet.
    v.doc.currentCell = {-1, -1};
    refreshAllViews(true, true);
    const Bitmap32 sheetBefore = layer().image;
    v.services.appSettings.brushSize = 5;
    stroke(toolBrush, {{10, 10}, {24, 24}, {40, 40}});
    const Bitmap32& icon = layer().icon;
    EXPECT_EQ(icon.pixel(12, 14), redPixel);
    EXPECT_EQ(icon.pixel(26, 26), redPixel);
    EXPECT_EQ(icon.pixel(28, 26), redPixel);
    // The size-5 stroke covers (27, 27) and (31, 31), yet they read maskBlack, because the mask is
    // kept over the paint.
    EXPECT_EQ(icon.pixel(27, 27), maskBlack) << "notch";
    EXPECT_EQ(icon.pixel(31, 31), maskBlack) << "clamped to the icon, then masked";
    EXPECT_EQ(layer().image, sheetBefore);
    EXPECT_EQ(layer().steps.back().cell, (TPoint{-1, -1}));
}

TEST_F(ToolsTest, OutOfRangeSettingsStayInsideTheCell) {
    Vars& v = vars();
    // The largest int size is cut to the cell and does not reach the next cell to the right at
    // sheet x 48. A negative size paints nothing.
    v.services.appSettings.brushSize = std::numeric_limits<std::int32_t>::max();
    stroke(toolBrush, {{20, 28}});
    EXPECT_EQ(cellPixel(23, 31), redPixel);
    EXPECT_EQ(layer().image.pixel(48, 95), transparentWhite);
    v.services.appSettings.brushSize = -3;
    stroke(toolBrush, {{2, 2}});
    EXPECT_EQ(cellPixel(2, 2), transparentWhite);
    v.services.appSettings.gradeRange = std::numeric_limits<std::int32_t>::min();
    stroke(toolGrade, {{2, 2}});
    EXPECT_EQ(cellPixel(2, 2), redPixel);
}

TEST_F(ToolsTest, CellOutsideTheSheetIsLeftAlone) {
    // A project file may name a cell that does not lie on the sheet.
    Vars& v = vars();
    const Bitmap32 before = layer().image;
    // The sheet holds 3 × 4 cells of 24 × 32, so column 3, row 9 and a negative column all lie off
    // it.
    for (const TPoint cell : {TPoint{7, 9}, TPoint{-3, 0}, TPoint{3, 1}}) {
        v.doc.currentCell = cell;
        for (const std::uint8_t tool : {toolBrush, toolFill, toolSelect, toolRect, toolSwap,
                                        toolAlpha, toolFillAlpha, toolGrade}) {
            stroke(tool, {{0, 0}, {5, 5}});
            EXPECT_EQ(layer().image, before) << "tool " << int(tool);
        }
    }
    v.doc.currentCell = {0, 0};
    // The cell is larger than the sheet, so the fill is cut to the sheet, whose last pixel is (71,
    // 127).
    v.doc.cellSize = {500, 500};
    stroke(toolFill, {{499, 499}});
    EXPECT_EQ(layer().image.pixel(71, 127), redPixel) << "cut to the sheet";
}
