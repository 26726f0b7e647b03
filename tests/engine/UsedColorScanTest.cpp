#include "EngineFixture.h"
#include "OutsideTools.h"
#include "engine/ColorMath.h"
#include "engine/ColorPanels.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <set>

namespace {

// The distinct colours of an opaque picture as ImageMagick lists them.
std::set<TColor> uniqueColorsByImageMagick(const Bitmap32& picture, const QString& folder) {
    const QString png = folder + "/sheet.png";
    EXPECT_TRUE(picture.asImage().save(png));
    const ProcessRun convert = runProcess(QStandardPaths::findExecutable("convert"),
                                          {png, "-alpha", "off", "-unique-colors", "txt:-"});
    EXPECT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    std::set<TColor> colors;
    const QRegularExpression hex("#([0-9A-F]{6})");
    for (const QString& line : QString(convert.out).split('\n')) {
        const auto m = hex.match(line);
        if (m.hasMatch()) {
            colors.insert(swapRedBlue(m.captured(1).toUInt(nullptr, 16)));
        }
    }
    return colors;
}

} // namespace

class UsedColorScanTest : public EngineFixture {
protected:
    // Runs the scan tick by tick; returns the number of ticks it took.
    int scanToTheEnd() {
        vars().caches.usedColorScanPos = {0, 0};
        int ticks = 1;
        while (!updateUsedColors()) {
            ++ticks;
            EXPECT_LT(ticks, 1000);
        }
        return ticks;
    }
};

TEST_F(UsedColorScanTest, EndsWithExactlyTheSheetColoursInHueOrder) {
    newProject(imCustom, false);
    useGeometry(customGeometry(4, 3, {10, 10}), imCustom);
    Vars& v = vars();
    v.doc.currentCell = {2, 1};
    v.doc.currentImage.setSize(40, 30, 0xFF000000);
    v.caches.colorPanels.usedColors.setSize(101, 101);
    // Every cell gets a colour of its own, spread over the hues; one pixel of each cell another.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r) {
            const TColor color = colorHLSToRGB((c * 3 + r) * 19, 120, 200);
            v.doc.currentImage.fillRect({c * 10, r * 10, c * 10 + 10, r * 10 + 10},
                                        toColor32(color));
            v.doc.currentImage.setPixel(c * 10 + c, r * 10 + r, toColor32(rgbColor(c, r, 9)));
        }
    }
    // 12 small cells: the first tick takes the edited one and the first, the next all the rest.
    EXPECT_EQ(scanToTheEnd(), 2);

    const UsedColorSet& found = v.caches.colorPanels.usedColorScan;
    const std::vector<TColor> all = found.firstInHueOrder(found.size());
    QTemporaryDir dump;
    EXPECT_EQ(std::set<TColor>(all.begin(), all.end()),
              uniqueColorsByImageMagick(v.doc.currentImage, dump.path()));
    EXPECT_EQ(all.size(), 24u) << "no colour twice";
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](TColor a, TColor b) {
        return colorRGBToHLS(a).h < colorRGBToHLS(b).h;
    }));
    // The panel holds 4 × 4 swatches: those are shown, in that order.
    const auto& shown = v.caches.colorPanels.usedColorList;
    EXPECT_EQ(shown, std::vector<TColor>(all.begin(), all.begin() + 16));
    EXPECT_EQ(toColor(v.caches.colorPanels.usedColors.pixel(13, 13)), shown[0]);
}

TEST_F(UsedColorScanTest, SpriteSheetModeAddsTheIconAndSkipsTransparentPixels) {
    newProject(imSpriteSheet, false);
    Vars& v = vars();
    v.doc.currentImage.setSize(72, 128, transparentWhite);
    v.doc.currentIcon.setSize(32, 32, transparentWhite);
    v.doc.currentImage.setPixel(50, 100, 0xFF0000FF);
    v.doc.currentIcon.setPixel(10, 10, 0xFF00FF00);
    v.doc.currentCell = {-1, -1}; // the icon is edited: no current cell to add
    scanToTheEnd();
    EXPECT_EQ(v.caches.colorPanels.usedColorList, (std::vector<TColor>{0x00FF00, 0xFF0000}));

    // One column of cells: the scan wraps to the next row instead of leaving the grid.
    useGeometry(customGeometry(1, 5, {10, 10}), imCustom);
    v.doc.currentImage.setSize(10, 50, 0xFF808080);
    EXPECT_EQ(scanToTheEnd(), 2);
    EXPECT_EQ(v.caches.colorPanels.usedColorList, (std::vector<TColor>{0x808080}));
}

TEST_F(UsedColorScanTest, LargeCellsOfManyColoursAreScannedInBoundedTicks) {
    // 2 × 1 cells of 600 × 400, a colour of its own in almost every pixel, the edited cell last.
    newProject(imCustom, false);
    useGeometry(customGeometry(2, 1, {600, 400}), imCustom);
    Vars& v = vars();
    v.doc.currentCell = {1, 0};
    v.doc.currentImage.setSize(1200, 400);
    std::uint32_t seed = 1;
    std::vector<TColor> distinct;
    for (std::size_t i = 0; i < v.doc.currentImage.pixelCount(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        v.doc.currentImage.bits()[i] = 0xFF000000u | seed >> 8;
        distinct.push_back(toColor(v.doc.currentImage.bits()[i]));
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    // A new colour costs 11 units of a tick's 4,000,000: at most 363,636 of them and one row a
    // tick, so that a cell is scanned over several ticks.
    const UsedColorSet& found = v.caches.colorPanels.usedColorScan;
    v.caches.usedColorScanPos = {0, 0};
    std::size_t before = 0;
    int ticks = 0;
    for (bool done = false; !done; ++ticks) {
        done = updateUsedColors();
        EXPECT_LE(found.size() - before, 363636u + 600u) << "tick " << ticks;
        before = found.size();
        ASSERT_LT(ticks, 100);
    }
    EXPECT_GE(ticks, 2) << "480,000 new colours take two ticks at least";
    EXPECT_EQ(found.size(), distinct.size());

    // The kept colours are the first in panel order: by hue, then by decimal text.
    auto panelOrder = [](TColor a, TColor b) {
        const int ha = colorRGBToHLS(a).h;
        const int hb = colorRGBToHLS(b).h;
        return ha != hb ? ha < hb : std::to_string(a) < std::to_string(b);
    };
    std::sort(distinct.begin(), distinct.end(), panelOrder);
    ASSERT_GE(found.kept(), v.caches.colorPanels.usedColorList.size());
    EXPECT_EQ(
        found.firstInHueOrder(found.size()),
        std::vector<TColor>(distinct.begin(), distinct.begin() + std::ptrdiff_t(found.kept())));

    // A reset while a cell is half done starts again from the top.
    v.caches.usedColorScanPos = {0, 0};
    updateUsedColors();
    updateUsedColors();
    v.doc.currentImage.fillRect({0, 0, 1200, 400}, 0xFF123456);
    v.caches.usedColorScanPos = {0, 0};
    while (!updateUsedColors()) {
    }
    EXPECT_EQ(v.caches.colorPanels.usedColorList, (std::vector<TColor>{toColor(0xFF123456u)}));
}

TEST(UsedColorSetTest, EqualHuesKeepTheTextOrderOfTheirValues) {
    // Greys share hue 160; their decimal texts order 0 < 1052688 < 16777215 < 8421504.
    Bitmap32 b(4, 1);
    b.setPixel(0, 0, 0xFF808080);
    b.setPixel(1, 0, 0xFFFFFFFF);
    b.setPixel(2, 0, 0xFF101010);
    b.setPixel(3, 0, 0x00000000); // transparent: not a used colour
    UsedColorSet set;
    set.addPixels(b);
    Bitmap32 more(1, 1, 0xFF000000);
    set.addPixels(more);
    set.addPixels(b);
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(set.firstInHueOrder(10),
              (std::vector<TColor>{0x000000, 0x101010, 0xFFFFFF, 0x808080}));
    EXPECT_EQ(set.firstInHueOrder(2), (std::vector<TColor>{0x000000, 0x101010}));
    set.clear(3);
    EXPECT_TRUE(set.firstInHueOrder(10).empty());

    // Every grey, in text order, of which the first three are kept.
    Bitmap32 greys(256, 1);
    std::vector<std::string> texts;
    for (int g = 0; g < 256; ++g) {
        greys.setPixel(g, 0, 0xFF000000u | TColor32(g) * 0x010101);
        texts.push_back(std::to_string(TColor(g) * 0x010101));
    }
    set.addPixels(greys);
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> shown;
    for (const TColor c : set.firstInHueOrder(256)) {
        shown.push_back(std::to_string(c));
    }
    EXPECT_EQ(set.size(), 256u);
    EXPECT_EQ(shown, std::vector<std::string>(texts.begin(), texts.begin() + 3));
}
