/*
 * Loads the program's screen cursors and checks their names by 1-based number. Each must be a 32 ×
 * 32 bitmap whose hot spot lands on a painted pixel, and number 0 falls back to Qt's arrow.
 */
#include "app/Cursors.h"

#include <QPixmap>
#include <gtest/gtest.h>

namespace {

TEST(Cursors, AllThirtyOneLoadInTheirOrderWithTheirHotSpots) {
    // The cursors must be loaded before any name or cursor is asked for.
    loadCursors();
    EXPECT_STREQ(cursorName(1), "ARROW");
    EXPECT_STREQ(cursorName(9), "ARROWB");
    EXPECT_STREQ(cursorName(17), "HAND");
    EXPECT_STREQ(cursorName(31), "DRB");
    // One past the last number gives an empty name rather than failing.
    EXPECT_STREQ(cursorName(32), "");
    for (int i = 1; i <= cursorCount; ++i) {
        SCOPED_TRACE(cursorName(i));
        const QCursor cursor = screenCursor(i);
        // A failure here ends the test, since a cursor without a bitmap has no pixmap to measure
        // or sample below.
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
        const QPoint hotSpot = cursor.hotSpot();
        EXPECT_TRUE(QRect(0, 0, 32, 32).contains(hotSpot));
        // The hot spot is where the cursor's picture points: never a clear pixel.
        EXPECT_GT(qAlpha(cursor.pixmap().toImage().pixel(hotSpot)), 0);
    }
    EXPECT_EQ(screenCursor(0).shape(), Qt::ArrowCursor);
}

} // namespace
