/*
 * Tests the animation preview by building a 3×2 sheet of 4×3 cells, one opaque colour per cell, in
 * the composed image. Each test fills the document's animation list, calls play and then feeds
 * tick with times in milliseconds. It then checks which cell was drawn, the frame index and
 * nextFrameTick. expectFrame rebuilds the expected picture pixel by pixel from the composed image.
 * The last tests call showBackground and drawPreviewFrame directly.
 */
#include "app/AnimationPreview.h"

#include "../engine/EngineFixture.h"
#include "engine/ImageModes.h"

namespace {

// Cell size in pixels, 4 wide and 3 tall, so the whole sheet is 12×6.
constexpr TPoint cell{4, 3};
constexpr TColor32 white = 0xFFFFFFFF;

// A custom sheet of 3 × 2 cells, each filled with its own colour, its top-left pixel clear.
class AnimationPreviewTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Three columns and two rows of `cell`, which gives the 3×2 grid that the animation
        // entries index.
        useGeometry(customGeometry(3, 2, cell), imCustom);
        Vars& v = vars();
        // Sized to the document image and cleared to 0, so any pixel outside a cell is fully
        // transparent.
        v.caches.composedImage.setSize(v.doc.imageSize.x, v.doc.imageSize.y, 0);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                v.caches.composedImage.fillRect(
                    {c * cell.x, r * cell.y, (c + 1) * cell.x, (r + 1) * cell.y},
                    cellColour({c, r}));
                // An alpha of zero in each cell's corner lets expectFrame check that clear pixels
                // show the background and not the cell colour.
                v.caches.composedImage.setPixel(c * cell.x, r * cell.y, 0x00123456);
            }
        }
    }

    // Opaque, with a low byte that differs per cell: cell (2, 1) gives 2·40 + 1·7 + 1 = 88, so
    // 0xFF000058.
    static TColor32 cellColour(TPoint c) {
        return 0xFF000000u | std::uint32_t(c.x * 40 + c.y * 7 + 1);
    }

    // The picture shows `shown` centred over the white background, pixel by pixel.
    void expectFrame(TPoint shown, int scale = 1) const {
        const Bitmap32& image = preview.image;
        // The cell is drawn centred. With the 102-pixel picture and scale 1 the offset is (102 −
        // 4) / 2 = 49.
        const TPoint offset{(image.width() - scale * cell.x) / 2,
                            (image.height() - scale * cell.y) / 2};
        for (int y = 0; y < cell.y * scale; ++y) {
            for (int x = 0; x < cell.x * scale; ++x) {
                const TColor32 source = vars().caches.composedImage.pixel(
                    shown.x * cell.x + x / scale, shown.y * cell.y + y / scale);
                const TColor32 expected = alphaOf(source) == 0 ? white : source;
                ASSERT_EQ(image.pixel(offset.x + x, offset.y + y), expected)
                    << "frame of cell " << shown.x << "." << shown.y << " at " << x << "," << y;
            }
        }
        // Just inside the frame lies the background, which the fixture takes to be white.
        EXPECT_EQ(image.pixel(1, 1), white);
        EXPECT_EQ(image.pixel(0, 0), 0xFF000000) << "the frame around the picture";
    }

    AnimationPreview preview;
};

TEST_F(AnimationPreviewTest, PlaysTheListSkippingEntriesOutsideTheGrid) {
    // The entries are "#column.row@milliseconds". (9, 9) lies outside the 3×2 grid and "garbage"
    // does not parse, so both are skipped; "#0.1@x" keeps its cell but not its time.
    vars().doc.animationList = {"#1.0@50", "#9.9@100", "#2.1@5", "garbage", "#0.1@x"};
    preview.play();
    // The first tick after play draws the first usable entry, cell (1, 0), and schedules the next
    // one 50 ms later.
    preview.tick(1000);
    ASSERT_EQ(preview.image.width(), 102);
    expectFrame({1, 0});
    EXPECT_EQ(preview.nextFrameTick, 1050);

    // A tick exactly at nextFrameTick does not advance, because a frame is due only once the time
    // is strictly past it.
    preview.tick(1050);
    EXPECT_EQ(vars().doc.animCell, (TPoint{1, 0})) << "due only once the time has passed";
    preview.tick(1051);
    expectFrame({2, 1});
    // Times below 10 ms are raised to 10, so 1051 + 10 = 1061.
    EXPECT_EQ(preview.nextFrameTick, 1061) << "5 ms counts as 10";
    preview.tick(1062);
    expectFrame({0, 1});
    EXPECT_EQ(preview.nextFrameTick, 1162) << "a time that does not parse is 100 ms";
    // After the last usable entry the list wraps back to cell (1, 0).
    preview.tick(1163);
    expectFrame({1, 0});

    preview.stop();
    preview.play();
    preview.tick(2000);
    // Stop resets the position, so the next play starts again from entry 0.
    EXPECT_EQ(preview.frameIndex, 0) << "Stop starts the list again";
}

TEST_F(AnimationPreviewTest, OneEntryShowsAgainEveryEntryTime) {
    vars().doc.animationList = {"#2.0@30"};
    preview.play();
    int shown = 0;
    // Set after play, so the counter sees only the draws made by tick.
    preview.onDrawn = [&] { ++shown; };
    for (std::int64_t now = 0; now <= 100; ++now) {
        preview.tick(now);
    }
    // Each frame is drawn only once the time is strictly past 30 ms after the last draw: 0 → due
    // 30, drawn 31 → due 61, drawn 62 → due 92, drawn 93.
    EXPECT_EQ(shown, 4) << "at 0, 31, 62 and 93";
    expectFrame({2, 0});
}

TEST_F(AnimationPreviewTest, EmptyOrUnusableListWaitsAndDrawsNothing) {
    // (7, 7) is outside the grid and "x" does not parse, so no entry is usable.
    vars().doc.animationList = {"#7.7@10", "x"};
    preview.play();
    bool drawn = false;
    preview.onDrawn = [&] { drawn = true; };
    preview.tick(500);
    EXPECT_FALSE(drawn);
    // With nothing to show, the preview tries again 100 ms after the tick.
    EXPECT_EQ(preview.nextFrameTick, 600);
    vars().doc.animationList.clear();
    // An empty list likewise draws nothing.
    preview.tick(601);
    EXPECT_FALSE(drawn);
}

TEST_F(AnimationPreviewTest, PingPongStaysInTheGridAfterAModeChange) {
    Vars& v = vars();
    // In sprite-sheet mode the preview plays the columns of one row.
    v.services.appSettings.imageMode = imSpriteSheet;
    v.doc.currentCell = {0, 0};
    // Row 7 does not exist in this 2-row grid, so the preview must bring the row back into range.
    v.doc.animCell = {0, 7}; // left over from a taller sheet
    // A direction of −1 starts the ping-pong moving left.
    preview.direction = -1;
    preview.play();
    std::vector<int> columns;
    // A tick every 301 ms gives seven ticks (1, 302, …, 1807), each past the frame time, so each
    // one advances one frame.
    for (std::int64_t now = 1; now < 2000; now += 301) {
        preview.tick(now);
        ASSERT_EQ(v.doc.animCell.y, 1);
        columns.push_back(v.doc.animCell.x);
    }
    // The column bounces at both ends of the 3-column row without repeating the end column.
    EXPECT_EQ(columns, (std::vector<int>{2, 1, 0, 1, 2, 1, 0}));
    expectFrame({0, 1});
}

TEST_F(AnimationPreviewTest, RowForwardDoubleSizeAndIcon) {
    Vars& v = vars();
    // Forward mode plays the row left to right at 200 ms a frame, as the tick at 1 due at 201
    // shows.
    preview.forwardMode = true;
    preview.doubleSize = true;
    v.doc.animCell = {2, 1};
    // Starting from the last column (2, 1), the first frame wraps to column 0 of the same row.
    preview.play();
    preview.tick(1);
    EXPECT_EQ(preview.nextFrameTick, 201);
    // Double size draws each source pixel as a 2×2 block, centred just like the normal frame.
    expectFrame({0, 1}, 2);

    v.services.appSettings.imageMode = imSpriteSheet;
    // A current cell of (−1, −1) selects the icon, so the icon bitmap is previewed instead of a
    // sheet cell.
    v.doc.currentCell = {-1, -1};
    v.caches.composedIcon.setSize(v.doc.iconSize.x, v.doc.iconSize.y, 0xFF00FF00);
    preview.doubleSize = false;
    preview.tick(500);
    // In this mode the next frame is due 300 ms after the tick at 500.
    EXPECT_EQ(preview.nextFrameTick, 800);
    // (51, 51) is the centre of the 102-pixel picture, so it lies inside the icon's green.
    EXPECT_EQ(preview.image.pixel(51, 51), 0xFF00FF00u);

    v.services.appSettings.imageMode = imTileSet;
    preview.tick(900);
    // In tile-set mode tick neither draws nor reschedules, so nextFrameTick keeps its old value.
    EXPECT_EQ(preview.nextFrameTick, 800) << "the tile set shows no preview";
}

// The settings file may hold any background number: one past the pictures shows the picture it
// wraps to.
TEST_F(AnimationPreviewTest, ABackgroundNumberPastThePicturesWrapsToOne) {
    std::int32_t& background = vars().services.appSettings.animBackground;
    background = 1;
    // Draws only the chosen background, which is copied here to compare the wrapped number
    // against.
    preview.showBackground();
    const Bitmap32 second = preview.image;
    // The number is reduced modulo the count of backgrounds, so count + 1 shows the same picture
    // as 1.
    background = 1 + AnimationPreview::backgroundCount;
    preview.showBackground();
    EXPECT_TRUE(preview.image == second);
    background = 0;
    preview.showBackground();
    EXPECT_FALSE(preview.image == second) << "the pictures differ";
}

TEST(AnimationFrameTest, AFrameLargerThanThePictureShowsItsCentre) {
    Bitmap32 image(10, 10, 0xFF000000);
    const Bitmap32 background(8, 8, 0xFFC0C0C0);
    Bitmap32 source(20, 20, 0x80112233);
    source.setPixel(7, 7, 0x00FFFFFF);
    // The picture is 10×10 and the source area 20×20, so the centred crop starts at source (5, 5):
    // picture (0, 0) takes source (5, 5), and picture (2, 2) takes the clear source pixel (7, 7).
    drawPreviewFrame(image, background, source, {0, 0, 20, 20}, false);
    // The source's half alpha (0x80) is raised to full, so the frame itself is drawn opaque.
    EXPECT_EQ(image.pixel(0, 0), 0xFF112233u) << "source (5, 5), made opaque";
    EXPECT_EQ(image.pixel(9, 9), 0xFF112233u);
    EXPECT_EQ(image.pixel(2, 2), 0xFFC0C0C0u) << "a clear pixel shows the background";
}

} // namespace
