#include "engine/GradeTool.h"

#include <gtest/gtest.h>

namespace {

constexpr TColor black = 0x000000;
constexpr TColor white = 0xFFFFFF;

// A sprite-sheet cell of 24 × 32 (scale 20) at (24, 64) of a uniform sheet, graded from its
// top-left pixel, black near and white far.
Bitmap32 gradedCell(GradeStyle style, TColor32 sheetColour = 0xFF336699) {
    Bitmap32 sheet(72, 128, sheetColour);
    gradientFill(sheet, {24, 64}, black, white, {24, 64, 48, 96}, style);
    return sheet;
}

TColor32 grey(int level) {
    return 0xFF000000u | TColor32(level) * 0x010101u;
}

} // namespace

TEST(GradeTool, RadialBlendByDistanceFromTheStart) {
    struct Case {
        const char* name;
        GradeStyle style;
        TPoint at; // relative to the cell
        TColor32 expected;
    };
    const Case cases[] = {
        {"start keeps the near colour", {80, false}, {0, 0}, grey(0)},
        {"half way: 127.5 goes to even", {80, false}, {10, 0}, grey(128)},
        {"same distance diagonally", {80, false}, {6, 8}, grey(128)},
        {"scale reached", {80, false}, {20, 0}, grey(255)},
        {"beyond the scale stays far", {80, false}, {23, 31}, grey(255)},
        {"ratio 0.9: 255 x 0.1 is 25.4999 in double", {80, true}, {3, 0}, grey(25)},
        {"two by two: 1 rounds down to 0", {80, true}, {1, 0}, grey(0)},
        {"two by two: 2 and 3 share a band", {80, true}, {2, 0}, grey(25)},
        {"range 100: near everywhere", {100, false}, {23, 31}, grey(0)},
        {"range 0: far at a fifth of the scale", {0, false}, {4, 0}, grey(255)},
        {"range 0: half way to that", {0, false}, {2, 0}, grey(128)},
    };
    for (const Case& c : cases) {
        const Bitmap32 sheet = gradedCell(c.style);
        EXPECT_EQ(sheet.pixel(24 + c.at.x, 64 + c.at.y), c.expected) << c.name;
    }
}

TEST(GradeTool, PaintsOnlyTheRegionInsideTheArea) {
    Bitmap32 sheet(72, 128, 0x00FFFFFF);
    sheet.fillRect({30, 64, 31, 96}, 0xFF000000); // a wall across the cell
    sheet.setPixel(25, 65, 0x01FFFFFF);           // differs only in alpha
    gradientFill(sheet, {24, 64}, black, white, {24, 64, 48, 96}, {80, false});
    EXPECT_EQ(sheet.pixel(29, 64), grey(64)) << "5 of 20: 255 x 0.25 = 63.75";
    EXPECT_EQ(sheet.pixel(31, 64), 0x00FFFFFFu) << "behind the wall";
    EXPECT_EQ(sheet.pixel(25, 65), 0x01FFFFFFu);
    EXPECT_EQ(sheet.pixel(23, 64), 0x00FFFFFFu) << "left of the cell";
    EXPECT_EQ(sheet.pixel(24, 96), 0x00FFFFFFu) << "below the cell";
}

TEST(GradeTool, RepaintedPixelEqualToTheStartColourIsNotVisitedAgain) {
    // The near colour is the region's own colour: a second visit would spread beyond the
    // region; the visited set keeps every pixel to one visit.
    Bitmap32 sheet(72, 128, grey(0));
    gradientFill(sheet, {24, 64}, black, white, {24, 64, 48, 96}, {80, false});
    EXPECT_EQ(sheet.pixel(24, 64), grey(0));
    EXPECT_EQ(sheet.pixel(34, 64), grey(128));
    EXPECT_EQ(sheet.pixel(48, 64), grey(0)) << "next cell untouched";
}
