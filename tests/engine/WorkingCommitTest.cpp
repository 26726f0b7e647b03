/*
 * Checks how commitWorkingBitmap copies the working image or icon into the current layer and
 * records an undo step. In sprite-sheet mode a mask clears some pixels; animation mode has no
 * mask. The second test shows that committing with replace-last set folds the change into the
 * previous step, so a single undo reverts both changes.
 */
#include "engine/WorkingCommit.h"

#include "BoardFixture.h"
#include "engine/DocumentProject.h"

#include <algorithm>

class WorkingCommitTest : public BoardFixture {};

TEST_F(WorkingCommitTest, MasksApplyOnlyWhereTheModeHasAnIcon) {
    struct Case {
        TImageMode mode;
        bool masked;
    };
    // Sprite sheets carry an icon mask; animation layers do not, so nothing is cleared there.
    for (const Case c : {Case{imSpriteSheet, true}, Case{imAnimation, false}}) {
        SCOPED_TRACE(int(c.mode));
        startBoard(c.mode);
        Vars& v = vars();
        TLayerRec& l = v.doc.project->currentLayer();
        v.doc.currentImage.clear(0xFFFF0000);
        commitWorkingBitmap(false);
        for (const int row : {0, 1, 31, 32, 64, 96, 97}) {
            // With the mask, only rows that are multiples of 32 (0, 32, 64, 96) are cleared at
            // both edge columns; rows 1, 31 and 97 stay red.
            const bool cleared = c.masked && row % 32 == 0;
            for (const int x : {0, v.doc.imageSize.x - 1}) {
                EXPECT_EQ(l.image.pixel(x, row), cleared ? transparentWhite : 0xFFFF0000u)
                    << "row " << row << " column " << x;
            }
        }

        // A cell of {-1, -1} sends the commit to the icon, and the recorded step keeps that cell.
        v.doc.currentCell = {-1, -1};
        v.doc.currentIcon.clear(0xFFFF0000);
        commitWorkingBitmap(false);
        const auto masked =
            std::count(l.icon.bits(), l.icon.bits() + l.icon.pixelCount(), maskBlack);
        // With the mask, 364 of the icon's 1024 pixels become mask black, and all the others keep
        // the red fill.
        EXPECT_EQ(masked, c.masked ? 364 : 0);
        EXPECT_EQ(std::count(l.icon.bits(), l.icon.bits() + l.icon.pixelCount(), 0xFFFF0000u),
                  1024 - masked);
        EXPECT_EQ(l.steps.back().cell, (TPoint{-1, -1}));
        freeBoard();
    }
}

TEST_F(WorkingCommitTest, ReplaceLastMergesIntoThePreviousStep) {
    startBoard(imSpriteSheet);
    Vars& v = vars();
    TLayerRec& l = v.doc.project->currentLayer();
    v.doc.currentImage.setPixel(30, 70, 0xFF00FF00);
    commitWorkingBitmap(false);
    const std::size_t steps = l.steps.size();
    v.doc.currentImage.setPixel(31, 70, 0xFF00FF00);
    // True merges into the last step, so the step count is unchanged and one undo removes both
    // pixels.
    commitWorkingBitmap(true);
    EXPECT_EQ(l.steps.size(), steps);
    applyLayerStep(v, v.doc.project->undoLayer());
    EXPECT_EQ(l.image.pixel(30, 70), transparentWhite);
    EXPECT_EQ(l.image.pixel(31, 70), transparentWhite);
}
