/*
 * Draws the palette, colour window, shading, mixer and hue-lightness pictures into bitmaps and
 * checks their geometry and pixels, then the dialog's custom-colour lines. Most checks read pixels
 * at computed cell positions and compare them as TColor values through rgbAt. The last test saves
 * the pictures as PNG files for a Python script and compares the colours it reports for each cell
 * with the colours drawn.
 */
#include "PythonScript.h"
#include "engine/ColorMath.h"
#include "engine/ColorPalette.h"
#include "engine/ColorPanels.h"
#include "engine/Tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drops the alpha and gives the pixel as a TColor, the form the expected colours use.
TColor rgbAt(const Bitmap32& image, int x, int y) {
    return toColor(image.pixel(x, y));
}

} // namespace

TEST(ColorPaletteTest, CellsSitAtSixteenPixelStepsInsideABlackFrame) {
    const ColorPaletteEntries palette = initialColorPalette();
    Bitmap32 image;
    drawColorPalette(image, palette, -1);
    // 20 cells of 16 plus a one-pixel frame on each side: 20 × 16 + 2 = 322.
    ASSERT_EQ(image.width(), 322);
    ASSERT_EQ(image.height(), 322);
    for (int i : {0, 8, 19, 83, 247, 399}) {
        SCOPED_TRACE(i);
        // Index i is column i % 20 and row i / 20; for 83 that is column 3, row 4, so the cell
        // starts at (49, 65).
        const int x = 1 + (i % 20) * 16;
        const int y = 1 + (i / 20) * 16;
        // A zero entry is an empty cell with its own fill; the centre pixel at +8 stays clear of
        // any edge marks.
        const TColor expected = palette[std::size_t(i)] ? palette[std::size_t(i)] : 0x433740;
        EXPECT_EQ(rgbAt(image, x + 8, y + 8), expected);
        EXPECT_EQ(paletteCellRect(i), (TRect{x, y, x + 16, y + 16}));
    }
    for (int k = 0; k < 322; ++k) {
        EXPECT_EQ(image.pixel(k, 0), 0xFF000000u);
        EXPECT_EQ(image.pixel(321, k), 0xFF000000u);
    }
    EXPECT_EQ(palette[8], 0xAEC2C2u);
    EXPECT_EQ(palette[247], 0xE9E9E2u);
    // 41 entries of the initial palette are non-zero.
    EXPECT_EQ(std::count_if(palette.begin(), palette.end(), [](TColor c) { return c != 0; }), 41);
}

TEST(ColorPaletteTest, EmptyCellsMarkOnlyTheSidesFacingUsedNeighbours) {
    // Only cells 1, 20 and 21, the right, lower and lower-right neighbours of cell 0, are used.
    ColorPaletteEntries palette{};
    palette[21] = 0x0000FF; // (1, 1): right-below of the empty cell 0
    palette[1] = 0x00FF00;  // (1, 0): right of cell 0
    palette[20] = 0xFF0000; // (0, 1): below cell 0
    Bitmap32 image;
    drawColorPalette(image, palette, -1);
    const TRect cell0 = paletteCellRect(0);
    EXPECT_EQ(rgbAt(image, cell0.right - 1, cell0.top + 8), 0xFFFFFFu) << "side toward (1, 0)";
    EXPECT_EQ(rgbAt(image, cell0.left + 8, cell0.bottom - 1), 0xFFFFFFu) << "side toward (0, 1)";
    EXPECT_EQ(rgbAt(image, cell0.left, cell0.top + 8), 0x433740u) << "no neighbour on the left";
    EXPECT_EQ(rgbAt(image, cell0.right - 1, cell0.bottom - 1), 0xFFFFFFu) << "corner toward (1, 1)";
    // Cell 39 is the last of row 1; cell 40 (first of row 2) is not its neighbour.
    palette = {};
    palette[40] = 0x123456;
    drawColorPalette(image, palette, -1);
    const TRect cell39 = paletteCellRect(39);
    // Its lower-right corner keeps the empty-cell colour.
    EXPECT_EQ(rgbAt(image, cell39.right - 1, cell39.bottom - 1), 0x433740u);
}

TEST(ColorPaletteTest, HighlightAndOutOfRangeIndexes) {
    const ColorPaletteEntries palette = initialColorPalette();
    Bitmap32 image;
    drawColorPalette(image, palette, -1);
    const Bitmap32 plain = image;
    // Indexes 400 and -2 lie outside the grid and draw nothing.
    drawPaletteCell(image, palette, 400, true);
    drawPaletteCell(image, palette, -2, true);
    EXPECT_EQ(image, plain);
    // The highlight changes the cell's corner pixel but leaves its centre colour.
    drawColorPalette(image, palette, 8);
    const TRect r = paletteCellRect(8);
    EXPECT_NE(image.pixel(r.left, r.top), plain.pixel(r.left, r.top));
    EXPECT_EQ(image.pixel(r.left + 8, r.top + 8), plain.pixel(r.left + 8, r.top + 8));
}

TEST(ColorWindowTest, SwatchesShowTheToolColours) {
    TAppSettings s;
    s.primaryColor = 0x0000FF;
    s.secondaryColor = 0x00FF00;
    s.alphaColor = 0x008000;
    s.alphaOnRightClick = false;
    Bitmap32 image(90, 60);
    const ColorWindowGeometry g{90, 60};
    const TColor window = 0xF0F0F0;

    drawColorWindow(image, window, s, toolBrush);
    EXPECT_EQ(rgbAt(image, 20, 20), s.primaryColor);   // front
    EXPECT_EQ(rgbAt(image, 80, 50), s.secondaryColor); // back, outside the front
    EXPECT_EQ(rgbAt(image, 2, 2), window);
    EXPECT_EQ(rgbAt(image, g.front().left, g.front().top), 0u) << "outlined";
    EXPECT_EQ(rgbAt(image, 10, 60 - 13), 0u) << "corner mark";
    EXPECT_EQ(rgbAt(image, 10, 60 - 20), window) << "its end point is left out";

    // Alpha tool: white behind, alphaColor hatched in front with a primary-colour square.
    drawColorWindow(image, window, s, toolAlpha);
    EXPECT_EQ(rgbAt(image, 80, 50), 0xFFFFFFu);
    int hatch = 0;
    int alpha = 0;
    // Counts white hatch pixels and alphaColor pixels over x 6..48, y 16..38; both must appear,
    // alphaColor more often.
    for (int y = 16; y < 39; ++y) {
        for (int x = 6; x < 49; ++x) {
            hatch += rgbAt(image, x, y) == 0xFFFFFF;
            alpha += rgbAt(image, x, y) == s.alphaColor;
        }
    }
    EXPECT_GT(hatch, 0);
    EXPECT_GT(alpha, hatch);
    EXPECT_EQ(rgbAt(image, 2 * 30 - 5, 10), s.primaryColor);

    // Right button erases with the Brush: the back shows alphaColor with a secondary square.
    s.alphaOnRightClick = true;
    // With alphaOnRightClick and the Brush the secondary colour shows as a small square at (80,
    // 25), and (80, 50) shows another colour.
    drawColorWindow(image, window, s, toolBrush);
    EXPECT_EQ(rgbAt(image, 20, 20), s.primaryColor);
    EXPECT_EQ(rgbAt(image, 90 - 10, 20 + 5), s.secondaryColor);
    EXPECT_NE(rgbAt(image, 80, 50), s.secondaryColor);
}

TEST(ColorShadingTest, SeventyEightStepsThirteenToARow) {
    std::vector<TColor> list;
    int selected = -1;
    buildShadingList(0x3060C0, list, selected);
    // 78 shades, six rows of 13.
    ASSERT_EQ(list.size(), 78u);
    // The first shade keeps the colour's hue and saturation at lightness 6, and lightness rises
    // from there.
    EXPECT_EQ(list[0], colorHLSToRGB(colorRGBToHLS(0x3060C0).h, 6, colorRGBToHLS(0x3060C0).s));
    EXPECT_LT(colorRGBToHLS(list[0]).l, colorRGBToHLS(list[1]).l);
    EXPECT_GT(colorRGBToHLS(list[77]).l, 230);
    // Lightness 113 lies between entries 35 and 36, asked for at 111 and 114 but at 112 and 115
    // once made RGB: 35 is the nearer.
    EXPECT_EQ(colorRGBToHLS(0x3060C0).l, 113);
    EXPECT_EQ(colorRGBToHLS(list[35]).l, 112);
    EXPECT_EQ(colorRGBToHLS(list[36]).l, 115);
    // The nearer in lightness is selected: 113 − 112 = 1 against 115 − 113 = 2.
    EXPECT_EQ(selected, 35);

    Bitmap32 image(shadingImageSize.x, shadingImageSize.y);
    EXPECT_EQ(image.width() / pickerSwatchSize, 13);
    drawColorSwatches(image, list, 0, pickerSwatchSize);
    // Entry 13 starts the second row, right below entry 0.
    EXPECT_EQ(swatchRect(image, 13, pickerSwatchSize), (TRect{1, 16, 16, 31}));
    // Swatches are 15 pixels apart after a one-pixel margin: entry 12 starts at 1 + 12 × 15 = 181.
    EXPECT_EQ(swatchRect(image, 12, pickerSwatchSize), (TRect{181, 1, 196, 16}));
    EXPECT_EQ(rgbAt(image, 8, 23), list[13]);
    // Entry 77 is row 5, column 12, covering x 181..195 and y 76..90, so (188, 83) is inside.
    EXPECT_EQ(rgbAt(image, 188, 83), list[77]);
    EXPECT_EQ(rgbAt(image, 1, 1), 0xFFFFFFu) << "dark selected entry framed in white";
    EXPECT_EQ(rgbAt(image, 5, 5), list[0]);

    // A pick of the first swatch selects it again.
    EXPECT_EQ(findClosestColorIndex(list[0], list), 0);
}

TEST(ColorShadingTest, ClosestIndexTakesTheFirstOfEqualDistances) {
    // An empty list gives -1.
    EXPECT_EQ(findClosestColorIndex(0x808080, {}), -1);
    // Red and green share lightness 120: the first of them wins.
    EXPECT_EQ(findClosestColorIndex(0x0000FF, {0x000000, 0x00FF00, 0x0000FF}), 1);
    EXPECT_EQ(findClosestColorIndex(0xFFFFFF, {0x000000, 0xF0F0F0, 0xFFFFFF}), 2);
}

TEST(ColorShadingTest, SwatchesThatDoNotFitAreLeftOut) {
    Bitmap32 image(52, 27); // 3 columns, 1 row of 15
    const std::vector<TColor> list(5, 0x0000FF);
    drawColorSwatches(image, list, -1, pickerSwatchSize);
    // With 15-pixel steps after a one-pixel margin three swatches fit across and one row down, so
    // entries 3 and 4 get an empty rect and are not drawn.
    EXPECT_TRUE(swatchRect(image, 3, pickerSwatchSize).isEmpty());
    EXPECT_EQ(rgbAt(image, 40, 8), 0x0000FFu);
    // Below the row, (8, 20) shows the white background.
    EXPECT_EQ(rgbAt(image, 8, 20), 0xFFFFFFu);
}

TEST(ColorMixerTest, BandsRunFromTheFirstColourToTheLast) {
    Bitmap32 image(200, 30, 0xFF000000);
    // Band k holds the blend at k / 9, so band 0 is the first colour and band 9 the last.
    drawColorMixer(image, 0x0000FF, 0xFF0000, 9); // 10 bands of 20
    EXPECT_EQ(rgbAt(image, 15, 25), 0x0000FFu);
    EXPECT_EQ(rgbAt(image, 195, 25), 0xFF0000u);
    EXPECT_EQ(rgbAt(image, 19, 25), 0x0000FFu);
    EXPECT_EQ(rgbAt(image, 20, 25), blendColors(0xFF0000, 0x0000FF, 1.0 / 9));
    // Settings may hold any number: it is kept to 2..19 and never divides by zero.
    EXPECT_EQ(clampedMixerSteps(0), 2);
    EXPECT_EQ(clampedMixerSteps(50), 19);
    // Steps 0 is raised to 2, and the last band still ends in the second colour.
    drawColorMixer(image, 0x000000, 0xFFFFFF, 0);
    EXPECT_EQ(rgbAt(image, 199, 25), 0xFFFFFFu);
    Bitmap32 unsized; // a window not yet laid out
    drawColorMixer(unsized, 0, 0xFFFFFF, 9);
    EXPECT_TRUE(unsized.isEmpty());
    // The pen contrasts with the colour: black gets white, white gets black.
    EXPECT_EQ(mixerShapePen(0x000000), 0xFFFFFFu);
    EXPECT_EQ(mixerShapePen(0xFFFFFF), 0u);
}

TEST(ColorSelectTest, FieldIsCompleteAfterOneBandWidthOfCalls) {
    Bitmap32 image(120, 50);
    // The band width is 120 / band count rounded up, and completion is reported on call index b −
    // 1, that is after b calls.
    const int b = (120 + hueFieldBandCount - 1) / hueFieldBandCount;
    int calls = 0;
    while (!drawHueLightnessField(image, calls, hueFieldBandCount)) {
        ++calls;
    }
    EXPECT_EQ(calls + 1, b);
    for (int x = 1; x < 119; x += 7) {
        for (int y = 1; y < 49; y += 5) {
            // Hue follows x over 0..240 and saturation falls from 240 at the top, with lightness
            // fixed at 128; frame pixel (0, 0) is black.
            const TColor expected = colorHLSToRGB(int(roundHalfEven(x / 120.0 * 240)), 128,
                                                  int(roundHalfEven((50.0 - y) / 50 * 240)));
            ASSERT_EQ(rgbAt(image, x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(rgbAt(image, 0, 0), 0u);
    // Hue 60 maps to x = 60 / 240 × 120 = 30 and saturation 180 to y = 50 − 180 / 240 × 50 = 12.5,
    // hence the tolerance of 1.
    const TPoint p = colorToSelectPos(image, colorHLSToRGB(60, 128, 180));
    EXPECT_EQ(p.x, 30);
    EXPECT_NEAR(p.y, 12, 1);
}

TEST(ColorDialogTest, CustomColoursFillWithWhite) {
    // Sixteen lines lettered A to P: the first colour, then the list, then white for the rest,
    // written in lower case.
    const auto entries = customColorEntries(0x0000FF, {0x00FF00, 0x123456});
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(entries[0], "ColorA=0000FF");
    EXPECT_EQ(entries[1], "ColorB=00FF00");
    EXPECT_EQ(entries[2], "ColorC=123456");
    EXPECT_EQ(entries[3], "ColorD=ffffff");
    EXPECT_EQ(entries[15], "ColorP=ffffff");
}

namespace {

// The colours an outside reader sees in the cells of a panel picture, as TColor.
std::vector<TColor> cellsSeenByPillow(const Bitmap32& picture, const char* kind) {
    // The PNG sits in a temporary directory removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString png = dir.filePath("panel.png");
    EXPECT_TRUE(picture.asImage().save(png));
    const ScriptRun run = runPythonScript("panel_geometry_check.py", {kind, png});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    std::vector<TColor> colors;
    // The script's output is read as a JSON array of integers, each passed through swapRedBlue to
    // compare as a TColor.
    for (const QJsonValue& value : QJsonDocument::fromJson(run.out).array()) {
        colors.push_back(swapRedBlue(TColor(value.toInteger())));
    }
    return colors;
}

} // namespace

TEST(ColorPanelDumpTest, ShadingAndPaletteGridsAsAnOutsideReaderSeesThem) {
    std::vector<TColor> shades;
    int selected = -1;
    buildShadingList(0x2080E0, shades, selected);
    Bitmap32 shading(shadingImageSize.x, shadingImageSize.y);
    drawColorSwatches(shading, shades, selected, pickerSwatchSize);
    // The reader must see each shade in its own cell, in list order.
    EXPECT_EQ(cellsSeenByPillow(shading, "shading"), shades);

    const ColorPaletteEntries palette = initialColorPalette();
    Bitmap32 image;
    drawColorPalette(image, palette, -1);
    std::vector<TColor> expected;
    for (const TColor c : palette) {
        // Empty entries must read as emptyPaletteColor.
        expected.push_back(c ? c : emptyPaletteColor);
    }
    EXPECT_EQ(cellsSeenByPillow(image, "palette"), expected);
}
