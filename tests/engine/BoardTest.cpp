/*
 * Tests how the board, sheet view, tile views and layer list are composed, rendered and laid out.
 * Each test starts a board in one image mode through BoardFixture and sets the engine's state
 * directly through vars(). It then calls an engine function and reads the caches, the deferred
 * jobs or what the counting view recorded. Sprite-sheet cells here are 24 × 32 in a sheet 72 wide,
 * and tile-set tiles are 32 × 32. The default current cell is (1, 2).
 */
#include "BoardFixture.h"
#include "PythonScript.h"
#include "engine/IconMask.h"
#include "engine/SelectionRect.h"
#include "engine/Tools.h"

#include <QTemporaryDir>

class BoardTest : public BoardFixture {};

TEST_F(BoardTest, CompositionFollowsTheTool) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    TVLProject& p = *v.doc.project;
    p.addLayer("Below", true, true, false); // appended under the current layer
    p.current = 0;
    // The Below layer is covered whole, so anything it adds to a composition shows wherever layer
    // 0 is empty.
    paintLayer(1, {0, 0, 72, 128}, 0xFF112233, 0xFF445566);
    p.layer(0).image.setPixel(5, 40, 0xFFAA0000);
    const TColor32 alphaShown = toColor32(v.services.appSettings.alphaColor, 0);

    struct Case {
        int tool;
        TColor32 transparentImagePixel; // (6, 40) of the composed sheet: empty on layer 0
        TColor32 iconPixel;             // (10, 10) of the composed icon
        TColor32 maskedIconPixel;       // (0, 0)
    };
    // Tool 0 composes all visible layers, so (6, 40) shows Below's colour, but its icon comes from
    // the current layer alone and stays transparent. The Swap tool shows layer 0 as it is, so its
    // empty pixel stays transparentWhite. The two Alpha tools show every transparent pixel, icon
    // and mask included, as alphaShown.
    const Case cases[] = {
        {0, 0xFF112233, transparentWhite, maskBlack}, // all visible layers; icon of this layer
        {toolSwap, transparentWhite, transparentWhite, maskBlack}, // this layer as it is
        {toolAlpha, alphaShown, alphaShown, alphaShown},
        {toolFillAlpha, alphaShown, alphaShown, alphaShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        v.tools.currentTool = std::uint8_t(c.tool);
        refreshAllViews(true, false);
        // Layer 0's opaque pixel is on top, so every tool shows it unchanged.
        EXPECT_EQ(v.caches.composedImage.pixel(5, 40), 0xFFAA0000u);
        EXPECT_EQ(v.caches.composedImage.pixel(6, 40), c.transparentImagePixel);
        EXPECT_EQ(v.caches.composedIcon.pixel(10, 10), c.iconPixel);
        EXPECT_EQ(v.caches.composedIcon.pixel(0, 0), c.maskedIconPixel);
    }
    // The board shows RGB only: the Alpha tool's transparent pixels appear in alphaColor.
    v.tools.currentTool = toolAlpha;
    // Cell (0, 1) holds sheet pixel (6, 40) at (6, 8), and the board places block (x, y) at 1 +
    // x·zoom, past its one-pixel edge.
    v.doc.currentCell = {0, 1};
    refreshAllViews(true, false);
    EXPECT_EQ(v.caches.boardBitmap.pixel(1 + 6 * boardZoom(), 1 + 8 * boardZoom()),
              toColor32(v.services.appSettings.alphaColor));

    v.tools.currentTool = 0;
    v.services.appSettings.useLayersForIcon = true;
    // With useLayersForIcon the icon is composed from all visible layers too, so Below's icon
    // colour appears.
    refreshAllViews(true, false);
    EXPECT_EQ(v.caches.composedIcon.pixel(10, 10), 0xFF445566u);
}

TEST_F(BoardTest, RefreshArmsItsDeferredJobs) {
    startBoard(imTileSet);
    Vars& v = vars();
    refreshAllViews(false, true);
    EXPECT_TRUE(v.jobs.pending(DeferredJob::UsedColors)) << "the first refresh starts the scan";
    v.jobs.cancel(DeferredJob::UsedColors);
    // A scan position in mid-image shows whether the next refresh restarts the used-colour scan.
    v.caches.usedColorScanPos = {3, 4};
    refreshAllViews(false, false);
    EXPECT_TRUE(v.jobs.pending(DeferredJob::Refresh));
    EXPECT_EQ(v.jobs.dueMs(DeferredJob::Refresh), clock->now + 250);
    EXPECT_FALSE(v.jobs.pending(DeferredJob::UsedColors))
        << "the used colours are scanned again only when their pixels changed";
    EXPECT_EQ(v.caches.usedColorScanPos, (TPoint{3, 4}));
    v.doc.currentImage.setPixel(0, 0, 0xFF123456);
    // Marking the changed rectangle is what counts as changed pixels: the scan is armed again and
    // starts from (0, 0).
    v.doc.workingImageChanged = {0, 0, 1, 1};
    refreshAllViews(false, false);
    EXPECT_TRUE(v.jobs.pending(DeferredJob::UsedColors));
    EXPECT_EQ(v.caches.usedColorScanPos, (TPoint{0, 0}));
    EXPECT_TRUE(v.jobs.pending(DeferredJob::TilePreview)); // a render in the tile-set mode
    EXPECT_EQ(v.jobs.dueMs(DeferredJob::TilePreview), clock->now + 250);
    EXPECT_FALSE(v.jobs.pending(DeferredJob::TileBackground))
        << "only a full refresh lays the background out";

    // Once cancelled, Refresh is armed again only by a call with both arguments false. Neither
    // (false, true) nor the full (true, false) arms it.
    v.jobs.cancel(DeferredJob::Refresh);
    refreshAllViews(false, true);
    EXPECT_FALSE(v.jobs.pending(DeferredJob::Refresh));
    refreshAllViews(true, false);
    EXPECT_FALSE(v.jobs.pending(DeferredJob::Refresh));
    EXPECT_TRUE(v.jobs.pending(DeferredJob::TileBackground));
    // The background job is due after 100 ms, sooner than the 250 ms of Refresh and TilePreview.
    EXPECT_EQ(v.jobs.dueMs(DeferredJob::TileBackground), clock->now + 100);

    redrawLayerList(300);
    EXPECT_TRUE(v.jobs.pending(DeferredJob::LayerList));
    EXPECT_EQ(v.jobs.dueMs(DeferredJob::LayerList), clock->now + 300);
}

// Every board column must map to the pixel whose block shows it, and every pixel be reachable.
TEST_F(BoardTest, WindowToPixelMatchesWhatTheBoardShows) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    v.services.appSettings.showGrid = false;
    // Green holds the column and blue the row of each pixel in the current cell, which starts at
    // sheet (24, 64). Each board pixel therefore names its source pixel.
    for (int x = 0; x < 24; ++x) {
        for (int y = 0; y < 32; ++y) {
            v.caches.composedImage.setPixel(24 + x, 64 + y, 0xFF000000u | (x << 8) | y);
        }
    }
    for (int z : {1, 2, 5, 15, 20}) {
        SCOPED_TRACE(z);
        v.services.appSettings.zoomLevel = z;
        renderBoard();
        const TPoint board = boardSize();
        ASSERT_EQ(board, boardSizeAt({24, 32}, z));
        std::vector<bool> reachedColumn(24), reachedRow(32);
        for (int bx = 0; bx < board.x; ++bx) {
            const TPoint p = windowToPixel({bx, 1});
            ASSERT_GE(p.x, 0);
            ASSERT_LT(p.x, 24);
            reachedColumn[std::size_t(p.x)] = true;
            // The outermost columns are left out of the colour check; they only have to map inside
            // the cell.
            if (bx > 0 && bx < board.x - 1) {
                EXPECT_EQ((v.caches.boardBitmap.pixel(bx, 1) >> 8) & 0xFF, std::uint32_t(p.x))
                    << bx;
            }
        }
        for (int by = 0; by < board.y; ++by) {
            const TPoint p = windowToPixel({1, by});
            ASSERT_LT(p.y, 32);
            reachedRow[std::size_t(p.y)] = true;
            if (by > 0 && by < board.y - 1) {
                EXPECT_EQ(v.caches.boardBitmap.pixel(1, by) & 0xFF, std::uint32_t(p.y)) << by;
            }
        }
        EXPECT_EQ(std::count(reachedColumn.begin(), reachedColumn.end(), true), 24);
        EXPECT_EQ(std::count(reachedRow.begin(), reachedRow.end(), true), 32);
        // The far corner of the board maps to the cell's last pixel.
        EXPECT_EQ(windowToPixel({board.x - 1, board.y - 1}), (TPoint{23, 31}));
    }
}

TEST_F(BoardTest, ZoomStepsNeedShiftOrCtrlAndStopAtTheLimits) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    v.services.appSettings.zoomLevel = 20;
    // Without Ctrl or Shift this call changes nothing, so the level stays at 20.
    zoomIn();
    v.tools.ctrlKeyDown = true;
    const int rendersBefore = view.boardRenders;
    zoomIn();
    EXPECT_EQ(v.services.appSettings.zoomLevel, 20);
    EXPECT_EQ(view.boardRenders, rendersBefore) << "nothing repainted at the limit";
    zoomOut();
    EXPECT_EQ(v.services.appSettings.zoomLevel, 19);
    EXPECT_TRUE(view.zoomInEnabled);
    // One block per cell pixel at zoom 19, plus one line: 24·19 + 1.
    EXPECT_EQ(v.caches.boardBitmap.width(), 24 * 19 + 1);

    v.tools.ctrlKeyDown = false;
    zoomOut();
    EXPECT_EQ(v.services.appSettings.zoomLevel, 19) << "no modifier, no zoom";
    v.tools.shiftKeyDown = true;
    // Shift counts as a modifier as well; at level 1 zooming out changes nothing and renders
    // nothing.
    v.services.appSettings.zoomLevel = 1;
    const int renders = view.boardRenders;
    zoomOut();
    EXPECT_EQ(v.services.appSettings.zoomLevel, 1);
    EXPECT_EQ(view.boardRenders, renders);
    // A zoom of 0 from a damaged settings file is treated as 1.
    v.services.appSettings.zoomLevel = 0;
    EXPECT_EQ(boardZoom(), 1);
    // At zoom 1, board pixel 7 is block 7 − 1 = 6.
    EXPECT_EQ(windowToPixel({7, 7}), (TPoint{6, 6}));
}

TEST_F(BoardTest, HugeCellsFromAFileAreShownAtALowerZoom) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    v.doc.cellSize = {1000, 10};
    v.services.appSettings.zoomLevel = 20;
    // A cell 1000 pixels wide lowers the zoom from the requested 20 to 4, a board 4000 pixels
    // wide.
    EXPECT_EQ(boardZoom(), 4);
    v.doc.cellSize = {0, 0};
    // An empty cell still maps any board point to (0, 0).
    EXPECT_EQ(windowToPixel({5, 5}), (TPoint{0, 0}));
}

TEST_F(BoardTest, FloatingSelectionIsDrawnOnACopy) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    v.services.appSettings.showGrid = false;
    v.services.appSettings.zoomLevel = 5;
    v.tools.currentTool = toolRect;
    v.doc.currentCell = {0, 0};
    v.caches.composedImage.clear(0xFF0000FF);
    v.tools.selectionBuffer.setSize(2, 2, 0x80FF0000);
    v.tools.selectionBuffer.setPixel(1, 1, transparentWhite);
    // A 2 × 2 selection at cell pixels (3, 3)–(4, 4). At zoom 5, block 3 spans board pixels 16–20
    // (centre 18) and block 4 spans 21–25 (centre 23).
    v.tools.selectionRect = {3, 3, 5, 5};
    v.tools.selectionActive = true;
    v.tools.selectionFloating = true;
    // The composition is kept so the test can prove the selection is drawn only on the board. The
    // second render proves it does not pile up.
    const Bitmap32 composed = v.caches.composedImage;
    renderBoard();
    const Bitmap32 first = v.caches.boardBitmap;
    renderBoard();
    EXPECT_EQ(v.caches.boardBitmap, first);
    EXPECT_EQ(v.caches.composedImage, composed);
    // Half-transparent red over blue; the transparent buffer pixel shows the blue below.
    // (Block centres, clear of the selection lines on the block borders.)
    EXPECT_EQ(first.pixel(18, 18), 0xFF80007Fu);
    EXPECT_EQ(first.pixel(23, 23), 0xFF0000FFu);
    EXPECT_EQ(first.pixel(20, 14), 0xFF808080u) << "grey band of the selection's top side";

    // Not floating: copied as it is, transparent pixels included (shown as their RGB).
    v.tools.selectionFloating = false;
    renderBoard();
    EXPECT_EQ(v.caches.boardBitmap.pixel(23, 23), 0xFFFFFFFFu);
}

TEST_F(BoardTest, ContentOutlineRuns) {
    // .X
    // XX   outer edges around alpha-0 gaps, inner boundaries where alpha differs.
    Bitmap32 b(2, 2, 0xFF000000);
    b.setPixel(0, 0, 0x00000000);
    const std::vector<SelectionLine> lines = contentOutline(b);
    auto has = [&](TPoint from, TPoint to) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const SelectionLine& l) { return l.from == from && l.to == to; });
    };
    // Runs merge along a side, so the bottom and right edges are one line each across two pixels.
    // The L shape's outline needs exactly six lines.
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_TRUE(has({1, 0}, {2, 0})); // top edge
    EXPECT_TRUE(has({0, 2}, {2, 2})); // bottom edge
    EXPECT_TRUE(has({0, 1}, {0, 2})); // left edge
    EXPECT_TRUE(has({2, 0}, {2, 2})); // right edge
    EXPECT_TRUE(has({0, 1}, {1, 1})); // between rows 0 and 1
    EXPECT_TRUE(has({1, 0}, {1, 1})); // between columns 0 and 1
}

TEST_F(BoardTest, TileBackgroundShowsTheNeighbourhoodOrNothing) {
    startBoard(imTileSet);
    Vars& v = vars();
    v.services.appSettings.zoomLevel = 2;
    v.doc.currentCell = {0, 0};
    v.caches.composedImage.clear(0xFF102030);
    layoutSheetViews(false, false);
    const Bitmap32& bg = v.caches.tileBackgroundView;
    // Three tiles of 32 pixels at zoom 2, with the current tile in the middle third, pixels
    // 64–127.
    ASSERT_EQ(bg.width(), 3 * 32 * 2);
    EXPECT_EQ(bg.pixel(10, 10), 0xFFABABABu) << "left of and above tile (0, 0): nothing";
    EXPECT_EQ(bg.pixel(64, 10), 0xFFABABABu);
    EXPECT_EQ(bg.pixel(64, 64), 0xFF102030u);
    // The bottom-right neighbour, tile (1, 1), lies in the sheet and shows the composition.
    EXPECT_EQ(bg.pixel(191, 191), 0xFF102030u);

    v.services.appSettings.hideTileBackground = true;
    const int placements = view.tileBackgroundPlacements;
    layoutSheetViews(false, false);
    // With the background hidden, the view is never asked to place it.
    EXPECT_EQ(view.tileBackgroundPlacements, placements);
}

TEST_F(BoardTest, SheetViewFramesTheCellAndTintsMarkedCells) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    v.caches.sheetSelectionOverlay.setSize(24, 32, 0xFFFF0000);
    // Index 5 in a grid three cells wide is row 1, column 2.
    v.doc.selectedSubImages = "000001"; // cell (2, 1)
    v.tools.selectionShiftX = 1;        // shown one cell to the left
    v.doc.currentCell = {1, 2};
    refreshAllViews(true, false);
    const Bitmap32& sheet = v.caches.sheetView;
    ASSERT_EQ(sheet.width(), 74);
    // The tint lands one cell left of the marked cell, at column 1 and row 1, each offset by the
    // view's one-pixel edge.
    EXPECT_EQ(sheet.pixel(1 + 24 + 5, 1 + 32 + 5), 0xFFFF0000u);
    EXPECT_NE(sheet.pixel(1 + 48 + 5, 1 + 32 + 5), 0xFFFF0000u);
    // The frame of cell (1, 2): GDI-style rectangle, right and bottom exclusive.
    EXPECT_EQ(sheet.pixel(25, 65), 0xFF000000u);
    EXPECT_EQ(sheet.pixel(48, 96), 0xFF000000u);
    EXPECT_NE(sheet.pixel(49, 80), 0xFF000000u);
    // A marks string shorter than the grid is read as unmarked beyond its end.
    v.doc.selectedSubImages = "1";
    v.tools.selectionShiftX = 0;
    refreshAllViews(true, false);
    EXPECT_EQ(sheet.pixel(1 + 5, 1 + 5), 0xFFFF0000u) << "cell (0, 0) is marked";
    EXPECT_NE(sheet.pixel(1 + 48 + 5, 1 + 32 + 5), 0xFFFF0000u) << "cell (2, 1) no longer";
}

// The board is dumped to PNG and read back by Pillow, which checks the frame, grid and guide
// pixels against the positions worked out in Python.
TEST_F(BoardTest, DumpedBoardHasTheGridAndGuidesInPlace) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    v.services.appSettings.showGrid = true;
    v.services.appSettings.gridColor = 0x00C000; // green, TColor
    v.caches.composedImage.clear(0xFF3366CC);
    v.caches.composedIcon.clear(0xFF3366CC);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        bool icon;
        int z;
    };
    for (const Case c : {Case{false, 4}, Case{false, 5}, Case{false, 20}, Case{true, 4},
                         Case{true, 5}, Case{true, 20}}) {
        SCOPED_TRACE(testing::Message() << (c.icon ? "icon" : "cell") << " zoom " << c.z);
        // Cell (−1, −1) selects the icon for editing and (1, 2) a sheet cell. editedSize() then
        // gives the matching size that the script checks against.
        v.doc.currentCell = c.icon ? TPoint{-1, -1} : TPoint{1, 2};
        v.services.appSettings.zoomLevel = c.z;
        renderBoard();
        const QString png = dir.filePath(QString("board-%1-%2.png").arg(c.icon).arg(c.z));
        ASSERT_TRUE(v.caches.boardBitmap.asImage().save(png));
        const TPoint size = editedSize();
        const ScriptRun check =
            runPythonScript("check_board_png.py",
                            {png, c.icon ? "icon" : "cell", QString::number(c.z),
                             QString::number(size.x), QString::number(size.y), "00C000", "3366CC"});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    }
}

TEST_F(BoardTest, TilePreviewCopiesTilesAndSkipsTilesOutsideTheSheet) {
    startBoard(imTileSet);
    Vars& v = vars();
    v.caches.composedImage.fillRect({32, 0, 64, 32}, 0xFF00FF00); // tile (1, 0)
    // The first index is the preview column: slot [1][0] starts at x = 1 + 32 = 33.
    v.doc.tilePreviewGrid[0][0] = {1, 0};
    v.doc.tilePreviewGrid[1][0] = {100, -5}; // from a damaged file
    v.doc.tilePreviewGrid[2][0] = {-1, 0};
    drawTilePreview();
    const Bitmap32& preview = v.caches.tilePreviewView;
    ASSERT_EQ(preview.width(), 7 * 32 + 2);
    EXPECT_EQ(preview.pixel(1, 1), 0xFF00FF00u);
    // Both corners of slot [0][0] got tile (1, 0).
    EXPECT_EQ(preview.pixel(32, 32), 0xFF00FF00u);
    EXPECT_EQ(preview.pixel(33 + 5, 5), 0xFFFFFFFFu) << "nothing copied for a missing tile";
    EXPECT_EQ(preview.pixel(65 + 5, 5), 0xFFFFFFFFu);
}

TEST_F(BoardTest, SheetViewOfOneCellCanSpareTheFrame) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    refreshAllViews(true, false);
    v.caches.composedImage.clear(0xFF00FF00);
    drawSheetView(1);
    // Cell (1, 2) sits at (25, 65) in the view; its outer ring keeps the frame.
    EXPECT_EQ(v.caches.sheetView.pixel(25, 65), 0xFF000000u);
    EXPECT_EQ(v.caches.sheetView.pixel(26, 66), 0xFF00FF00u);
    EXPECT_NE(v.caches.sheetView.pixel(24, 66), 0xFF00FF00u) << "the cell to the left stays";
    // With 0 the ring is drawn over too, so the frame pixel takes the composition's green.
    drawSheetView(0);
    EXPECT_EQ(v.caches.sheetView.pixel(25, 65), 0xFF00FF00u);
}

TEST_F(BoardTest, SheetViewTakesChangesAtTheCellsFarCornersAndNothingElse) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    refreshAllViews(true, false);
    drawSheetView(1);
    const TRect cell = cellRect(v.doc, v.doc.currentCell);
    // These are the first and last pixels inside the spared ring. Sheet (left + 1, top + 1) shows
    // at view (left + 2, top + 2), one pixel in for the view's edge. The view drops the half alpha
    // and holds 0xFF123456.
    v.caches.composedImage.setPixel(cell.left + 1, cell.top + 1, 0x80123456);
    v.caches.composedImage.setPixel(cell.right - 2, cell.bottom - 2, 0xFF00FF00);
    Bitmap32 expected = v.caches.sheetView;
    expected.setPixel(cell.left + 2, cell.top + 2, 0xFF123456);
    expected.setPixel(cell.right - 1, cell.bottom - 1, 0xFF00FF00);
    drawSheetView(1);
    // The reported rectangle bounds just the two changed pixels, with right and bottom exclusive.
    EXPECT_EQ(view.sheetChangedRect, (TRect{cell.left + 2, cell.top + 2, cell.right, cell.bottom}));
    // The whole view is compared, so no other pixel may change.
    EXPECT_TRUE(std::equal(expected.bits(), expected.bits() + expected.pixelCount(),
                           v.caches.sheetView.bits()));
}

TEST_F(BoardTest, BoardPanelIsCentredWithTheScrollOffset) {
    struct LayoutView : CountingView {
        TPoint boardContainerSize() const override { return {800, 600}; }
        void placeBoard(TPoint topLeft, TPoint size, bool) override {
            placedAt = topLeft;
            placedSize = size;
        }
        TPoint placedAt, placedSize;
    } layoutView;
    startBoard(imSpriteSheet);
    setEngineView(&layoutView);
    Vars& v = vars();
    v.services.appSettings.zoomLevel = 10;
    v.services.appSettings.boardScrollX = 30;
    v.services.appSettings.boardScrollY = -20;
    updateBoardLayout(false);
    // At zoom 10 a 24 × 32 cell gives 24·10 + 1 by 32·10 + 1.
    EXPECT_EQ(layoutView.placedSize, (TPoint{241, 321}));
    // Centred by half the size, rounded down (120 and 160), then moved against the scroll: x − 30
    // and y + 20.
    EXPECT_EQ(layoutView.placedAt, (TPoint{400 - 30 - 120, 300 + 20 - 160}));
    // One layout update renders the board exactly once.
    EXPECT_EQ(layoutView.boardRenders, 1);
}

TEST_F(BoardTest, LoadingTextIsWrittenInGreyFromTenTen) {
    QImage list(200, 60, QImage::Format_RGB32);
    list.fill(Qt::white);
    drawLayerListLoading(list);
    QRect ink;
    bool fullGrey = false;
    for (int y = 0; y < list.height(); ++y) {
        for (int x = 0; x < list.width(); ++x) {
            const QRgb pixel = list.pixel(x, y);
            if (pixel != qRgb(255, 255, 255)) {
                ink |= QRect(x, y, 1, 1);
                // Smoothed edges leave other greys, so the test requires only that some pixel is
                // exactly 0x808080.
                fullGrey = fullGrey || pixel == qRgb(0x80, 0x80, 0x80);
            }
        }
    }
    EXPECT_TRUE(fullGrey);
    // The ink starts at (10, 10), within the few pixels a font's side bearing and ascent can add.
    EXPECT_GE(ink.left(), 10);
    EXPECT_GE(ink.top(), 10);
    EXPECT_LT(ink.left(), 14);
    EXPECT_LT(ink.top(), 20);
    EXPECT_GT(ink.width(), 40) << "ten characters of bold text";
}
