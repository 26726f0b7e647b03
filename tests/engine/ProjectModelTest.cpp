/*
 * Exercises TVLProject by itself, with no shared globals. The project is built from
 * ProjectSettings and a callback that reports the caller's current tool and cell. It records that
 * position with each layer step it stores, and hands it back on undo and redo. The first test
 * walks two edits back and forth, then stores a differing position after an undo. The second
 * checks that layers, icons and compositions take the sizes, mask and sample layers given in the
 * settings.
 */
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <gtest/gtest.h>

// The document model by itself: no shared state exists while these run, so a reach into it
// would fail its assertion.
class ProjectModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(globalsReady()); }

    static constexpr ProjectSettings plain{.imageSize = {16, 8}, .iconSize = {4, 4}};
    // The position the constructor's callback reports; tests reassign it to act as the caller's
    // current tool and cell.
    TLayerStep here{.tool = 2, .cell = {0, 1}};
};

TEST_F(ProjectModelTest, UndoAndRedoHandBackTheToolAndCellOfEachStep) {
    // The lambda reads the fixture's here when called, so every later assignment to here changes
    // the position the project sees.
    TVLProject p(plain, [this] { return here; });
    TLayerRec& l = p.currentLayer();
    ASSERT_EQ(l.image.width(), 16);
    ASSERT_EQ(l.icon.height(), 4);
    const Bitmap32 blank = l.image;

    here = {.tool = 3, .cell = {1, 0}};
    Bitmap32 work = l.image;
    work.setPixel(9, 1, 0xFF112233);
    p.updateBitmap(work, false, true);
    const Bitmap32 first = work;
    here = {.tool = 5, .cell = {0, 0}};
    work.fillRect({0, 4, 8, 8}, 0xFF445566);
    p.updateBitmap(work, false, true);

    struct Move {
        bool undo;
        TLayerStep handed;
        const Bitmap32& image;
    };
    // Three undos from step 2 reach step 1, then step 0, then stay at step 0 and hand it back
    // again; three redos climb to step 2 and stay there the same way.
    const Move moves[] = {
        {true, {3, {1, 0}}, first},  {true, {2, {0, 1}}, blank}, {true, {2, {0, 1}}, blank},
        {false, {3, {1, 0}}, first}, {false, {5, {0, 0}}, work}, {false, {5, {0, 0}}, work},
    };
    for (const Move& m : moves) {
        const std::optional<TLayerStep> step = m.undo ? p.undoLayer() : p.redoLayer();
        ASSERT_TRUE(step);
        EXPECT_EQ(step->tool, m.handed.tool);
        EXPECT_EQ(step->cell, m.handed.cell);
        EXPECT_EQ(l.image, m.image);
    }
    EXPECT_TRUE(p.hasChangedSinceLastSave());

    // Until the caller applies what was handed back, the position stays the caller's own; a
    // step is stored where the position differs from the one reached.
    EXPECT_EQ(here.tool, 5);
    // Undo from step 2 hands back step 1, tool 3 at cell (1, 0); assigning it makes the position
    // equal to the step reached.
    here = *p.undoLayer();
    EXPECT_FALSE(p.hasUnstoredChanges());
    here.cell = {1, 1};
    EXPECT_TRUE(p.hasUnstoredChanges());
    p.saveHistoryIfChanged();
    EXPECT_EQ(l.steps.back().cell, (TPoint{1, 1}));
    // Steps 0 and 1 remain and the new step follows them, so the former step 2 is gone.
    EXPECT_EQ(l.steps.size(), 3u) << "the redo steps gave way";

    p.current = -1;
    EXPECT_FALSE(p.undoLayer()) << "no layer, nothing to hand back";
}

TEST_F(ProjectModelTest, LayersAndCompositionsTakeTheSizesItWasMadeWith) {
    const ProjectSettings masked{.imageSize = {72, 128},
                                 .iconSize = {32, 32},
                                 .iconMaskEnabled = true,
                                 .imageMode = imSpriteSheet,
                                 .createSampleLayers = true};
    TVLProject p(masked, [this] { return here; });
    ASSERT_EQ(p.count(), 3) << "the sprite sheet's two sample layers under the empty one";
    EXPECT_EQ(p.layer(1).name, "Coat");
    EXPECT_EQ(p.currentLayer().icon.pixel(0, 0), maskBlack);
    EXPECT_EQ(p.currentLayer().icon.pixel(16, 16), transparentWhite);

    Bitmap32 sheet;
    p.drawAllVisibleLayers(sheet);
    EXPECT_EQ(sheet.width(), 72);
    EXPECT_EQ(sheet.height(), 128);
    EXPECT_NE(sheet, Bitmap32(72, 128, transparentWhite)) << "the samples show";
    Bitmap32 icon;
    p.drawAllVisibleIcons(icon);
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.height(), 32);
}
