/*
 * Checks the selection helpers on small bitmaps. normalizeRect turns a drag, whose right and
 * bottom hold the end pixel plus one, into a left-to-right pixel range. liftPixels copies a
 * rectangle into a buffer and clears it in the image. stampPixels writes a buffer back, cut by
 * both the area and the buffer's size.
 */
#include "engine/SelectionPixels.h"

#include "engine/SelectionRect.h"

#include <gtest/gtest.h>

TEST(SelectionPixels, NormalizeRectTurnsDragsIntoPixelRanges) {
    struct Case {
        const char* name;
        TRect dragged; // start pixel, end pixel + 1
        TRect expected;
    };
    // A backward drag also counts its start pixel: {5, 5, 3, 3} ends at pixel 2, so the range is 2
    // to 5, {2, 2, 6, 6}, and {5, 5, 5, 5} ends at pixel 4, giving {4, 4, 6, 6}.
    const Case cases[] = {
        {"click", {5, 7, 6, 8}, {5, 7, 6, 8}},
        {"right and down", {2, 3, 6, 9}, {2, 3, 6, 9}},
        {"from 5 back to 2", {5, 5, 3, 3}, {2, 2, 6, 6}},
        {"one pixel back", {5, 5, 5, 5}, {4, 4, 6, 6}},
        {"left, then down", {9, 1, 4, 4}, {3, 1, 10, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeRect(c.dragged), c.expected) << c.name;
    }
}

TEST(SelectionPixels, LiftTakesThePixelsAndLeavesTransparentWhite) {
    Bitmap32 image(6, 4, 0xFF102030);
    image.setPixel(2, 1, 0x00000000);
    image.setPixel(3, 1, 0x80ABCDEF);
    const Bitmap32 buffer = liftPixels(image, {2, 1, 4, 3});
    ASSERT_EQ(buffer.width(), 2);
    ASSERT_EQ(buffer.height(), 2);
    EXPECT_EQ(buffer.pixel(0, 0), transparentWhite) << "alpha 0 becomes transparent white";
    EXPECT_EQ(buffer.pixel(1, 0), 0x80ABCDEFu);
    EXPECT_EQ(buffer.pixel(0, 1), 0xFF102030u);
    // Only the lifted 2 × 2 block turns transparent white, and every other pixel keeps the fill.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool lifted = x >= 2 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(image.pixel(x, y), lifted ? transparentWhite : 0xFF102030u) << x << "," << y;
        }
    }
}

TEST(SelectionPixels, StampClipsToTheAreaAndToTheBuffer) {
    Bitmap32 buffer(3, 3, 0xFF0000FF);
    buffer.setPixel(1, 1, transparentWhite);
    struct Case {
        const char* name;
        TRect rect;
        bool floating;
        const char* expected; // rows of the 6 × 4 image: g green, b blue, w transparent white
    };
    // The buffer's top left lands on the rectangle's top left. For {-1, 2, 5, 4}, buffer column 0
    // falls left of the area and columns 1 and 2 land on x 0 and 1. The floating stamp keeps green
    // under the transparent centre at (0, 3), and x 2 to 4 lie past the buffer and stay green.
    const Case cases[] = {
        {"floating keeps the image under transparent pixels",
         {1, 0, 4, 3},
         true,
         "gbbbgg/gbgbgg/gbbbgg/gggggg"},
        {"an opaque paste writes them", {1, 0, 4, 3}, false, "gbbbgg/gbwbgg/gbbbgg/gggggg"},
        {"cut at the area's corner", {3, 2, 6, 5}, false, "gggggg/gggggg/gggbbg/gggbwg"},
        {"rectangle larger than the buffer", {-1, 2, 5, 4}, true, "gggggg/gggggg/bbgggg/gbgggg"},
    };
    const TRect area{0, 0, 5, 4};
    for (const Case& c : cases) {
        Bitmap32 image(6, 4, 0xFF00FF00);
        stampPixels(image, buffer, c.rect, area, c.floating);
        std::string rows;
        for (int y = 0; y < 4; ++y) {
            rows += y ? "/" : "";
            for (int x = 0; x < 6; ++x) {
                const TColor32 p = image.pixel(x, y);
                rows += p == 0xFF0000FF ? 'b' : p == transparentWhite ? 'w' : 'g';
            }
        }
        EXPECT_EQ(rows, c.expected) << c.name;
    }
}
