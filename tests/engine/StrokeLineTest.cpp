/*
 * Checks that linePixelsAfter lists each pixel of the line once and leaves out the start. Equal
 * points give none. From (0, 0) to (3, 1), x steps by one while y follows, giving (1, 0), (2, 1),
 * (3, 1).
 */
#include "engine/StrokeLine.h"

#include <gtest/gtest.h>

namespace {

TEST(StrokeLineTest, EveryPixelOnceFromTheStepAfterTheStartToTheEnd) {
    struct Case {
        TPoint from;
        TPoint to;
        std::vector<TPoint> pixels;
    };
    const Case cases[] = {
        {{3, 3}, {3, 3}, {}},
        {{0, 0}, {3, 0}, {{1, 0}, {2, 0}, {3, 0}}},
        {{2, 5}, {2, 2}, {{2, 4}, {2, 3}, {2, 2}}},
        {{4, 4}, {1, 1}, {{3, 3}, {2, 2}, {1, 1}}},
        {{0, 0}, {3, 1}, {{1, 0}, {2, 1}, {3, 1}}},
        {{0, 0}, {-1, 3}, {{0, 1}, {-1, 2}, {-1, 3}}},
        {{5, 5}, {6, 6}, {{6, 6}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linePixelsAfter(c.from, c.to), c.pixels)
            << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

} // namespace
