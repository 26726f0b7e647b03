/*
 * Checks that the board widget repaints only the screen blocks a brush stroke touches, and that
 * the grabbed window matches the engine's board bitmap after strokes, selections and scrolling.
 * SetUp shows the editor with a one-pixel brush, brings every view up to date and settles before
 * it installs the PaintRecorder, so paints made during setup never count. settle pumps events and
 * then empties the recorded region, so each check sees only the paints made after the last settle.
 * at and blockOf map a board pixel to widget coordinates, using a one-pixel border and boardZoom
 * screen pixels per board pixel.
 */
#include "EditorFixture.h"
#include "app/ObjectNames.h"
#include "engine/Board.h"
#include "engine/Tools.h"

#include <QPaintEvent>
#include <QScreen>
#include <QTest>

namespace {

// Collects what a widget was asked to paint.
struct PaintRecorder : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The regions of successive paint events are united, so several partial paints add up
            // to one region that is compared as a whole.
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        // Returning false lets the board still handle the paint; the recorder only watches.
        return false;
    }
    QRegion painted;
};

class BoardRepaintTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        startEditor();
        ASSERT_TRUE(waitUntilShown(*window));
        board = window->findChild<QWidget*>(names::board);
        ASSERT_TRUE(board);
        vars().services.appSettings.brushSize = 1;
        window->setTool(toolBrush, true);
        refreshAllViews(true, true);
        settle();
        board->installEventFilter(&recorder);
    }

    void settle() {
        // The condition is never true, so this pumps events for the whole limit of 30 before it
        // clears what was painted.
        pumpUntil([] { return false; }, 30);
        recorder.painted = {};
    }

    static QPoint at(TPoint pixel) {
        const int z = boardZoom();
        // The centre of the pixel's block: with a zoom of 5, pixel (3,4) gives (1+15+2, 1+20+2) =
        // (18,23).
        return {1 + pixel.x * z + z / 2, 1 + pixel.y * z + z / 2};
    }
    static QRect blockOf(TPoint pixel) {
        const int z = boardZoom();
        // The whole block: with a zoom of 5, pixel (4,4) is the 5×5 square whose corner is at
        // (21,21).
        return {1 + pixel.x * z, 1 + pixel.y * z, z, z};
    }

    // What the window shows of the board, against what the engine drew: a stale or missed part
    // of a partial repaint shows here.
    int boardPixelsDifferingOnScreen() const {
        const QPoint origin = board->mapTo(window.get(), QPoint(0, 0));
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId(), origin.x(), origin.y(),
                                              board->width(), board->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        // Only the part of the board that other widgets do not cover is compared, because the grab
        // holds whatever is shown on top of the board.
        const QRect visible = board->visibleRegion().boundingRect();
        const Bitmap32& drawn = vars().caches.boardBitmap;
        int differing = 0;
        for (int y = visible.top(); y <= visible.bottom(); ++y) {
            for (int x = visible.left(); x <= visible.right(); ++x) {
                // Alpha is masked off on both sides, and each mismatching pixel adds 1 to the
                // count.
                differing += (shown.pixel(x, y) & 0xFFFFFF) != (drawn.pixel(x, y) & 0xFFFFFF);
            }
        }
        return differing;
    }

    QWidget* board = nullptr;
    PaintRecorder recorder;
};

TEST_F(BoardRepaintTest, BrushMoveRepaintsOnlyItsPixelsAndTheScreenMatchesTheBoard) {
    ASSERT_GE(boardZoom(), 5);
    QTest::mousePress(board, Qt::LeftButton, {}, at({3, 4}));
    // Settling after the press drops the paint of the first dab, so each move below is checked on
    // its own.
    settle();
    for (int x = 4; x < 8; ++x) {
        QTest::mouseMove(board, at({x, 4}));
        QApplication::processEvents();
        // Each move to the next pixel must paint exactly that pixel's block and nothing more.
        EXPECT_EQ(recorder.painted, QRegion(blockOf({x, 4}))) << x;
        recorder.painted = {};
    }
    QTest::mouseRelease(board, Qt::LeftButton, {}, at({7, 4}));
    settle();
    EXPECT_EQ(boardPixelsDifferingOnScreen(), 0);

    // The deferred full refresh and a move that changes nothing repaint nothing of the board.
    QTest::mousePress(board, Qt::LeftButton, {}, at({7, 4}));
    settle();
    EXPECT_TRUE(recorder.painted.isEmpty());
    QTest::mouseRelease(board, Qt::LeftButton, {}, at({7, 4}));
}

TEST_F(BoardRepaintTest, SelectionAndScrollingRepaintTheWholeVisibleBoard) {
    window->setTool(toolRect, true); // from the corner, so that it crosses the frame
    QTest::mousePress(board, Qt::LeftButton, {}, at({0, 0}));
    QTest::mouseMove(board, at({6, 5}));
    QTest::mouseRelease(board, Qt::LeftButton, {}, at({6, 5}));
    settle();
    EXPECT_EQ(boardPixelsDifferingOnScreen(), 0);
    window->setTool(toolBrush, true);
    settle();
    EXPECT_EQ(boardPixelsDifferingOnScreen(), 0);
    const Bitmap32& drawn = vars().caches.boardBitmap;
    for (int x = 0; x < drawn.width(); ++x) {
        // Every pixel of the bitmap's top row must still hold this value after the tool switch.
        ASSERT_EQ(drawn.pixel(x, 0), 0xFF000000u) << "the selection left the frame at " << x;
    }

    vars().services.appSettings.boardScrollX += 40;
    // The scroll offset is changed directly in the settings, so the layout has to be redone before
    // the board shows it.
    updateBoardLayout(true);
    settle();
    EXPECT_EQ(boardPixelsDifferingOnScreen(), 0);
}

} // namespace
