/*
 * Drives the real editor window with simulated mouse and key events on the board, the tile preview
 * and the tile background. It checks the drawings, colours, selections and history steps that
 * result. The first test draws each stroke both through the board and through the engine's tool
 * dispatcher, undoing in between with applyLayerStep and undoLayer back to the saved step index.
 * It then expects the same layer, primary colour and selection from both. Other tests cover line
 * filling between distant mouse reports, right-button strokes, panning, refused layers, tool
 * switching, screen colour picking and the cursor left after each event. Every test starts from a
 * current cell whose left 12 columns are blue and the rest clear.
 */
#include "EditorFixture.h"
#include "app/CommandTable.h"
#include "app/Cursors.h"
#include "app/InputState.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"
#include "engine/Board.h"
#include "engine/DocumentProject.h"
#include "engine/EditOps.h"
#include "engine/RectSelection.h"
#include "engine/StrokeLine.h"
#include "engine/Tools.h"
#include "engine/VlProj.h"
#include "engine/WorkingCommit.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <set>

namespace {

// TColor holds red in the low byte and blue in the high byte, so red is 0x0000FF. The layer pixels
// read back as TColor32 give red as 0xFFFF0000.
constexpr TColor blue = 0xFF0000;
constexpr TColor red = 0x0000FF;
constexpr TColor green = 0x00FF00;

// The real editor, shown, drawing on its board with the mouse.
class BoardInputTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        startEditor();
        // The board exists only once the window is shown, so the test waits for that before
        // looking it up.
        ASSERT_TRUE(pumpUntil([&] { return window->isVisible(); }));
        board = window->findChild<QWidget*>(names::board);
        ASSERT_TRUE(board);
        TAppSettings& s = vars().services.appSettings;
        s.primaryColor = red;
        s.secondaryColor = green;
        // A one-pixel brush makes each mouse report paint exactly one pixel, which the line tests
        // count.
        s.brushSize = 1;
        // Off, so a colour pick keeps the Select tool unless a test turns it on.
        s.brushAfterColorSelect = false;
        // The current cell's left half blue, so that fills, swaps and picks have edges.
        const TRect cell = editedRect();
        // 0xFF0000FF is opaque blue as TColor32, the same blue that the TColor `blue` names.
        vars().doc.currentImage.fillRect({cell.left, cell.top, cell.left + 12, cell.bottom},
                                         0xFF0000FF);
        // Pushes the edited image into the project layer, so undo and the board both start from
        // it.
        vars().doc.project->updateBitmap(vars().doc.currentImage, false, true);
        refreshAllViews(true, true);
    }

    // The centre of a cell pixel on the board.
    static QPoint at(TPoint pixel) {
        // The board has a 1-pixel border. At zoom 8, pixel (2, 3) maps to (1 + 16 + 4, 1 + 24 + 4)
        // = (21, 29).
        const int z = boardZoom();
        return {1 + pixel.x * z + z / 2, 1 + pixel.y * z + z / 2};
    }

    // A path of more than one point sends its last point both as a move and as the release
    // position.
    void mouseStroke(const std::vector<TPoint>& path, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(board, button, {}, at(path.front()));
        for (std::size_t i = 1; i < path.size(); ++i) {
            QTest::mouseMove(board, at(path[i]));
        }
        QTest::mouseRelease(board, button, {}, at(path.back()));
    }

    // The same stroke straight through the tool dispatcher, as the engine's own tests do; the
    // tools that follow the mouse get the line between two reports.
    static void directStroke(const std::vector<TPoint>& path) {
        Vars& v = vars();
        // Button 0 is the left button, matching mouseStroke's default, and the button must count
        // as down before the phaseDown call.
        v.tools.boardMouseButton = 0;
        v.tools.boardMouseDown = true;
        toolAction(path.front(), phaseDown);
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (toolFollowsMouse(v.tools.currentTool)) {
                // Tools that follow the mouse get every pixel after the previous point up to this
                // one, like the board's own move handling.
                toolActionAlong(linePixelsAfter(path[i - 1], path[i]));
            } else {
                toolAction(path[i], phaseMove);
            }
        }
        // Cleared before phaseUp, in the order the board follows on release.
        v.tools.boardMouseDown = false;
        toolAction(path.back(), phaseUp);
    }

    // The state a stroke can change: the current layer's pixels, the primary colour, and the
    // selection rectangle with its active flag.
    struct Outcome {
        Bitmap32 layer;
        TColor primary;
        TRect selection;
        bool selectionActive;
        bool operator==(const Outcome& o) const {
            return layer == o.layer && primary == o.primary && selection == o.selection &&
                   selectionActive == o.selectionActive;
        }
    };
    static Outcome outcome() {
        const Vars& v = vars();
        return {v.doc.project->layer(v.doc.project->current).image,
                v.services.appSettings.primaryColor, v.tools.selectionRect,
                v.tools.selectionActive};
    }
    // The count of history steps on the current layer, which grows by one per painting report.
    static std::size_t steps() { return vars().doc.project->currentLayer().steps.size(); }
    static std::string statusText() { return vars().services.statusLine.look().text; }

    QWidget* board = nullptr;
};

TEST_F(BoardInputTest, EveryToolDrawsWithTheMouseAsTheEngineDrawsAndUndoes) {
    struct Case {
        const char* item;
        TTool tool;
        std::vector<TPoint> path;
        TColor primary = red;
    };
    // Each case names the tool's menu action and a path in cell pixels. Swap uses blue as the
    // primary colour.
    const Case cases[] = {
        {commandEntry(CommandId::ToolBrush).objectName,
         toolBrush,
         {{2, 3}, {3, 3}, {4, 4}, {14, 20}}},
        {commandEntry(CommandId::ToolFill).objectName, toolFill, {{18, 10}}},
        {commandEntry(CommandId::ToolSelect).objectName, toolSelect, {{3, 7}}},
        {commandEntry(CommandId::ToolRect).objectName, toolRect, {{2, 2}, {6, 5}, {9, 9}}},
        {commandEntry(CommandId::ToolSwap).objectName, toolSwap, {{10, 4}, {13, 4}, {16, 5}}, blue},
        {commandEntry(CommandId::ToolAlpha).objectName, toolAlpha, {{5, 5}, {5, 9}}},
        {commandEntry(CommandId::ToolFillAlpha).objectName, toolFillAlpha, {{3, 20}}},
        {commandEntry(CommandId::ToolGrade).objectName, toolGrade, {{1, 1}, {20, 25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        window->findChild<QAction*>(c.item)->trigger();
        ASSERT_EQ(vars().tools.currentTool, c.tool);
        // Set after the tool switch and before the `before` snapshot, so both strokes start from
        // the same colour.
        vars().services.appSettings.primaryColor = c.primary;
        const Outcome before = outcome();
        const int stepIndex = vars().doc.project->currentLayer().stepIndex;

        mouseStroke(c.path);
        const Outcome drawn = outcome();
        if (c.tool == toolSelect) {
            // (3, 7) lies in the blue left half, so Select makes blue the primary colour.
            EXPECT_EQ(drawn.primary, blue) << "the picked colour";
        } else if (c.tool == toolRect) {
            EXPECT_TRUE(drawn.selectionActive);
        } else {
            EXPECT_FALSE(drawn.layer == before.layer) << "the stroke changed nothing";
        }

        auto undoAll = [&] {
            // Drops the selection left by Rect first, so that undo and the next stroke do not
            // start with one.
            dropSelection();
            // Undoes every step back to the index saved before the stroke, however many steps the
            // tool added.
            while (vars().doc.project->currentLayer().stepIndex > stepIndex) {
                applyLayerStep(vars(), vars().doc.project->undoLayer());
            }
            refreshAllViews(true, true);
        };
        undoAll();
        EXPECT_TRUE(vars().doc.project->currentLayer().image == before.layer) << "undo restores";
        // The pick by Select changed the primary colour, so it is reset before the dispatcher
        // repeats the stroke.
        vars().services.appSettings.primaryColor = c.primary;
        directStroke(c.path);
        // Layer, colour and selection must all match, so the board may add nothing beyond the
        // dispatcher's calls.
        EXPECT_TRUE(outcome() == drawn) << "the board's stroke differs from the dispatcher's";
        undoAll();
        while (vars().doc.project->currentLayer().stepIndex > stepIndex) {
            applyLayerStep(vars(), vars().doc.project->undoLayer());
        }
        // Returns to the brush so the next case's action switches tool from a known state.
        window->setTool(toolBrush, true);
        refreshAllViews(true, true);
    }
}

TEST_F(BoardInputTest, BrushPaintsThePixelsUnderTheMouseAndNoMoreStepsWithinOnePixel) {
    const std::size_t before = steps();
    const int z = boardZoom();
    // The press paints pixel (16, 6) and adds one history step.
    QTest::mousePress(board, Qt::LeftButton, {}, at({16, 6}));
    // A third of a pixel's width stays within (16, 6), so no tool call and no step follows.
    QTest::mouseMove(board, at({16, 6}) + QPoint(z / 3, z / 3));
    EXPECT_EQ(steps(), before + 1) << "a move within the pixel calls nothing";
    QTest::mouseMove(board, at({17, 6}));
    // The release lands on the pixel already painted by the move, so it adds no third step.
    QTest::mouseRelease(board, Qt::LeftButton, {}, at({17, 6}));
    EXPECT_EQ(steps(), before + 2);
    const TRect cell = editedRect();
    const Bitmap32& image = vars().doc.project->currentLayer().image;
    EXPECT_EQ(image.pixel(cell.left + 16, cell.top + 6), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(cell.left + 17, cell.top + 6), 0xFFFF0000u);
    // Pixel 18 is past the stroke, so it keeps the layer's clear white.
    EXPECT_EQ(image.pixel(cell.left + 18, cell.top + 6), 0x00FFFFFFu);
    // The board shows it once its repaint has run: zoomed red where the pixel lies.
    const auto shownAt = [&](TPoint pixel) {
        return board->grab().toImage().pixelColor(at(pixel));
    };
    // The board repaints later, so the grab is polled until the zoomed pixel shows red.
    EXPECT_TRUE(pumpUntil([&] { return shownAt({16, 6}) == QColor(255, 0, 0); }));
    EXPECT_NE(shownAt({18, 6}), QColor(255, 0, 0));
}

TEST_F(BoardInputTest, RefusesHiddenOrMissingLayersButStillPans) {
    TVLProject& project = *vars().doc.project;
    const Bitmap32 before = project.currentLayer().image;
    project.layerHide();
    // A hidden layer refuses the stroke and shows a status message instead of painting.
    mouseStroke({{4, 4}, {5, 4}});
    EXPECT_EQ(statusText(), onlyVisibleLayersText);
    EXPECT_TRUE(project.currentLayer().image == before);

    // Clears the message, so the check after panning can see that panning sets none.
    showStatusMessage("", statusOkColor);
    vars().tools.shiftKeyDown = true;
    const QPoint panelBefore = board->parentWidget()->pos();
    const int scrollX = vars().services.appSettings.boardScrollX;
    // Board points, not cell pixels: the drag moves 20 left and 10 up.
    QTest::mousePress(board, Qt::LeftButton, {}, {60, 60});
    QTest::mouseMove(board, {40, 50});
    QTest::mouseRelease(board, Qt::LeftButton, {}, {40, 50});
    vars().tools.shiftKeyDown = false;
    EXPECT_EQ(statusText(), "") << "a Shift-click pans without a message";
    // Panning scrolls by the drag distance, so a 20-pixel leftward drag adds 20 to the horizontal
    // scroll.
    EXPECT_EQ(vars().services.appSettings.boardScrollX, scrollX + 20);
    EXPECT_EQ(board->parentWidget()->pos(), panelBefore + QPoint(-20, -10));
    // Panning ends with the release, so no pan stays active.
    EXPECT_FALSE(inputState().boardPanActive);

    project.layerShow();
    // A current index of −1 means no layer is selected, so the board refuses and does not hold the
    // mouse down.
    project.current = -1;
    mouseStroke({{4, 4}});
    EXPECT_EQ(statusText(), selectLayerFirstText);
    EXPECT_FALSE(vars().tools.boardMouseDown);
}

TEST_F(BoardInputTest, RightStrokeEndsWhenTheButtonIsFoundReleased) {
    // With this off, the right button paints the secondary colour instead of clearing alpha.
    vars().services.appSettings.alphaOnRightClick = false;
    QTest::mousePress(board, Qt::RightButton, {}, at({13, 3}));
    EXPECT_TRUE(vars().tools.boardMouseDown);
    // Button 1 is the right button.
    EXPECT_EQ(vars().tools.boardMouseButton, 1);
    // Released outside the board: the next move over it without the button ends the stroke.
    QMouseEvent move(QEvent::MouseMove, at({14, 3}), board->mapToGlobal(at({14, 3})), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(board, &move);
    EXPECT_FALSE(vars().tools.boardMouseDown);
    const Bitmap32& image = vars().doc.project->currentLayer().image;
    const TRect cell = editedRect();
    // The press alone painted (13, 3) green.
    EXPECT_EQ(image.pixel(cell.left + 13, cell.top + 3), 0xFF00FF00u) << "secondary colour";
    EXPECT_EQ(image.pixel(cell.left + 14, cell.top + 3), 0x00FFFFFFu) << "no move after the end";
}

TEST_F(BoardInputTest, ToolSetterChecksItsItemDropsSelectionsAndReturnsAfterAPick) {
    QTest::keyClick(window->windowHandle(), Qt::Key_F7);
    // The key switches the tool, checks its action and unchecks the brush's.
    EXPECT_EQ(vars().tools.currentTool, toolSwap) << "F7 is Swap";
    EXPECT_TRUE(
        window->findChild<QAction*>(commandEntry(CommandId::ToolSwap).objectName)->isChecked());
    EXPECT_FALSE(
        window->findChild<QAction*>(commandEntry(CommandId::ToolBrush).objectName)->isChecked());
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    EXPECT_EQ(vars().tools.currentTool, toolAlpha);
    // The tool that was current before the switch is kept as the previous tool.
    EXPECT_EQ(window->previousTool(), toolSwap);

    // A second click on the current item keeps it checked.
    window->findChild<QAction*>(commandEntry(CommandId::ToolAlpha).objectName)->trigger();
    EXPECT_TRUE(
        window->findChild<QAction*>(commandEntry(CommandId::ToolAlpha).objectName)->isChecked());

    // The second argument is passed false for these switches, while the loop of the first test
    // passes true.
    window->setTool(toolRect, false);
    mouseStroke({{2, 2}, {8, 8}});
    ASSERT_TRUE(vars().tools.selectionActive);
    vars().tools.selectionDragging = true;
    // Switching is refused while the selection is being dragged.
    window->setTool(toolBrush, false);
    EXPECT_EQ(vars().tools.currentTool, toolRect) << "no change while a selection is dragged";
    vars().tools.selectionDragging = false;
    window->setTool(toolBrush, false);
    EXPECT_FALSE(vars().tools.selectionActive) << "leaving Rect drops the selection";

    vars().services.appSettings.brushAfterColorSelect = true;
    // After a pick the editor goes back to Fill, but from Grade it goes to the brush instead, as
    // the expected tools show.
    for (TTool before : {toolFill, toolGrade}) {
        window->setTool(before, false);
        window->setTool(toolSelect, false);
        mouseStroke({{3, 7}});
        EXPECT_EQ(vars().tools.currentTool, before == toolFill ? toolFill : toolBrush);
    }
}

TEST_F(BoardInputTest, TilePreviewTakesTheCurrentCellUnderTheMouse) {
    QWidget* preview = window->findChild<QWidget*>(names::tilePreviewPicture);
    ASSERT_TRUE(preview);
    Vars& v = vars();
    selectSubImage({2, 1});
    const int w = v.doc.tileSize.x;
    // The preview has a 1-pixel border and tiles `w` wide, so this press falls in column 3 of row
    // 0. The grid is indexed [column][row].
    QTest::mousePress(preview, Qt::LeftButton, {}, {1 + 3 * w + 2, 5});
    // Dragging with the button held paints the current cell into each tile the mouse enters, here
    // column 4 of row 1.
    QTest::mouseMove(preview, {1 + 4 * w + 2, 1 + v.doc.tileSize.y + 2});
    QTest::mouseRelease(preview, Qt::LeftButton, {}, {1 + 4 * w + 2, 1 + v.doc.tileSize.y + 2});
    EXPECT_EQ(v.doc.tilePreviewGrid[3][0], (TPoint{2, 1}));
    EXPECT_EQ(v.doc.tilePreviewGrid[4][1], (TPoint{2, 1}));
    const TPoint untouched = v.doc.tilePreviewGrid[5][1];
    QTest::mouseMove(preview, {1 + 5 * w + 2, 1 + v.doc.tileSize.y + 2});
    EXPECT_EQ(v.doc.tilePreviewGrid[5][1], untouched) << "moves without a button paint nothing";

    // The lock button sits in tool window 18. That window must be shown before the button can be
    // clicked.
    auto* lock = window->toolWindow(18)->findChild<QToolButton*>(names::tilePreviewLockButton);
    ASSERT_TRUE(lock);
    window->toolWindow(18)->show();
    ASSERT_TRUE(pumpUntil([&] { return lock->isVisible(); }));
    QTest::mouseClick(lock, Qt::LeftButton);
    ASSERT_TRUE(lock->isChecked());
    const QPoint free{1 + 5 * w + 2, 1 + v.doc.tileSize.y + 2};
    QTest::mousePress(preview, Qt::LeftButton, {}, free);
    QTest::mouseMove(preview, {1 + 6 * w + 2, 1 + v.doc.tileSize.y + 2});
    // While locked, neither the press, the drag nor the release changes the grid.
    QTest::mouseRelease(preview, Qt::LeftButton, {}, free);
    EXPECT_EQ(v.doc.tilePreviewGrid[5][1], untouched) << "the locked preview ignores clicks";
    EXPECT_NE(v.doc.tilePreviewGrid[6][1], (TPoint{2, 1})) << "and drags";
    // A second click releases the lock.
    QTest::mouseClick(lock, Qt::LeftButton);
    QTest::mouseClick(preview, Qt::LeftButton, {}, free);
    EXPECT_EQ(v.doc.tilePreviewGrid[5][1], (TPoint{2, 1})) << "released, it paints again";

    // A click on the icon picture makes the icon the edited image.
    QTest::mouseClick(window->findChild<QWidget*>(names::iconPicture), Qt::LeftButton, {}, {5, 5});
    EXPECT_TRUE(v.doc.iconEdited());
}

// Ctrl+Shift with the Select tool takes the colour under the mouse from the screen, here the
// editor's own board, and letting go returns to the tool before.
TEST_F(BoardInputTest, CtrlShiftPicksTheScreenColourUnderTheMouse) {
    Vars& v = vars();
    v.services.appSettings.brushAfterColorSelect = true;
    // Paints pixel (16, 6) red, so the screen under the mouse has a red pixel to pick.
    mouseStroke({{16, 6}});
    // Fill is chosen before Select, so releasing the keys can be checked to return to Fill.
    window->setTool(toolFill, false);
    window->setTool(toolSelect, false);
    // Starts from green, so a successful pick is seen as a change to red.
    v.services.appSettings.primaryColor = green;
    // Nothing floats over the board on the small test screen, also a window that the start-up
    // shows late on a loaded machine (the tips, a floating tool window, a hint). The mouse is put
    // back on the board at every check, in case such a start-up still lays out its windows.
    const auto mouseOnTheBoardAt = [&](TPoint pixel) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Hides every other visible top-level window, so the colour read from the screen is
            // the board's.
            if (top != window.get() && top->isVisible()) {
                top->hide();
            }
        }
        QCursor::setPos(board->mapToGlobal(at(pixel)));
        return true;
    };
    mouseOnTheBoardAt({16, 6});
    QTest::keyPress(window->windowHandle(), Qt::Key_Control);
    QTest::keyPress(window->windowHandle(), Qt::Key_Shift, Qt::ControlModifier);
    // The pick happens in later event processing, so the check is polled with the mouse put back
    // on the pixel each time.
    EXPECT_TRUE(pumpUntil([&] {
        return mouseOnTheBoardAt({16, 6}) && v.services.appSettings.primaryColor == red;
    })) << std::hex
        << v.services.appSettings.primaryColor;
    EXPECT_EQ(v.tools.currentTool, toolSelect);
    EXPECT_TRUE(pumpUntil([&] {
        // Moving over the blue half picks blue without releasing the keys, so the pick follows the
        // mouse.
        return mouseOnTheBoardAt({4, 6}) && v.services.appSettings.primaryColor == 0xFF0000;
    })) << "the blue half: "
        << std::hex << v.services.appSettings.primaryColor;
    QTest::keyRelease(window->windowHandle(), Qt::Key_Shift, Qt::ControlModifier);
    QTest::keyRelease(window->windowHandle(), Qt::Key_Control);
    // Releasing both keys returns to the tool in use before Select, here Fill.
    EXPECT_TRUE(pumpUntil([&] { return v.tools.currentTool == toolFill; }));
}

// In the tile-set mode the tiles around the board lead to the neighbouring tiles.
TEST_F(BoardInputTest, TileBackgroundClicksMoveToTheNeighbourWithinTheSheet) {
    // The requested mode takes effect only through handleSetImageMode.
    shellState().requestedImageMode = imTileSet;
    window->handleSetImageMode();
    Vars& v = vars();
    QWidget* background = window->findChild<QWidget*>(names::tileBackgroundPanel);
    ASSERT_TRUE(background && background->isVisible());
    const int z = boardZoom();
    // The panel shows a 3×3 ring of tiles with the board in the middle, so offset (dx, dy) is the
    // tile at column dx + 1 and row dy + 1, and this returns its centre.
    auto middleOf = [&](int dx, int dy) {
        return QPoint((dx + 1) * v.doc.cellSize.x * z + v.doc.cellSize.x * z / 2,
                      (dy + 1) * v.doc.cellSize.y * z + v.doc.cellSize.y * z / 2);
    };
    struct Case {
        TPoint from;
        int dx, dy;
        TPoint to;
    };
    const TPoint last = v.doc.lastCell;
    // A click on a neighbour tile moves by that offset. Moves off the sheet's edge, as from (0, 0)
    // to the left or from the last cell down-right, leave the cell unchanged.
    const Case cases[] = {
        {{1, 1}, -1, -1, {0, 0}}, {{1, 1}, 0, 0, {1, 1}}, {{1, 1}, 1, 0, {2, 1}},
        {{0, 0}, -1, 0, {0, 0}},  {last, 1, 1, last},
    };
    for (const Case& c : cases) {
        v.doc.currentCell = c.from;
        refreshAllViews(true, true);
        QTest::mouseClick(background, Qt::LeftButton, {}, middleOf(c.dx, c.dy));
        EXPECT_EQ(v.doc.currentCell, c.to)
            << c.from.x << "," << c.from.y << " by " << c.dx << "," << c.dy;
    }
}

// A quick drag reports the mouse seldom: the tools that follow it paint the whole line between
// two reports, each pixel once, and nothing beside it.
TEST_F(BoardInputTest, StrokesPaintTheStraightLineBetweenDistantReports) {
    struct Case {
        const char* item;
        std::vector<TPoint> path; // press, moves, release
        TColor32 painted;
    };
    // Each path is press, moves, then release. The release point is sent only on release, never as
    // a move.
    const Case cases[] = {
        {commandEntry(CommandId::ToolBrush).objectName,
         {{1, 1}, {20, 20}, {20, 20}},
         0xFFFF0000}, // the fast diagonal
        {commandEntry(CommandId::ToolBrush).objectName,
         {{14, 2}, {20, 25}, {20, 25}},
         0xFFFF0000}, // steep
        {commandEntry(CommandId::ToolBrush).objectName,
         {{13, 30}, {22, 30}},
         0xFFFF0000}, // released away, no move
        {commandEntry(CommandId::ToolBrush).objectName,
         {{2, 5}, {9, 8}, {16, 3}},
         0xFFFF0000}, // a turn
        {commandEntry(CommandId::ToolAlpha).objectName,
         {{0, 10}, {11, 21}, {11, 21}},
         transparentWhite},
        {commandEntry(CommandId::ToolSwap).objectName,
         {{0, 3}, {5, 8}, {11, 14}},
         0xFFFF0000}, // blue becomes red
    };
    // The sheet's masked top row is cleared by the first commit, before the strokes.
    commitWorkingBitmap(false);
    refreshAllViews(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " from " + std::to_string(c.path.front().x) + "," +
                     std::to_string(c.path.front().y));
        window->findChild<QAction*>(c.item)->trigger();
        // Swap turns this secondary colour into the red primary colour, and the left half is blue.
        vars().services.appSettings.secondaryColor = blue;
        const int stepIndex = vars().doc.project->currentLayer().stepIndex;
        const Bitmap32 before = vars().doc.project->currentLayer().image;
        QTest::mousePress(board, Qt::LeftButton, {}, at(c.path.front()));
        // Only the inner points are sent as moves, so a two-point path must draw its whole line on
        // release.
        for (std::size_t i = 1; i + 1 < c.path.size(); ++i) {
            QTest::mouseMove(board, at(c.path[i]));
        }
        QTest::mouseRelease(board, Qt::LeftButton, {}, at(c.path.back()));

        const TRect cell = editedRect();
        const Bitmap32& image = vars().doc.project->currentLayer().image;
        std::set<std::pair<int, int>> changed;
        for (int y = 0; y < cell.bottom - cell.top; ++y) {
            for (int x = 0; x < cell.right - cell.left; ++x) {
                const TColor32 now = image.pixel(cell.left + x, cell.top + y);
                // Collects every pixel of the cell that differs from before, and each one must
                // carry the tool's colour.
                if (now != before.pixel(cell.left + x, cell.top + y)) {
                    EXPECT_EQ(now, c.painted) << x << "," << y;
                    changed.insert({x, y});
                }
            }
        }
        // Each leg is an unbroken line: one pixel per step along its longer axis, each step at
        // most one pixel across, from one report to the next.
        std::size_t expectedCount = 1;
        for (std::size_t i = 1; i < c.path.size(); ++i) {
            const TPoint from = c.path[i - 1];
            const TPoint to = c.path[i];
            const int dx = to.x - from.x;
            const int dy = to.y - from.y;
            const int steps = std::max(std::abs(dx), std::abs(dy));
            expectedCount += std::size_t(steps);
            TPoint last = from;
            for (int k = 1; k <= steps; ++k) {
                // The one changed pixel of this step along the longer axis.
                std::vector<TPoint> found;
                for (const auto& [x, y] : changed) {
                    // On a leg along x the k-th step must lie in column from.x ± k, otherwise in
                    // row from.y ± k.
                    const bool onStep = std::abs(dx) >= std::abs(dy)
                                            ? x == from.x + k * (dx > 0 ? 1 : -1)
                                            : y == from.y + k * (dy > 0 ? 1 : -1);
                    // The pixel must also touch the previous step's pixel, so the line cannot jump
                    // a gap or run double.
                    if (onStep && std::abs(x - last.x) <= 1 && std::abs(y - last.y) <= 1) {
                        found.push_back({x, y});
                    }
                }
                ASSERT_EQ(found.size(), 1u) << "step " << k << " of leg " << i;
                last = found.front();
            }
            // Each leg's chain of steps must end exactly at the reported point.
            EXPECT_EQ(last, to);
        }
        EXPECT_TRUE(changed.contains({c.path.front().x, c.path.front().y}));
        EXPECT_EQ(changed.size(), expectedCount) << "nothing beside the line";
        // One history step per mouse report that reached a new pixel, however long its line.
        int reports = 1;
        for (std::size_t i = 1; i < c.path.size(); ++i) {
            // A report that stays on the same pixel, like the repeated release point, adds no
            // step.
            reports += c.path[i] != c.path[i - 1] ? 1 : 0;
        }
        EXPECT_EQ(vars().doc.project->currentLayer().stepIndex - stepIndex, reports);
        while (vars().doc.project->currentLayer().stepIndex > stepIndex) {
            applyLayerStep(vars(), vars().doc.project->undoLayer());
        }
        refreshAllViews(true, true);
    }
}

// The board keeps the cursor of the tool for the pixel under the mouse after every event, the
// release included; a dragged selection shows its closed hand over the whole screen.
TEST_F(BoardInputTest, CursorAfterAStrokeIsTheToolCursorForThePixelUnderIt) {
    loadCursors();
    struct Case {
        const char* item;
        TColor primary;
        TPoint press;
        QPoint release; // board point
        const char* cursor;
    };
    // A release point 30 pixels left of the board, on the row of pixel 6.
    const QPoint leftOfBoard{-30, at({0, 6}).y()};
    // The names check the colour under the mouse after release: painting black or picking over
    // blue gives the dark variant, and a release left of the board reads the nearest pixel of the
    // cell, in the blue column 0.
    const Case cases[] = {
        {commandEntry(CommandId::ToolBrush).objectName, 0x000000, {16, 6}, at({16, 6}), "ARROWB"},
        {commandEntry(CommandId::ToolBrush).objectName, 0xFFFFFF, {16, 6}, at({16, 6}), "ARROW"},
        {commandEntry(CommandId::ToolSelect).objectName, red, {4, 6}, at({4, 6}), "SELECTB"},
        {commandEntry(CommandId::ToolSelect).objectName, red, {16, 6}, at({16, 6}), "SELECT"},
        {commandEntry(CommandId::ToolSelect).objectName, red, {16, 6}, leftOfBoard, "SELECTB"},
        {commandEntry(CommandId::ToolFill).objectName, 0x000000, {16, 9}, at({16, 9}), "FLOODB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.cursor);
        window->findChild<QAction*>(c.item)->trigger();
        vars().services.appSettings.primaryColor = c.primary;
        const int stepIndex = vars().doc.project->currentLayer().stepIndex;
        QTest::mousePress(board, Qt::LeftButton, {}, at(c.press));
        QTest::mouseRelease(board, Qt::LeftButton, {}, c.release);
        // The board keeps the index of the cursor it chose as a property, which names it here.
        EXPECT_STREQ(cursorName(board->property("boardCursorIndex").toInt()), c.cursor);
        // A loaded pixmap cursor is in use, not the standard arrow.
        EXPECT_NE(board->cursor().shape(), Qt::ArrowCursor);
        while (vars().doc.project->currentLayer().stepIndex > stepIndex) {
            applyLayerStep(vars(), vars().doc.project->undoLayer());
        }
        refreshAllViews(true, true);
    }

    window->setTool(toolRect, false);
    mouseStroke({{14, 4}, {20, 10}});
    ASSERT_TRUE(vars().tools.selectionActive);
    QTest::mousePress(board, Qt::LeftButton, {}, at({16, 6}));
    // Pressing inside the selection and moving drags it.
    QTest::mouseMove(board, at({18, 8}));
    EXPECT_STREQ(cursorName(board->property("boardCursorIndex").toInt()), "HANDCLOSED");
    // While dragging, an application-wide override cursor, loaded cursor 18, shows the closed hand
    // outside the board as well.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->pixmap().cacheKey(),
              screenCursor(18).pixmap().cacheKey());
    QTest::mouseRelease(board, Qt::LeftButton, {}, at({18, 8}));
    // The release removes the override, and the board shows the open hand over the selection
    // again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the screen cursor is reset";
    EXPECT_STREQ(cursorName(board->property("boardCursorIndex").toInt()), "HAND");
}

} // namespace
