/*
 * Tests cursor choice on the drawing board. A table test feeds chooseBoardCursor queries that
 * combine tool, the grey level of the pixel under the mouse, modifier keys and selection state,
 * and checks each result by cursor name. The fixture tests check how boardCursorQueryAt turns a
 * board point into a query. It reads the pixel of the current cell, or of the icon, clamped to the
 * cell when the mouse is beyond the board. setBoardCursor then applies the chosen cursor, or the
 * standard arrow, to a widget.
 */
#include "app/BoardCursor.h"

#include "../engine/EditFixture.h"
#include "app/Cursors.h"

#include <QWidget>

namespace {

TEST(BoardCursorChoiceTest, ToolKeysGreyAndSelection) {
    struct Case {
        BoardCursorQuery q;
        // The dark variants (names ending in B) appear for grey levels below 128, and the plain
        // ones from 128 up, as the cases 127 and 128 show.
        const char* cursor; // "" is the default arrow
    };
    // Builds a query with only the tool and grey level set and every flag left at its default.
    auto q = [](int tool, int grey) {
        BoardCursorQuery query;
        query.tool = tool;
        query.grey = grey;
        return query;
    };
    // Applies one flag-setting lambda to a copy, so modifiers can be stacked by nesting calls to
    // with.
    auto with = [](BoardCursorQuery query, auto change) {
        change(query);
        return query;
    };
    const auto ctrl = [](BoardCursorQuery& x) { x.ctrl = true; };
    const auto alt = [](BoardCursorQuery& x) { x.alt = true; };
    const auto shift = [](BoardCursorQuery& x) { x.shift = true; };
    const auto inside = [](BoardCursorQuery& x) { x.selectionActive = x.pixelInSelection = true; };
    // A selection exists, but the pixel under the mouse is outside it.
    const auto outside = [](BoardCursorQuery& x) { x.selectionActive = true; };
    const auto dragging = [](BoardCursorQuery& x) {
        x.selectionActive = x.selectionDragging = x.pixelInSelection = true;
    };
    // Tools 1, 2, 5, 6 and 7 are given by number. Shift gives MOVEMVP for the brush and for a
    // dragged selection alike, and defaultCursorOnly overrides every other flag with the default
    // arrow.
    const Case cases[] = {
        {q(toolBrush, 255), "ARROW"},
        {q(toolBrush, 0), "ARROWB"},
        {q(toolBrush, 128), "ARROW"},
        {q(toolBrush, 127), "ARROWB"},
        {with(q(toolBrush, 255), ctrl), "BRUSH2"},
        {with(q(toolBrush, 0), ctrl), "BRUSH2"},
        {with(q(toolBrush, 0), alt), "BRUSH3"},
        {q(1, 200), "FLOOD"},
        {q(2, 20), "SELECTB"},
        {q(toolRect, 200), "RECT"},
        {with(q(toolRect, 20), outside), "RECTB"},
        {with(q(toolRect, 20), inside), "HAND"},
        {with(with(q(toolRect, 20), inside), ctrl), "REMOVEPIX"},
        {with(with(q(toolRect, 200), inside), alt), "ADDPIX"},
        {with(q(toolRect, 200), dragging), "HANDCLOSED"},
        {q(toolSwap, 200), "SWAP"},
        {q(toolSwap, 20), "SWAPB"},
        {q(5, 200), "ALPHA"},
        {q(6, 20), "ALPHAFLOODB"},
        {q(7, 200), "GRADE"},
        {q(7, 20), "GRADEB"},
        {with(with(q(toolRect, 20), dragging), shift), "MOVEMVP"},
        {with(q(toolBrush, 0), shift), "MOVEMVP"},
        {with(with(q(toolBrush, 0), shift),
              [](BoardCursorQuery& x) { x.defaultCursorOnly = true; }),
         ""},
        {with(q(toolRect, 0), [](BoardCursorQuery& x) { x.defaultCursorOnly = true; }), ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(cursorName(chooseBoardCursor(c.q)), c.cursor)
            << "tool " << c.q.tool << " grey " << c.q.grey << " ctrl " << c.q.ctrl << " alt "
            << c.q.alt << " shift " << c.q.shift;
    }
}

// The edit fixture supplies a document with a current cell. The comments below place that cell at
// column 1, 8×12 pixels in size.
class BoardCursorTest : public EditFixture {};

TEST_F(BoardCursorTest, ReadsThePixelUnderTheMouseInTheCurrentCell) {
    Vars& v = vars();
    v.caches.composedImage.clear(0xFFFFFFFF);
    // The rest of the image is white, so only board point (1, 1), the first cell pixel, reads as
    // grey 0.
    v.caches.composedImage.setPixel(8, 0, 0xFF000000); // the top-left pixel of cell (1, 0)
    EXPECT_EQ(boardCursorQueryAt({1, 1}).grey, 0);
    // Two points in from the bottom-right corner of the board lies a white pixel of the same cell.
    EXPECT_EQ(boardCursorQueryAt({boardSize().x - 2, boardSize().y - 2}).grey, 255);
    // Held beyond the board, the mouse reads the nearest pixel of the cell, not its neighbour's.
    EXPECT_EQ(boardCursorQueryAt({-40, -40}).grey, 0);
    // The far-off point below clamps to this pixel, so it now reads black.
    v.caches.composedImage.setPixel(15, 11, 0xFF000000); // the bottom-right pixel of cell (1, 0)
    EXPECT_EQ(boardCursorQueryAt({boardSize().x + 60, boardSize().y + 60}).grey, 0);
    // The selection is in image coordinates and covers the cell's top-left pixel at (8, 0).
    v.tools.selectionRect = {8, 0, 10, 2};
    EXPECT_TRUE(boardCursorQueryAt({1, 1}).pixelInSelection);
    // With no current cell the query reads the composed icon instead of the sheet.
    v.doc.currentCell = {-1, -1};
    v.caches.composedIcon.clear(0xFF000000);
    EXPECT_EQ(boardCursorQueryAt({1, 1}).grey, 0) << "the icon's own pixel";
}

TEST_F(BoardCursorTest, TheBoardTakesTheChosenCursor) {
    // Cursors must be loaded before screenCursor can return their pixmaps for comparison.
    loadCursors();
    QWidget board;
    vars().caches.composedImage.clear(0xFF000000);
    setBoardCursor(board, {1, 1});
    // The black pixel gives the dark arrow, and the board's cursor shares the loaded pixmap's
    // cache key.
    EXPECT_EQ(board.cursor().pixmap().cacheKey(), screenCursor(9).pixmap().cacheKey()) << "ARROWB";
    vars().services.appSettings.defaultCursorOnly = true;
    setBoardCursor(board, {1, 1});
    // With defaultCursorOnly set, the board gets the plain system arrow instead of a loaded
    // pixmap.
    EXPECT_EQ(board.cursor().shape(), Qt::ArrowCursor);
}

} // namespace
