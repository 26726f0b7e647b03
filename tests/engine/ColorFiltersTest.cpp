/*
 * Checks the colour filters on one-row bitmaps and on a sprite-sheet board: HLS shifts, edge
 * correction, palette reduction by merging the closest colour pair, 2×2 pixelation and the icon
 * commands. Row tests call the bitmap functions directly. Board tests go through the layer's image
 * and icon, the current cell and the composed preview. They count the layer's steps to tell a
 * commit from a preview. Two local helpers build one-row bitmaps and give a reference closest pair
 * by scanning every pair.
 */
#include "engine/ColorFilters.h"

#include "BoardFixture.h"
#include "engine/ColorMath.h"
#include "engine/GeneralRoutines.h"
#include "engine/StringListEx.h"
#include "engine/WorkingCommit.h"

namespace {

// Builds a one-pixel-high bitmap, left to right in the order given.
Bitmap32 row(std::initializer_list<TColor32> pixels) {
    Bitmap32 b(int(pixels.size()), 1);
    int x = 0;
    for (TColor32 p : pixels) {
        b.setPixel(x++, 0, p);
    }
    return b;
}

// The first closest pair in list order, by trying every pair.
std::pair<std::size_t, std::size_t> closestPairByPlainScan(const std::vector<TColor>& colors) {
    // best stays -1 until the first pair is seen, and the strict < keeps the earlier pair on a
    // tie. With fewer than two colours the default {0, 0} comes back.
    std::int64_t best = -1;
    std::pair<std::size_t, std::size_t> pair;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        for (std::size_t j = i + 1; j < colors.size(); ++j) {
            const std::int64_t d = colorDistance(colors[i], colors[j]);
            if (best < 0 || d < best) {
                best = d;
                pair = {i, j};
            }
        }
    }
    return pair;
}

} // namespace

class ColorFiltersTest : public BoardFixture {
protected:
    // A sprite-sheet board with the current layer's image and icon filled, current cell (1, 2).
    void startWithPicture(TColor32 imageColor, TColor32 iconColor) {
        // The image is filled over rows 1 to 31 and 33 to 127, leaving rows 0 and 32 unfilled; the
        // icon is filled from 5 to 26 in both axes, so its outer pixels keep what they had.
        startBoard(imSpriteSheet);
        TLayerRec& l = vars().doc.project->currentLayer();
        l.image.fillRect({0, 1, 72, 32}, imageColor);
        l.image.fillRect({0, 33, 72, 128}, imageColor);
        l.icon.fillRect({5, 5, 27, 27}, iconColor);
        refreshAllViews(true, false);
    }
    // Grows by one for each commit, so a test can tell a commit from a preview.
    int steps() const { return int(vars().doc.project->currentLayer().steps.size()); }
};

TEST_F(ColorFiltersTest, ShiftSkipsTransparentPixelsAndKeepsAlpha) {
    Bitmap32 b = row({transparentWhite, 0x80123456, 0xFF123456, 0xFF654321});
    shiftBitmapColors(b, 0, 20, 0);
    EXPECT_EQ(b.pixel(0, 0), transparentWhite);
    // Pixel 0x80123456 read as a TColor has red and blue swapped, 0x563412; the shift works on
    // that and the 0x80 alpha is put back.
    EXPECT_EQ(b.pixel(1, 0), toColor32(shiftColorHls(0x563412, 0, 20, 0), 0x80));
    EXPECT_EQ(b.pixel(2, 0), toColor32(shiftColorHls(0x563412, 0, 20, 0)));

    // Only one colour, compared without alpha; all deltas 0 leave every pixel as it was.
    Bitmap32 c = row({0x80123456, 0xFF654321, 0x00123456});
    const Bitmap32 before = c;
    shiftBitmapColors(c, 0, 0, 0);
    EXPECT_EQ(c, before);
    // Only pixels whose colour, alpha aside, equals toColor(0x123456) change: pixel 0 does, pixel
    // 1 is another colour and pixel 2 is fully transparent.
    shiftBitmapColors(c, 80, 0, 0, toColor(0x123456));
    EXPECT_NE(c.pixel(0, 0), before.pixel(0, 0));
    EXPECT_EQ(alphaOf(c.pixel(0, 0)), 0x80);
    EXPECT_EQ(c.pixel(1, 0), before.pixel(1, 0));
    EXPECT_EQ(c.pixel(2, 0), before.pixel(2, 0));
}

TEST_F(ColorFiltersTest, ColourChangerPreviewsTheCellAndAppliesToTheSheet) {
    startWithPicture(0xFF2080C0, 0xFF2080C0);
    Vars& v = vars();
    const TColor32 shifted = toColor32(shiftColorHls(toColor(0xFF2080C0), 0, -30, 0));
    const int stepsBefore = steps();

    // These arguments shift only the composed preview and only inside the current cell; the layer
    // and its steps are untouched.
    applyColorAdjust(0, -30, 0, false, false);
    EXPECT_EQ(v.caches.composedImage.pixel(30, 70), shifted) << "inside the current cell (1, 2)";
    EXPECT_EQ(v.caches.composedImage.pixel(5, 70), 0xFF2080C0u) << "preview: current cell only";
    EXPECT_EQ(v.doc.project->currentLayer().image.pixel(30, 70), 0xFF2080C0u);
    EXPECT_EQ(steps(), stepsBefore);

    // Zero deltas skip the HLS round trip, which can change a colour, so the layer keeps its exact
    // pixels and no step is added.
    applyColorAdjust(0, 0, 0, false, true);
    EXPECT_EQ(v.doc.project->currentLayer().image.pixel(30, 70), 0xFF2080C0u)
        << "all deltas 0: no lossy round trip";
    EXPECT_EQ(steps(), stepsBefore);

    v.services.appSettings.primaryColor = toColor(0xFF2080C0);
    // Applying to the whole sheet shifts every cell of the image but not the icon. It shifts the
    // primary colour once by the same amount and records a single step.
    applyColorAdjust(0, -30, 0, true, true);
    EXPECT_EQ(v.doc.project->currentLayer().image.pixel(5, 70), shifted) << "every cell";
    EXPECT_EQ(v.doc.project->currentLayer().icon.pixel(10, 10), 0xFF2080C0u) << "the icon stays";
    EXPECT_EQ(v.services.appSettings.primaryColor, toColor(shifted)) << "shifted once";
    EXPECT_EQ(steps(), stepsBefore + 1);
}

TEST_F(ColorFiltersTest, SelectionPreviewShiftsOnlyTheBuffer) {
    startWithPicture(0xFF2080C0, 0xFF2080C0);
    Vars& v = vars();
    v.tools.selectionBuffer = row({0xFF2080C0, transparentWhite});
    // With a selection buffer present the preview shifts the buffer alone: its transparent pixel
    // is skipped, and the composed image stays equal to the working image.
    adjustWorkingPreview(0, 30, 0, false);
    EXPECT_EQ(v.tools.selectionBuffer.pixel(0, 0),
              toColor32(shiftColorHls(toColor(0xFF2080C0), 0, 30, 0)));
    EXPECT_EQ(v.tools.selectionBuffer.pixel(1, 0), transparentWhite);
    EXPECT_EQ(v.caches.composedImage, v.doc.currentImage);
}

TEST_F(ColorFiltersTest, EdgeCorrectionReadsTheOriginalPixels) {
    // Black, grey 0x80 (L 121), light grey 0xC0 (L 181), then a transparent black pixel.
    Bitmap32 b = row({0xFF000000, 0xFF808080, 0xFFC0C0C0, 0x00000000});
    edgeCorrectBitmap(b, 10);
    EXPECT_EQ(b.pixel(0, 0), 0xFF000000u) << "no darker neighbour";
    // L = Round((0 × 10 + 121 × 20) / 30) = 81, grey 86.
    EXPECT_EQ(b.pixel(1, 0), 0xFF565656u);
    // From the original 0x80 neighbour: Round((121 × 10 + 181 × 20) / 30) = 161, grey 171.
    EXPECT_EQ(b.pixel(2, 0), 0xFFABABABu);
    EXPECT_EQ(b.pixel(3, 0), 0x00000000u);

    // Strength 0 keeps the lightness; a grey survives the round trip unchanged.
    Bitmap32 c = row({0xFF000000, 0x80C0C0C0});
    edgeCorrectBitmap(c, 0);
    EXPECT_EQ(c.pixel(1, 0), 0x80C0C0C0u);
}

TEST_F(ColorFiltersTest, EdgeCorrectionCommitsOnlyTheEditedSide) {
    startWithPicture(0xFF808080, 0xFF808080);
    Vars& v = vars();
    TLayerRec& layer = v.doc.project->currentLayer();
    layer.image.setPixel(30, 70, 0xFF000000);
    layer.icon.setPixel(10, 10, 0xFF000000);
    // With the current cell at (-1, -1) the filter changes the icon only. Its pixel beside the
    // black one turns 0x565656 as in the row test, while the image pixel beside its own black one
    // stays 0x808080.
    v.doc.currentCell = {-1, -1};
    refreshAllViews(true, false);
    applyFilterToWorking(10);
    EXPECT_EQ(layer.icon.pixel(11, 10), 0xFF565656u);
    EXPECT_EQ(layer.image.pixel(31, 70), 0xFF808080u);
    EXPECT_EQ(v.doc.currentIcon, layer.icon);
}

TEST_F(ColorFiltersTest, PaletteReductionMergesTheFirstClosestPairInTextOrder) {
    // Reds 100, 20 and 60 (TColor texts "100" < "20" < "60"): 100–60 and 20–60 tie at 40²;
    // the first pair in text order, 100 and 60, merges into 80.
    Bitmap32 image = row({toColor32(100), toColor32(20), toColor32(60, 0x80), toColor32(100, 0)});
    Bitmap32 icon = row({toColor32(60)});
    // One merge; the icon is recoloured along with the image.
    reducePaletteByOne(image, icon, 1);
    EXPECT_EQ(image.pixel(0, 0), toColor32(80));
    EXPECT_EQ(image.pixel(1, 0), toColor32(20));
    EXPECT_EQ(image.pixel(2, 0), toColor32(80)) << "merged pixels become opaque";
    EXPECT_EQ(image.pixel(3, 0), toColor32(100, 0)) << "transparent pixels stay";
    EXPECT_EQ(icon.pixel(0, 0), toColor32(80));

    // Merged colours go to the end of the list and take part in the next merge.
    reducePaletteByOne(image, icon, 5);
    EXPECT_EQ(image.pixel(0, 0), toColor32(50));
    EXPECT_EQ(image.pixel(1, 0), toColor32(50));

    // One colour stays, even half transparent.
    Bitmap32 single = row({0x80123456, 0x80123456});
    Bitmap32 noIcon;
    // With a single colour nothing merges, so the pixel keeps its 0x80 alpha, unlike merged
    // pixels.
    reducePaletteByOne(single, noIcon, 1);
    EXPECT_EQ(single.pixel(0, 0), 0x80123456u);
}

TEST_F(ColorFiltersTest, PaletteReductionAgreesWithAPlainPairScan) {
    // Many colours with equal red values: the pruned search must pick what a scan of every
    // pair in list order picks.
    Bitmap32 image(40, 1);
    for (int x = 0; x < 40; ++x) {
        // Red takes only the 11 values 0, 20 … 200 and green 7 values, while blue x × 5 differs
        // for every x, so all 40 colours are distinct yet many share a red.
        image.setPixel(x, 0, toColor32(rgbColor((x * 37) % 11 * 20, (x * 13) % 7 * 30, x * 5)));
    }
    TStringListEx list;
    // The colours come back as decimal text in list order; parsing them back keeps that order for
    // the plain scan.
    collectColors(image, list);
    std::vector<TColor> colors;
    for (const std::string& t : list.items()) {
        colors.push_back(TColor(std::stoul(t)));
    }
    const auto [first, second] = closestPairByPlainScan(colors);
    const TColor c1 = colors[first];
    const TColor c2 = colors[second];
    Bitmap32 expected = image;
    // Both colours of the pair become their even blend, as a merge does.
    replaceColor(c1, blendColors(c1, c2, 0.5), expected);
    replaceColor(c2, blendColors(c1, c2, 0.5), expected);
    Bitmap32 noIcon;
    reducePaletteByOne(image, noIcon, 1);
    EXPECT_EQ(image, expected);
}

TEST_F(ColorFiltersTest, Pixelate2x2) {
    Bitmap32 b(6, 6);
    for (int x = 0; x < 6; ++x) {
        for (int y = 0; y < 6; ++y) {
            // The blue byte falls by 16 per column and 1 per row, so the bottom-right pixel of
            // each block holds the least value; at (5, 5) it is still 0x90 − 85 = 59.
            b.setPixel(x, y, 0xFF000000u | std::uint32_t(0x90 - x * 16 - y));
        }
    }
    b.setPixel(4, 4, transparentWhite);
    const Bitmap32 before = b;
    // Blocks start at (1, 1) and cover 1..2 and 3..4 in each axis; the outer row and column on
    // every side keep their pixels.
    pixelate2x2(b);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.pixel(0, i), before.pixel(0, i));
        EXPECT_EQ(b.pixel(i, 0), before.pixel(i, 0));
        EXPECT_EQ(b.pixel(5, i), before.pixel(5, i));
        EXPECT_EQ(b.pixel(i, 5), before.pixel(i, 5));
    }
    EXPECT_EQ(b.pixel(1, 1), before.pixel(2, 2)) << "least value of the block";
    EXPECT_EQ(b.pixel(1, 2), before.pixel(2, 2));
    // (4, 4) lies in the block starting at (3, 3), so the whole block becomes transparent white.
    EXPECT_EQ(b.pixel(3, 3), transparentWhite) << "a transparent pixel wins";
    EXPECT_EQ(b.pixel(4, 3), transparentWhite);
}

TEST_F(ColorFiltersTest, IconButtonsRefuseOrCommitBothSides) {
    startWithPicture(0xFF2080C0, 0xFF2080C0);
    Vars& v = vars();
    TLayerRec& layer = v.doc.project->currentLayer();
    const Bitmap32 icon = layer.icon;
    // With no icon selected the command only reports in the status line.
    pixelateIcon();
    EXPECT_EQ(v.services.statusLine.look().text, "Please select the Icon you want to Pixelate!");
    EXPECT_EQ(layer.icon, icon);

    v.services.appSettings.primaryColor = toColor(0xFF2080C0);
    v.services.appSettings.secondaryColor = 0x0000FF;
    // The primary colour's pixels in both image and icon take the secondary colour; TColor
    // 0x0000FF is pixel 0xFFFF0000 because red and blue trade places between the two forms.
    foregroundToBackground();
    EXPECT_EQ(layer.image.pixel(3, 70), 0xFFFF0000u);
    EXPECT_EQ(layer.icon.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(layer.icon.pixel(0, 0), maskBlack) << "the icon mask is kept";

    v.doc.project->layerHide();
    // With the layer hidden clearIcon only reports; shown again, it clears the icon's drawn area
    // to transparent and keeps the mask pixel at (0, 0).
    clearIcon();
    EXPECT_EQ(v.services.statusLine.look().text, "You can only apply this to visible layers!");
    v.doc.project->layerShow();
    clearIcon();
    EXPECT_EQ(layer.icon.pixel(10, 10), transparentWhite);
    EXPECT_EQ(layer.icon.pixel(0, 0), maskBlack);
}

TEST_F(ColorFiltersTest, CommitMasksTheIconAndTheTopRowsOfTheSheet) {
    startWithPicture(0xFF2080C0, 0xFF2080C0);
    Vars& v = vars();
    v.doc.currentImage.clear(0xFF111111);
    v.doc.currentIcon.clear(0xFF222222);
    // Both working bitmaps are filled edge to edge, yet after this commit rows 0, 32, 64 and 96 of
    // the image read transparent white and icon pixel (1, 10) reads maskBlack.
    commitAfterIconChange();
    const TLayerRec& layer = v.doc.project->currentLayer();
    for (int y : {0, 32, 64, 96}) {
        EXPECT_EQ(layer.image.pixel(40, y), transparentWhite) << y;
    }
    EXPECT_EQ(layer.image.pixel(40, 33), 0xFF111111u);
    EXPECT_EQ(layer.icon.pixel(1, 10), maskBlack);
    EXPECT_EQ(layer.icon.pixel(10, 10), 0xFF222222u);

    // Edits on one side commit that side only.
    v.doc.currentImage.clear(0xFF333333);
    v.doc.currentIcon.clear(0xFF444444);
    v.doc.currentCell = {-1, -1};
    // Without a current cell this commit writes the icon and leaves the image as the first commit
    // left it.
    commitWorkingBitmap(false);
    EXPECT_EQ(layer.icon.pixel(10, 10), 0xFF444444u);
    EXPECT_EQ(layer.image.pixel(40, 33), 0xFF111111u);
}

TEST_F(ColorFiltersTest, ClosestPairOfManyColoursMatchesAPlainScan) {
    // Above the size where the search looks around each colour in the RGB cube; one colour
    // appears twice, as a merged colour can.
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator gives the same colours on every run.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 2; ++round) {
        std::vector<TColor> colors;
        for (int i = 0; i < 5000; ++i) {
            // Shifting right by 8 keeps the upper 24 bits as the colour.
            colors.push_back((next() >> 8) & 0xFFFFFF);
        }
        if (round == 1) {
            // Round 1 adds an exact copy, a pair at distance 0, that the faster search must place
            // as the scan does.
            colors.push_back(colors[4321]);
        }
        EXPECT_EQ(closestColorPair(colors), closestPairByPlainScan(colors)) << "round " << round;
    }
}
