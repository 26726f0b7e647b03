/*
 * Tests that placementOf and applyPlacement carry a maximised window's normal bounds across
 * windows, leave a window untouched for placements that reach no screen, and keep a title bar from
 * sitting above the screen.
 */
#include "app/WindowPlacement.h"

#include <QMainWindow>
#include <QStyle>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlacementTest, MaximisedWindowKeepsItsNormalBounds) {
    QMainWindow saved;
    saved.setGeometry(40, 50, 300, 200);
    saved.show();
    saved.showMaximized();
    const WindowPlacement placement = placementOf(saved);
    // The recorded bounds are the geometry set before maximising, not the maximised one, together
    // with the maximised state.
    EXPECT_EQ(placement, (WindowPlacement{40, 50, 300, 200, WindowPlacement::maximised}));

    QMainWindow restored;
    restored.show();
    applyPlacement(restored, placement);
    EXPECT_TRUE(restored.isMaximized());
    // Leaving the maximised state shows the normal bounds that applyPlacement kept behind it.
    restored.showNormal();
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 300, 200));
}

TEST(WindowPlacementTest, BoundsThatReachNoScreenAreIgnored) {
    QMainWindow window;
    window.setGeometry(40, 50, 300, 200);
    window.show();
    // Cases: far off to the left, zero width, and extremes where adding position and size exceeds
    // 32 bits.
    for (const WindowPlacement& lost :
         {WindowPlacement{-90000, 0, 300, 200}, WindowPlacement{60, 70, 0, 200},
          WindowPlacement{0x7fff0000, 0, 0x7fff0000, 200},
          WindowPlacement{INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX}}) {
        applyPlacement(window, lost);
        EXPECT_EQ(window.geometry(), QRect(40, 50, 300, 200));
        EXPECT_FALSE(window.isMaximized());
    }
}

// The default layout's (0, 0) would put the title bar above the screen.
TEST(WindowPlacementTest, ATitleBarAboveTheScreenComesDown) {
    QMainWindow window;
    applyPlacement(window, {0, 0, 800, 600, WindowPlacement::normal});
    // Only y changes: it drops by the style's title-bar height while x and the size stay as given.
    EXPECT_EQ(window.geometry(),
              QRect(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 800, 600));
}

} // namespace
