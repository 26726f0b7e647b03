/*
 * Tests TVLProject inside the engine fixture, where newProject creates projects and the shared
 * Vars supply the tool and cell stored with each step. The cases cover the sample layers each
 * image mode starts with, layer naming and the layer limit, removal and the current index, and the
 * undo history of images and icons. They also cover which edits set the changed flag and the
 * bottom-up composition of visible layers: whole, partial from a kept composition of the layers
 * below, and on a large sheet. The pixel blend, the sprite-sheet icon mask and the drawn layer
 * list with its click hit tests come last.
 */
#include "EngineFixture.h"
#include "engine/DocumentProject.h"
#include "engine/Gr32Png2.h"
#include "engine/IconMask.h"

#include <QFontMetrics>

namespace {

// Collects the names from index 0 up, so a test can compare a project's whole list at once.
std::vector<std::string> layerNames(const TVLProject& p) {
    std::vector<std::string> names;
    for (int i = 0; i < p.count(); ++i) {
        names.push_back(p.layer(i).name);
    }
    return names;
}

} // namespace

class ProjectTest : public EngineFixture {
protected:
    // A project of four empty layers on a custom sheet of `columns` × `rows` cells of `cell`.
    TVLProject& fourLayerProject(int columns, int rows, TPoint cell) {
        TVLProject& p = newProject(customGeometry(columns, rows, cell), imCustom, false);
        // Adds layers until the count reaches four, whatever the project started with.
        while (p.count() < 4) {
            p.addLayer("Layer", true, true, false);
        }
        return p;
    }
};

TEST_F(ProjectTest, NewProjectOfEachModeHasItsSampleLayers) {
    struct Case {
        TImageMode mode;
        std::vector<std::string> names;
        TPoint imageSize;
    };
    const Case cases[] = {
        {imSpriteSheet, {"Layer", "Coat", "Outline"}, {72, 128}},
        {imAnimation, {"Layer", "Explosion"}, {225, 225}},
        {imTileSet, {"Layer", "Tiles"}, {384, 384}},
        {imCustom, {"Layer"}, {30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TVLProject& p = newProject(c.mode);
        EXPECT_EQ(layerNames(p), c.names);
        EXPECT_EQ(p.current, 0);
        EXPECT_FALSE(p.changed);
        for (int i = 0; i < p.count(); ++i) {
            // Each new layer, sample or empty, holds exactly one step, so undo has nothing earlier
            // to reach.
            EXPECT_EQ(p.layer(i).steps.size(), 1u) << p.layer(i).name;
            EXPECT_EQ(p.layer(i).image.width(), c.imageSize.x);
            EXPECT_EQ(p.layer(i).image.height(), c.imageSize.y);
        }
        if (p.count() > 1) {
            const TLayerRec& sample = p.layer(1);
            EXPECT_NE(sample.image, Bitmap32(c.imageSize.x, c.imageSize.y, transparentWhite))
                << "sample picture is the layer's first step";
        }
    }
}

TEST_F(ProjectTest, UndoOnASampleLayerKeepsItsPicture) {
    TVLProject& p = newProject(imSpriteSheet);
    p.current = 2; // "Outline"
    const Bitmap32 picture = p.layer(2).image;
    // Outline holds only its first step, so neither undo can go before it and its sample picture
    // stays.
    applyLayerStep(vars(), p.undoLayer());
    applyLayerStep(vars(), p.undoLayer());
    EXPECT_EQ(p.layer(2).image, picture);

    p.current = 1; // "Coat": image and icon came in one step
    const Bitmap32 coatIcon = p.layer(1).icon;
    applyLayerStep(vars(), p.undoLayer());
    EXPECT_EQ(p.layer(1).icon, coatIcon);
}

TEST_F(ProjectTest, SamplePicturesHaveTheModeSizes) {
    // These are the sizes the layers of each mode have in NewProjectOfEachModeHasItsSampleLayers.
    const std::pair<const char*, TPoint> samples[] = {{"outline", {72, 128}},
                                                      {"coat", {72, 128}},
                                                      {"coaticon", {32, 32}},
                                                      {"explosion", {225, 225}},
                                                      {"sampletiles", {384, 384}}};
    for (const auto& [name, size] : samples) {
        Bitmap32 b;
        ASSERT_TRUE(loadSampleResource(name, b)) << name;
        EXPECT_EQ(b.width(), size.x) << name;
        EXPECT_EQ(b.height(), size.y) << name;
    }
}

TEST_F(ProjectTest, UniqueLayerNames) {
    TVLProject& p = newProject(imCustom, false);
    p.setCurrentLayerName("Layer");
    p.addLayer("Layer", true, true, false);
    // The first layer is already named Layer, so a second one asked for as Layer gets the suffix
    // 2.
    EXPECT_EQ(p.layer(1).name, "Layer2");

    const std::string long255(255, 'x');
    const std::string long254 = std::string(254, 'x');
    struct Case {
        std::string asked;
        std::string expected;
    };
    // Trace: the padded Layer trims to Layer, taken along with Layer2, so it becomes Layer3; an
    // empty name becomes layer; long255 plus yz is cut to long255, which then exists, so it is cut
    // to 254 characters to fit the suffix 2; long255 once more finds long254 plus 2 taken and gets
    // 3.
    const Case cases[] = {
        {"  Layer \t", "Layer3"}, {"", "layer"},
        {"   ", "layer2"}, // "layer" now exists
        {long255, long255},       {long255 + "yz", long254 + "2"},
        {long255, long254 + "3"}, {"Ärger", "Ärger"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(p.addLayer(c.asked, true, true, false));
        EXPECT_EQ(p.layer(p.current).name, c.expected);
        EXPECT_LE(p.layer(p.current).name.size(), 255u);
    }
    // Names are cut by characters, and a multi-byte one makes room for the suffix whole.
    const std::string umlauts = std::string(254, 'u') + "\xC3\xA4"; // 255 characters
    // 256 characters are cut to 255, giving umlauts exactly, since the cut counts the two-byte ä
    // as one character.
    p.addLayer(umlauts + "u", true, true, false);
    EXPECT_EQ(p.layer(p.current).name, umlauts);
    // A duplicate needs room for the suffix, so the name drops to 254 characters, losing the whole
    // ä rather than one of its bytes.
    p.addLayer(umlauts, true, true, false);
    EXPECT_EQ(p.layer(p.current).name, std::string(254, 'u') + "2");
    // Trimmed after the cut as well, so the name never ends in a blank.
    p.addLayer(std::string(254, 't') + " t", true, true, false);
    EXPECT_EQ(p.layer(p.current).name, std::string(254, 't'));
}

TEST_F(ProjectTest, FiftyLayerLimitAndForcedAdd) {
    TVLProject& p = newProject(imCustom, false);
    // A custom project starts with one layer, so maxLayers - 1 adds bring the count to maxLayers,
    // 50 here.
    for (int i = 1; i < TVLProject::maxLayers; ++i) {
        ASSERT_TRUE(p.addLayer("L", true, false, false));
    }
    EXPECT_EQ(p.count(), 50);
    const auto before = layerNames(p);
    // Without force, an add at the limit fails and leaves the list as it was.
    EXPECT_FALSE(p.addLayer("L", true, false, false));
    EXPECT_EQ(layerNames(p), before);
    // The forced add goes past the limit, and the new layer ends up last and current.
    EXPECT_TRUE(p.addLayer("L", true, true, true));
    EXPECT_EQ(p.count(), 51);
    EXPECT_EQ(p.current, 50);
}

TEST_F(ProjectTest, RemovingLayersMovesTheCurrentIndex) {
    TVLProject& p = newProject(imSpriteSheet);
    p.current = 2;
    // Removing the current last layer at index 2 moves current to 1, the new last index; after two
    // more removals no layer is left and current is -1.
    p.removeLayer();
    EXPECT_EQ(p.current, 1);
    p.removeLayerAt(0);
    p.removeLayerAt(0);
    EXPECT_EQ(p.current, -1);
    EXPECT_EQ(p.getLayerName(), "");
    // With current at -1 these calls act on no layer, and layerVisible reports false.
    applyLayerStep(vars(), p.undoLayer()); // nothing to act on
    p.layerHide();
    EXPECT_FALSE(p.layerVisible());
}

TEST_F(ProjectTest, UndoAndRedoRestorePixelsToolAndCell) {
    TVLProject& p = newProject(imSpriteSheet);
    Vars& v = vars();
    TLayerRec& l = p.currentLayer();
    const Bitmap32 blank = l.image;

    struct Edit {
        std::uint8_t tool;
        TPoint cell;
        TRect rect;
    };
    // The third edit has an empty rectangle, so its pixels equal the second's and only its tool
    // and cell differ.
    const Edit edits[] = {
        {0, {1, 2}, {26, 66, 28, 68}}, {1, {0, 0}, {0, 0, 24, 32}}, {7, {-1, -1}, {0, 0, 0, 0}}};
    std::vector<Bitmap32> images{blank};
    for (const Edit& e : edits) {
        v.tools.currentTool = e.tool;
        v.doc.currentCell = e.cell;
        Bitmap32 work = l.image;
        work.fillRect(e.rect, 0xFF102030 + e.tool);
        p.updateBitmap(work, false, true);
        images.push_back(work);
    }
    // One initial step plus three stored edits.
    ASSERT_EQ(l.steps.size(), 4u);
    // The tool-only change stored a step whose positions equal those of the step before.
    EXPECT_EQ(l.imagePositions[3], l.imagePositions[2]);
    EXPECT_EQ(l.iconPositions[3], l.iconPositions[2]);

    // Undoing to step n restores images[n] and hands back the tool and cell stored with step n;
    // for n > 0 these are the ones of edit n - 1.
    for (int step = 2; step >= 0; --step) {
        applyLayerStep(vars(), p.undoLayer());
        EXPECT_EQ(l.image, images[std::size_t(step)]);
        if (step > 0) {
            EXPECT_EQ(v.tools.currentTool, edits[step - 1].tool);
            EXPECT_EQ(v.doc.currentCell, edits[step - 1].cell);
        }
    }
    applyLayerStep(vars(), p.undoLayer());
    EXPECT_EQ(l.stepIndex, 0) << "never before the first step";
    // Two redos from step 0 reach step 2, the image of the second edit with its tool 1 and cell
    // (0, 0).
    applyLayerStep(vars(), p.redoLayer());
    applyLayerStep(vars(), p.redoLayer());
    EXPECT_EQ(l.image, images[2]);
    EXPECT_EQ(v.tools.currentTool, 1);
    EXPECT_EQ(v.doc.currentCell, (TPoint{0, 0}));

    // Storing after undo drops this layer's redo steps only.
    const std::size_t otherSteps = p.layer(1).steps.size();
    Bitmap32 work = l.image;
    work.setPixel(3, 3, 0xFF00FF00);
    p.updateBitmap(work, false, true);
    // At step 2 of 4, storing drops step 3 and appends the new step, so the count stays 4.
    EXPECT_EQ(l.steps.size(), 4u);
    EXPECT_EQ(p.layer(1).steps.size(), otherSteps);
}

TEST_F(ProjectTest, ReplaceLastKeepsTheToolAndCellOfTheEdit) {
    TVLProject& p = newProject(imSpriteSheet);
    Vars& v = vars();
    TLayerRec& l = p.currentLayer();
    v.tools.currentTool = 0;
    v.doc.currentCell = {0, 0};
    Bitmap32 work = l.image;
    work.setPixel(1, 1, 0xFF000000);
    // Step 1 stores tool 0 at cell (0, 0); the update below stores step 2 with tool 3 at (2, 3).
    p.updateBitmap(work, false, true);

    v.tools.currentTool = 3;
    v.doc.currentCell = {2, 3};
    work.setPixel(50, 100, 0xFF0000FF);
    p.updateBitmap(work, false, true);
    work.setPixel(51, 100, 0xFF0000FF);
    // With the replace flag this update overwrites step 2 instead of adding step 3, and step 2
    // keeps its tool and cell.
    p.updateBitmap(work, true, true);

    ASSERT_EQ(l.steps.size(), 3u);
    EXPECT_EQ(l.steps.back().tool, 3);
    EXPECT_EQ(l.steps.back().cell, (TPoint{2, 3}));
    EXPECT_EQ(v.tools.currentTool, 3);
    EXPECT_EQ(v.doc.currentCell, (TPoint{2, 3}));
    EXPECT_EQ(l.image, work);
    // Undo from the replaced step reaches step 1: the first edit's pixel stays, and the pixels of
    // the second and replacing edits are gone.
    applyLayerStep(vars(), p.undoLayer());
    EXPECT_EQ(l.image.pixel(50, 100), transparentWhite);
    EXPECT_EQ(l.image.pixel(1, 1), 0xFF000000u);
}

TEST_F(ProjectTest, EditOfAnotherSizeIsRefused) {
    TVLProject& p = newProject(imSpriteSheet);
    const Bitmap32 before = p.currentLayer().image;
    // A bitmap whose size differs from the layer's makes updateBitmap throw std::invalid_argument,
    // and the layer's image is left unchanged.
    EXPECT_THROW(p.updateBitmap(Bitmap32(65608, 1), false, true), std::invalid_argument);
    EXPECT_EQ(p.currentLayer().image, before);
}

TEST_F(ProjectTest, EditsOfHiddenLayersAreIgnored) {
    TVLProject& p = newProject(imSpriteSheet);
    p.layerHide();
    Bitmap32 work = p.currentLayer().image;
    work.setPixel(0, 0, 0xFF000000);
    // The current layer is hidden, so this update leaves its image as it was.
    p.updateBitmap(work, false, true);
    EXPECT_EQ(p.currentLayer().image.pixel(0, 0), transparentWhite);
}

TEST_F(ProjectTest, StructuralEditsMarkTheProjectChanged) {
    TVLProject& p = newProject(imSpriteSheet);
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"rename", [&] { p.setCurrentLayerName("Sky"); }},
        {"move down", [&] { p.moveLayerDown(); }},
        {"move up", [&] { p.moveLayerUp(); }},
        {"hide", [&] { p.layerHide(); }},
        {"show", [&] { p.layerShow(); }},
        {"hide others", [&] { p.hideLayersExceptSel(); }},
        {"show all", [&] { p.showAllLayers(); }},
        {"add", [&] { p.addLayer("x", true, false, false); }},
        {"remove", [&] { p.removeLayer(); }},
    };
    for (const auto& [name, edit] : edits) {
        p.changed = false;
        edit();
        EXPECT_TRUE(p.changed) << name;
    }
    // Renaming to the same name and showing a visible layer change nothing stored, and
    // selNextLayer only moves the selection, so the flag stays false.
    p.changed = false;
    p.setCurrentLayerName(p.getLayerName());
    p.layerShow();
    p.selNextLayer();
    EXPECT_FALSE(p.changed) << "nothing changed, nothing to save";
}

TEST_F(ProjectTest, CompositionRunsBottomUpAndSkipsHiddenLayers) {
    TVLProject& p = newProject(imCustom, false);
    p.addLayer("top", true, false, false); // inserted above, current 0
    auto paint = [&](int layer, TColor32 c) {
        p.current = layer;
        Bitmap32 work = p.currentLayer().image;
        work.setPixel(0, 0, c);
        work.setPixel(1, 0, c);
        p.updateBitmap(work, false, true);
    };
    paint(1, 0xFF0000FF); // bottom: opaque blue
    paint(0, 0x80FF0000); // top: half red
    p.current = 0;
    Bitmap32 target;
    p.drawAllVisibleLayers(target);
    EXPECT_EQ(target.pixel(0, 0), blendPixel(0x80FF0000, 0xFF0000FF));
    // Half red over opaque blue: red is 255·128/255 = 128, blue is 255·127/255 = 127, and alpha is
    // 255, giving 0xFF80007F.
    EXPECT_EQ(target.pixel(0, 0), 0xFF80007Fu);
    EXPECT_EQ(target.pixel(5, 5), transparentWhite);

    // Current is 0, so this hides the top layer and only the blue bottom shows.
    p.layerHide();
    p.drawAllVisibleLayers(target);
    EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu);

    Bitmap32 single(30, 30);
    p.current = 1;
    // Draws only the current layer over a background of the given colour; where the layer is
    // clear, the background shows with alpha 0.
    p.drawLayerOnBitmap(single, true, 0x008000);
    EXPECT_EQ(single.pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(single.pixel(9, 9), 0x00008000u) << "background colour at alpha 0";

    // Blending one layer onto a picture already holding another.
    p.current = 0;
    Bitmap32 onBlue(p.layer(0).image.width(), p.layer(0).image.height(), 0xFF0000FF);
    // Blends the current top layer over the blue picture: half red where painted, clear elsewhere.
    p.addLayerToBitmap(onBlue);
    EXPECT_EQ(onBlue.pixel(0, 0), 0xFF80007Fu);
    EXPECT_EQ(onBlue.pixel(5, 5), 0xFF0000FFu);
    p.current = -1;
    p.addLayerToBitmap(onBlue);
    EXPECT_EQ(onBlue.pixel(5, 5), 0xFF0000FFu) << "no current layer adds nothing";
}

// A sheet large enough to be composed on several threads gives what blending each layer over
// the whole sheet in turn gives, also where a layer is hidden.
TEST_F(ProjectTest, CompositionOfALargeSheetMatchesLayerByLayerBlending) {
    // 12 × 6 cells of 200 × 200 make a 2400 × 1200 sheet.
    TVLProject& p = fourLayerProject(12, 6, {200, 200});
    for (int i = 0; i < p.count(); ++i) {
        Bitmap32& image = p.layer(i).image;
        for (std::size_t k = 0; k < image.pixelCount(); ++k) {
            // Fills each layer with a pattern derived from the pixel index and the layer index.
            image.bits()[k] = TColor32((k + std::size_t(i) * 7919) * 2654435761u);
        }
    }
    p.current = 2;
    p.layerHide();
    Bitmap32 expected(vars().doc.imageSize.x, vars().doc.imageSize.y, transparentWhite);
    // Blends each visible layer over transparent white, starting from the highest index at the
    // bottom and ending with index 0 on top.
    for (int i = p.count() - 1; i >= 0; --i) {
        if (p.layer(i).visible) {
            for (std::size_t k = 0; k < expected.pixelCount(); ++k) {
                expected.bits()[k] = blendPixel(p.layer(i).image.bits()[k], expected.bits()[k]);
            }
        }
    }
    Bitmap32 composed;
    p.drawAllVisibleLayers(composed);
    EXPECT_TRUE(composed == expected);
}

// A recomposition that starts from the kept composition of the layers under the current one
// and blends only the non-transparent blocks of those above it equals a whole composition after
// edits of the current layer, of a layer under it, of one above it, a hidden layer and another
// current layer.
TEST_F(ProjectTest, CompositionFromTheLayersBelowFollowsTheirChanges) {
    // 3 × 3 cells of 20 × 20 make a 60 × 60 sheet, and cell {20, 20, 40, 40} is the middle one.
    TVLProject& p = fourLayerProject(3, 3, {20, 20});
    auto paint = [&](int i, TRect part, TColor32 seed) {
        Bitmap32& image = p.layer(i).image;
        for (int y = part.top; y < part.bottom; ++y) {
            for (int x = part.left; x < part.right; ++x) {
                image.setPixel(x, y, TColor32((std::uint32_t(x * 131 + y) + seed) * 2654435761u));
            }
        }
        // The pixels are written straight into the layer, so markLayerChanged is what tells the
        // project they changed.
        p.markLayerChanged(i);
    };
    for (int i = 0; i < p.count(); ++i) {
        paint(i, p.layer(i).image.boundsRect(), TColor32(i));
    }
    p.current = 1;
    ComposedBelowCurrent below;
    Bitmap32 composed;
    const TRect cell{20, 20, 40, 40};
    // Each round refreshes the kept composition below the current layer, redraws only part into
    // composed, and compares the result with a full composition drawn from scratch.
    auto recomposed = [&](TRect part) {
        p.forgetChangedBelow(below);
        p.takeUnshownImageRect();
        p.drawAllVisibleLayers(composed, part, cell, below);
        Bitmap32 whole;
        p.drawAllVisibleLayers(whole);
        return composed == whole;
    };
    // composed spans the whole sheet, so the partial draws below can update it in place.
    composed.setSize(60, 60);
    EXPECT_TRUE(recomposed(composed.boundsRect()));
    paint(1, cell, 7);
    EXPECT_TRUE(recomposed(cell)) << "an edit of the current layer";
    paint(3, {25, 25, 30, 30}, 11);
    EXPECT_TRUE(recomposed({25, 25, 30, 30})) << "a layer below changed";
    p.current = 2;
    p.layerHide();
    p.current = 1;
    EXPECT_TRUE(recomposed(composed.boundsRect())) << "a layer below hidden";
    p.current = 0;
    paint(0, {0, 0, 10, 10}, 13);
    EXPECT_TRUE(recomposed({0, 0, 10, 10})) << "another current layer, its edit outside the cell";
    p.current = 1;
    paint(1, {22, 22, 24, 24}, 17);
    EXPECT_TRUE(recomposed({22, 22, 24, 24})) << "back to the first current layer";
    // Clears part of the top layer over the middle cell and beyond, so the layer above the current
    // one becomes partly transparent there.
    p.layer(0).image.fillRect({20, 20, 33, 40}, 0);
    p.markLayerChanged(0);
    EXPECT_TRUE(recomposed(composed.boundsRect())) << "a layer above cleared in part";
    paint(1, cell, 19);
    EXPECT_TRUE(recomposed(cell)) << "an edit under a layer partly transparent";
    paint(0, {30, 30, 35, 35}, 23);
    EXPECT_TRUE(recomposed({30, 30, 35, 35})) << "a layer above painted where it was clear";
    paint(1, cell, 29);
    EXPECT_TRUE(recomposed(cell)) << "an edit under what was painted above";
}

TEST_F(ProjectTest, AddIconBlendsOneLayersIcon) {
    TVLProject& p = newProject(imSpriteSheet, false);
    p.current = 0;
    Bitmap32 icon = p.currentLayer().icon;
    icon.setPixel(10, 10, 0x80FF0000);
    p.updateIcon(icon, false, true);
    Bitmap32 target(icon.width(), icon.height(), 0xFF0000FF);
    // The icon's half-red pixel over blue gives 0xFF80007F, the same as for layers.
    p.addIconToBitmap(target, 0);
    EXPECT_EQ(target.pixel(10, 10), 0xFF80007Fu);
    p.addIconToBitmap(target, p.count());
    EXPECT_EQ(target.pixel(10, 10), 0xFF80007Fu) << "an index past the last layer adds nothing";
}

// blendPixel puts the source over the destination with rounding per channel; the cases cover both
// alpha extremes and the rounding.
TEST(BlendPixel, RoundsEveryChannelAndAlpha) {
    struct Case {
        TColor32 source, destination, expected;
    };
    const Case cases[] = {
        {0x00123456, 0x80ABCDEF, 0x80ABCDEF}, // alpha 0 keeps all four bytes
        {0xFF123456, 0x80ABCDEF, 0xFF123456}, // alpha 255 copies
        {0x80FF0000, 0xFF0000FF, 0xFF80007F}, // 255·128/255 = 128; 255·127/255 = 127
        {0x01FFFFFF, 0x00000000, 0x01010101}, // 255/255 = 1 for every channel
        {0x80FFFFFF, 0x00FFFFFF, 0x80FFFFFF}, // over transparent white
        {0x40000000, 0x40FFFFFF, 0x70BFBFBF}, // 64 + 64·191/255 = 111.9 -> 112
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blendPixel(c.source, c.destination), c.expected)
            << std::hex << c.source << " over " << c.destination;
    }
}

TEST_F(ProjectTest, NewIconCarriesTheMaskInSpriteSheetMode) {
    TVLProject& p = newProject(imSpriteSheet, false);
    const Bitmap32& icon = p.currentLayer().icon;
    int masked = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            masked += icon.pixel(x, y) == maskBlack;
            EXPECT_TRUE(icon.pixel(x, y) == maskBlack || icon.pixel(x, y) == transparentWhite);
        }
    }
    EXPECT_EQ(masked, 364);
    EXPECT_EQ(icon.pixel(3, 3), maskBlack) << "notch";
    EXPECT_EQ(icon.pixel(5, 3), transparentWhite);
    EXPECT_EQ(icon.pixel(3, 5), transparentWhite);
    EXPECT_EQ(icon.pixel(28, 28), maskBlack);
    EXPECT_EQ(icon.pixel(26, 28), transparentWhite);
}

TEST_F(ProjectTest, LayerListRowsAndHitTests) {
    TVLProject& p = newProject(imSpriteSheet);
    const QFont font;
    const int th = QFontMetrics(font).height();
    ASSERT_GT(th, 8) << "a real font";
    const int width = 150;
    const QImage list = p.drawLayersAsList(width, 10, font);
    // One top line, three rows of th + 4 and 4 more lines at the bottom, for the three
    // sprite-sheet layers.
    EXPECT_EQ(list.height(), 1 + 3 * (th + 4) + 4);
    EXPECT_EQ(p.getLayerPanSize(500, font), 500);
    EXPECT_EQ(QColor(list.pixel(2, 2)), QColor(0xBF, 0xCB, 0xE8)) << "current visible row";
    EXPECT_EQ(QColor(list.pixel(0, 0)), QColor(Qt::black)) << "outer frame";

    // Rows are th + 4 apart but th + 5 high: the shared border line belongs to the upper row.
    const int row1 = 1 + (th + 4);
    // row1 is the last line of layer 0's row, and row1 + 1 is the first line of layer 1's row.
    p.setLayerByClick(row1, font);
    EXPECT_EQ(p.current, 0);
    p.setLayerByClick(row1 + 1, font);
    EXPECT_EQ(p.current, 1);
    // Only the rightmost 15 pixels of a row toggle visibility: x = width - 16 misses, and width -
    // 15 hides layer 1.
    EXPECT_FALSE(p.hideShowByClick(width, width - 16, row1 + 5, font));
    EXPECT_TRUE(p.hideShowByClick(width, width - 15, row1 + 5, font));
    EXPECT_FALSE(p.layer(1).visible);
    const QImage hidden = p.drawLayersAsList(width, 10, font);
    // Layer 1 is now both current and hidden, so its row takes a colour different from that of the
    // visible current row.
    EXPECT_EQ(QColor(hidden.pixel(2, row1 + 2)), QColor(0xD6, 0x89, 0x85)) << "current hidden";
}
