#include "engine/ColorMath.h"

#include "engine/Bitmap32.h"
#include "engine/StringListEx.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

std::string oraclePath() {
    return TAMBERLY_TEST_DATA "/color_oracle.txt";
}

} // namespace

// The expected values were computed once by make_color_oracle.py: exact roundings of the
// formulas as the program evaluates them.
TEST(ColorMathTest, AgreesWithTheExactOracle) {
    std::ifstream in(oraclePath());
    ASSERT_TRUE(in) << oraclePath();
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "rgb2hls") {
            TColor c;
            HlsColor expected;
            fields >> c >> expected.h >> expected.l >> expected.s;
            EXPECT_EQ(colorRGBToHLS(c), expected) << line;
            EXPECT_EQ(colorHue(c), expected.h) << line;
        } else if (kind == "hls2rgb") {
            int h, l, s;
            TColor expected;
            fields >> h >> l >> s >> expected;
            EXPECT_EQ(colorHLSToRGB(h, l, s), expected) << line;
        } else if (kind == "shift") {
            TColor c, expected;
            int dH, dL, dS;
            fields >> c >> dH >> dL >> dS >> expected;
            EXPECT_EQ(shiftColorHls(c, dH, dL, dS), expected) << line;
        } else if (kind == "blend") {
            TColor a, b, expected;
            std::string ratio;
            fields >> a >> b >> ratio >> expected;
            EXPECT_EQ(blendColors(a, b, std::strtod(ratio.c_str(), nullptr)), expected) << line;
        } else {
            FAIL() << "unknown line " << line;
        }
        ++checked;
    }
    EXPECT_GT(checked, 5000);
}

TEST(ColorMathTest, NamedValues) {
    EXPECT_EQ(colorRGBToHLS(0x0000FF), (HlsColor{0, 120, 240}));
    EXPECT_EQ(colorRGBToHLS(0x808080), (HlsColor{160, 121, 0}));
    // Lossy round trip of a grey through the 0..240 scale.
    EXPECT_EQ(colorHLSToRGB(160, 121, 0), 0x818181u);
    // A full turn of the hue is the same colour, and any larger turn wraps as often as needed.
    EXPECT_EQ(shiftColorHls(0x0100FF, 240, 0, 0), 0x0000FFu);
    EXPECT_EQ(shiftColorHls(0xFF00FF, 220, 0, 0), 0xFF0080u);
    // A grey has hue 160: less saturation keeps it grey, more tints it towards hue 160 (blue).
    EXPECT_EQ(shiftColorHls(0x808080, 0, 0, -30), 0x818181u);
    const TColor tinted = shiftColorHls(0x808080, 0, 0, 30);
    EXPECT_EQ(colorRGBToHLS(tinted).h, 160);
    EXPECT_EQ(redOf(tinted), greenOf(tinted));
    EXPECT_GT(blueOf(tinted), redOf(tinted));
    // The 0.9 ratio is just above 0.9 in binary: 255 × (1 − r) is 25.4999… and rounds down.
    EXPECT_EQ(blendColors(0x000000, 0xFFFFFF, 0.9), 0x191919u);
    EXPECT_EQ(blendColors(0x010101, 0x020202, 0.5), 0x020202u);
    EXPECT_EQ(blendColors(0x020202, 0x030303, 0.5), 0x020202u);
}

TEST(ColorMathTest, GreyHexDistanceAndSwap) {
    EXPECT_EQ(getGreyLevel(0xFFFFFF), 255);
    EXPECT_EQ(getGreyLevel(0x0000FF), 150);
    EXPECT_EQ(getGreyLevel(0x00FF00), 76);
    EXPECT_EQ(colorToHex(0x0000FF), "0000FF");
    EXPECT_EQ(colorToHex(0xFF0000), "FF0000");
    EXPECT_EQ(colorToHex(0x0A0B0C), "0A0B0C");
    EXPECT_EQ(colorDistance(0x000000, 0xFFFFFF), 3 * 255 * 255);
    EXPECT_EQ(colorDistance(0x010203, 0x030201), 8);
    EXPECT_EQ(swapRedBlue(0x123456), 0x563412u);
}

TEST(ColorMathTest, AdjustTakesThePixelBitsAsTheyStand) {
    // A red pixel's low bits read as a TColor are blue (hue 160); 80 more is hue 240 = red
    // there, which lands in the pixel's blue byte. The alpha stays.
    EXPECT_EQ(adjustColorHLS(0x80FF0000, 80, 0, 0), 0x800000FFu);
    EXPECT_EQ(adjustColorHLS(0x80123456, 0, -11, 30),
              0x80000000u | shiftColorHls(0x123456, 0, -11, 30));
}

TEST(ColorMathTest, CollectColorsAddsEachVisibleColourOnceInTextOrder) {
    Bitmap32 b(4, 1);
    b.setPixel(0, 0, toColor32(100));
    b.setPixel(1, 0, toColor32(20, 0x40));
    b.setPixel(2, 0, toColor32(7, 0)); // fully transparent: not a colour of the picture
    b.setPixel(3, 0, toColor32(100, 0x80));
    TStringListEx list;
    list.add("20");
    list.add("5");
    collectColors(b, list);
    EXPECT_EQ(list.items(), (std::vector<std::string>{"100", "20", "5"}));
}
