/*
 * Exercises ColorChanger's preview-then-apply flow for colour shifts, on a layer whose cell (1,0)
 * is filled with red and read back at pixel (9,1). Without a selection, a change switches to
 * toolSwap and previews in the composed image, and the layer stays as it was until apply. With a
 * selection, the preview is rebuilt each time from selectionBackup into selectionBuffer. Last,
 * sliderPositionOfText is checked on edit texts that are out of range, blank, padded or not
 * integers.
 */
#include "app/ColorChanger.h"

#include "../engine/EditFixture.h"
#include "engine/ColorMath.h"

namespace {

constexpr TColor32 red = 0xFFC03020;

class ColorChangerTest : public EditFixture {
protected:
    void SetUp() override {
        EditFixture::SetUp();
        Bitmap32 picture = vars().doc.project->currentLayer().image;
        picture.fillRect(cellRect({1, 0}), red);
        vars().doc.project->updateBitmap(picture, false, true);
        refreshAllViews(true, true);
    }
    TColor32 layerPixel() const { return vars().doc.project->currentLayer().image.pixel(9, 1); }

    ColorChanger changer;
};

TEST_F(ColorChangerTest, WithoutASelectionPreviewsOnTheBoardUntilApply) {
    vars().tools.currentTool = toolBrush;
    const int renders = view.boardRenders + editView.boardRenders;
    // A shift equal to the last one seen returns false and renders no board, as the render counts
    // before and after show.
    EXPECT_FALSE(changer.change({0, 0, 0}, false)) << "the values seen last: nothing to do";
    EXPECT_EQ(view.boardRenders + editView.boardRenders, renders);

    EXPECT_TRUE(changer.change({40, 0, 0}, false));
    EXPECT_EQ(vars().tools.currentTool, toolSwap) << "the board shows the layer alone";
    const TColor32 shifted = vars().caches.composedImage.pixel(9, 1);
    EXPECT_NE(shifted, red);
    EXPECT_EQ(layerPixel(), red) << "only a preview";

    changer.apply({40, 0, 0}, false);
    EXPECT_EQ(layerPixel(), shifted);
    // Applying resets the last seen shift to the default one.
    EXPECT_EQ(changer.lastSeen(), ColorShift{});
}

TEST_F(ColorChangerTest, OnlyCurrentColorShiftsThePrimaryColourOnce) {
    TColor& primary = vars().services.appSettings.primaryColor;
    primary = toColor(red);
    changer.change({0, 30, 0}, true);
    changer.apply({0, 30, 0}, true);
    // Both change and apply carried the shift, yet the primary colour moved by it only once.
    EXPECT_EQ(primary, shiftColorHls(toColor(red), 0, 30, 0));
    EXPECT_EQ(toColor(layerPixel()), primary);
}

TEST_F(ColorChangerTest, OnASelectionThePreviewStartsFromTheBackupAndApplyKeepsIt) {
    Vars& v = vars();
    v.tools.selectionActive = true;
    v.tools.selectionRect = {8, 0, 12, 4};
    v.tools.selectionBuffer = Bitmap32(4, 4, red);
    changer.change({0, 60, 0}, false);
    ASSERT_TRUE(v.tools.filterPreviewActive);
    const TColor32 lighter = v.tools.selectionBuffer.pixel(0, 0);
    EXPECT_NE(lighter, red);
    // A zero shift brings red back, so each preview starts again from the backup rather than from
    // the previous preview.
    changer.change({0, 0, 0}, false);
    EXPECT_EQ(v.tools.selectionBuffer.pixel(0, 0), red) << "shifts never pile up";
    changer.change({0, 60, 0}, false);
    changer.apply({0, 60, 0}, false);
    // Apply keeps the previewed colours in the backup, so they outlast the end of the preview.
    EXPECT_EQ(v.tools.selectionBackup.pixel(0, 0), lighter);

    dropSelection();
    EXPECT_EQ(layerPixel(), lighter) << "the previewed colours are the content that is dropped";
    EXPECT_FALSE(v.tools.filterPreviewActive);
}

TEST(SliderTextTest, EditTextsBecomeSliderPositions) {
    struct Case {
        const char* text;
        int low;
        int expected;
    };
    const Case cases[] = {
        {"999", -240, 240}, {"-999", -240, -240}, {"abc", -240, 7}, {"", -240, 7},
        {" 12 ", -240, 12}, {"-5", 0, 0},         {"1e3", 0, 7},    {"99999999999999999999", 0, 7}};
    for (const Case& c : cases) {
        // With 240 as the upper end and 7 as the result for text that is not a whole number: 999
        // clamps to 240, -999 to -240, -5 to a low end of 0, surrounding spaces are ignored, and
        // empty, exponent or overflowing text gives 7.
        EXPECT_EQ(sliderPositionOfText(QString::fromLatin1(c.text), c.low, 240, 7), c.expected)
            << c.text;
    }
}

} // namespace
