/*
 * Tests the layer commands (merge, duplicate, add, undo and redo) against the edit fixture's
 * document, without a window. Each test paints through the fixture's paint helper, which hands a
 * changed picture back to the project as one step the way a tool does. It then runs a command and
 * checks the layers' order, visibility and pixels, the undo step counts and the status line. The
 * final test removes every layer and checks that each command in a long list throws nothing, and
 * that merge and icon clearing report on the status line.
 */
#include "app/LayerCommands.h"

#include "../engine/EditFixture.h"
#include "app/ColorChanger.h"
#include "app/HistoryCommands.h"
#include "app/InputState.h"
#include "engine/ColorFilters.h"
#include "engine/ProjectQuestions.h"

namespace {

// Two distinct paint colours, so after a merge or undo each pixel shows which layer it came from.
constexpr TColor32 red = 0xFFFF0000;
constexpr TColor32 blue = 0xFF0000FF;

// Gives every test default input flags on top of the edit fixture, plus short ways to reach the
// project, paint one step and read the status line.
class LayerCommandsTest : public EditFixture {
protected:
    void SetUp() override {
        EditFixture::SetUp();
        // resetInputState runs after the fixture's own SetUp, so each test starts with default
        // input flags; UndoWaitsForADragOrAStroke shows that undo depends on them.
        resetInputState();
    }
    TVLProject& project() { return *vars().doc.project; }
    // Paints into the edited cell or icon of the current layer as one step, as a tool does.
    void paint(TRect part, TColor32 colour) {
        Vars& v = vars();
        // The icon or the image is chosen by whether the icon is being edited, and the filled
        // picture is passed back through updateIcon or updateBitmap, so the change is recorded as
        // a step that undoCommand can take back.
        Bitmap32 picture =
            v.doc.iconEdited() ? project().currentLayer().icon : project().currentLayer().image;
        picture.fillRect(part, colour);
        if (v.doc.iconEdited()) {
            project().updateIcon(picture, false, true);
        } else {
            project().updateBitmap(picture, false, true);
        }
        refreshAllViews(true, true);
    }
    std::string status() const { return vars().services.statusLine.look().text; }
};

// addLayerCommand puts the new layer at index 0 and makes it current, so the blue block lands on
// it and the merge draws layer 1's red cell into it. Cell (1, 0) holds both (8, 0) and (12, 5).
// Where they overlap at (8, 0), blue stays on top. Undo takes back only the merge, leaving the
// layer's own blue.
TEST_F(LayerCommandsTest, MergeDrawsTheVisibleLayersIntoTheCurrentOneAndHidesTheOthers) {
    paint(cellRect({1, 0}), red);
    ASSERT_TRUE(addLayerCommand("Top"));
    ASSERT_EQ(project().count(), 2);
    ASSERT_EQ(project().getLayerName(), "Top");
    paint({8, 0, 10, 2}, blue);
    mergeVisibleLayers();
    EXPECT_EQ(project().count(), 2) << "no layer is removed";
    EXPECT_TRUE(project().layer(0).visible);
    EXPECT_FALSE(project().layer(1).visible);
    const Bitmap32& merged = project().layer(0).image;
    EXPECT_EQ(merged.pixel(8, 0), blue);
    EXPECT_EQ(merged.pixel(12, 5), red);

    undoCommand();
    // Pixel (12, 5) lay only under layer 1's red, so after undo the current layer shows its
    // unpainted value there again.
    EXPECT_EQ(project().layer(0).image.pixel(12, 5), 0x00FFFFFFu) << "its own picture is back";
    EXPECT_EQ(project().layer(0).image.pixel(8, 0), blue);
}

// Three cases in turn. With the current layer hidden, the merge refuses. With the icon edited and
// useLayersForIcon off, it refuses with a different message and records no step. With
// useLayersForIcon on, it merges the icons and hides layer 1.
TEST_F(LayerCommandsTest, MergeRefusals) {
    paint(cellRect({1, 0}), red);
    addLayerCommand("Top");
    project().layerHide();
    mergeVisibleLayers();
    EXPECT_EQ(status(), onlyVisibleLayersApplyText);
    EXPECT_TRUE(project().layer(1).visible) << "the others stay as they were";

    project().layerShow();
    // A current cell of {-1, -1} means the icon is being edited, as the undo test's icon step
    // shows.
    vars().doc.currentCell = {-1, -1};
    vars().services.appSettings.useLayersForIcon = false;
    // The step count is taken so the test can show that the refusal left no undo step behind.
    const std::size_t steps = project().currentLayer().steps.size();
    mergeVisibleLayers();
    EXPECT_EQ(status(), mergeIconsText);
    EXPECT_TRUE(project().layer(1).visible);
    EXPECT_EQ(project().currentLayer().steps.size(), steps);

    vars().services.appSettings.useLayersForIcon = true;
    // Filling layer 1's icon gives the icon merge something to carry: (3, 3) must come out blue on
    // the current layer's icon.
    project().layer(1).icon.clear(blue);
    mergeVisibleLayers();
    EXPECT_EQ(project().layer(0).icon.pixel(3, 3), blue);
    EXPECT_FALSE(project().layer(1).visible);
}

// The copy becomes layer 0 and current, above the original at layer 1. It is named Layer2 since
// Layer is taken, and has an equal image and icon. Once the project holds maxLayers layers,
// duplicate adds nothing and addLayerCommand fails with maxLayersText.
TEST_F(LayerCommandsTest, DuplicateCopiesAboveUnderAUniqueNameAndStopsAtTheLimit) {
    project().setCurrentLayerName("Layer");
    paint(cellRect({1, 0}), red);
    project().currentLayer().icon.clear(blue);
    duplicateLayer();
    ASSERT_EQ(project().count(), 2);
    EXPECT_EQ(project().current, 0);
    EXPECT_EQ(project().layer(0).name, "Layer2");
    EXPECT_EQ(project().layer(0).image, project().layer(1).image);
    EXPECT_EQ(project().layer(0).icon, project().layer(1).icon);

    while (project().count() < TVLProject::maxLayers) {
        ASSERT_TRUE(project().addLayer("x", true, false, false));
    }
    const auto before = project().currentLayer().steps.size();
    const Bitmap32 image = project().currentLayer().image;
    // Layer 1 is changed so that a copy of it landing on the current layer would show; the
    // unchanged step count and image prove nothing landed.
    project().layer(1).image.clear(red);
    duplicateLayer();
    EXPECT_EQ(project().count(), TVLProject::maxLayers);
    EXPECT_EQ(project().currentLayer().steps.size(), before)
        << "no copy lands on the current layer";
    EXPECT_EQ(project().currentLayer().image, image);
    EXPECT_FALSE(addLayerCommand("one more"));
    EXPECT_EQ(status(), maxLayersText);
}

// Three steps are recorded: red in cell (0, 0) with the default tool, blue in cell (2, 1) with
// toolSwap, and blue on the icon. Each undo selects the cell and tool of the step now on top. The
// first undo therefore returns to (2, 1) with toolSwap while that cell's blue stays, and the
// second returns to (0, 0) with toolBrush and blanks (20, 15), a pixel of cell (2, 1). Two redos
// bring back both the icon and the cell.
TEST_F(LayerCommandsTest, UndoAndRedoFollowTheStepsAcrossCellsAndTheIcon) {
    vars().doc.currentCell = {0, 0};
    paint(cellRect({0, 0}), red);
    vars().doc.currentCell = {2, 1};
    vars().tools.currentTool = toolSwap;
    paint(cellRect({2, 1}), blue);
    vars().doc.currentCell = {-1, -1};
    const Bitmap32 blankIcon = project().currentLayer().icon;
    paint({0, 0, 4, 4}, blue);

    EXPECT_TRUE(undoCommand());
    EXPECT_EQ(vars().doc.currentCell, (TPoint{2, 1}));
    EXPECT_EQ(project().currentLayer().icon, blankIcon);
    EXPECT_EQ(vars().caches.composedImage.pixel(20, 15), blue);
    EXPECT_EQ(vars().tools.currentTool, toolSwap);

    EXPECT_TRUE(undoCommand());
    EXPECT_EQ(vars().doc.currentCell, (TPoint{0, 0}));
    EXPECT_EQ(vars().tools.currentTool, toolBrush) << "the tool of that step is chosen again";
    EXPECT_EQ(project().currentLayer().image.pixel(20, 15), 0x00FFFFFFu);
    EXPECT_EQ(vars().caches.sheetView.pixel(1 + 0, 1 + 0), 0xFF000000) << "the new cell is framed";

    EXPECT_TRUE(redoCommand());
    EXPECT_TRUE(redoCommand());
    EXPECT_EQ(vars().doc.currentCell, (TPoint{-1, -1}));
    EXPECT_EQ(project().currentLayer().icon.pixel(1, 1), blue);
    EXPECT_EQ(project().currentLayer().image.pixel(20, 15), blue);
}

// Undo refuses while a selection is being dragged or a tool reports busy, and leaves the painted
// pixel alone. Once both flags are clear it succeeds, and toolBusy is still false afterwards.
TEST_F(LayerCommandsTest, UndoWaitsForADragOrAStroke) {
    vars().doc.currentCell = {0, 0};
    paint(cellRect({0, 0}), red);
    vars().tools.selectionDragging = true;
    EXPECT_FALSE(undoCommand());
    vars().tools.selectionDragging = false;
    inputState().toolBusy = true;
    EXPECT_FALSE(undoCommand());
    EXPECT_EQ(project().currentLayer().image.pixel(2, 2), red);
    inputState().toolBusy = false;
    EXPECT_TRUE(undoCommand());
    EXPECT_FALSE(inputState().toolBusy);
}

// A colour preview on a selection, then Undo, then a new smaller selection: the new selection
// keeps its own content.
TEST_F(LayerCommandsTest, UndoDropsAColourPreviewWithItsSelection) {
    Vars& v = vars();
    paint(cellRect({1, 0}), red);
    v.tools.selectionActive = true;
    v.tools.selectionRect = cellRect({1, 0});
    v.tools.selectionBuffer = Bitmap32(8, 12, red);
    ColorChanger changer;
    // change with false previews the colour change on the selection buffer, which sets
    // filterPreviewActive; apply is the separate call that commits.
    changer.change({0, 60, 0}, false);
    ASSERT_TRUE(v.tools.filterPreviewActive);
    // Undo drops the selection together with its preview state.
    undoCommand();
    EXPECT_FALSE(v.tools.selectionActive);
    EXPECT_FALSE(v.tools.filterPreviewActive);

    v.tools.selectionActive = true;
    v.tools.selectionRect = {8, 0, 10, 2};
    v.tools.selectionBuffer = Bitmap32(2, 2, blue);
    // A zero change on the new 2x2 selection must work on that buffer, not on the 8x12 one the
    // first preview backed up.
    changer.change({0, 0, 0}, false);
    EXPECT_EQ(v.tools.selectionBuffer.width(), 2) << "the old backup never comes back";
    EXPECT_EQ(v.tools.selectionBuffer.pixel(0, 0), blue);
}

// With no layers and current at -1, every call in the block must return without throwing.
// Afterwards merge asks for a layer, clearIcon refuses with the visible-layer message, and adding
// a layer still works.
TEST_F(LayerCommandsTest, AProjectWithoutLayersRefusesQuietly) {
    project().removeLayer();
    ASSERT_EQ(project().count(), 0);
    // current is set to -1 by hand to reach the no-layer state that the commands below must
    // handle.
    project().current = -1;
    EXPECT_NO_THROW({
        undoCommand();
        redoCommand();
        mergeVisibleLayers();
        duplicateLayer();
        reducePalette();
        pixelateIcon();
        foregroundToBackground();
        applyFilterToWorking(10);
        ColorChanger changer;
        changer.change({10, 0, 0}, false);
        changer.apply({10, 0, 0}, false);
        deleteCurrentLayer();
    });
    mergeVisibleLayers();
    EXPECT_EQ(status(), "Please select a layer first!");
    clearIcon();
    EXPECT_EQ(status(), onlyVisibleLayersApplyText);
    EXPECT_TRUE(addLayerCommand("Layer"));
    EXPECT_EQ(project().count(), 1);
}

} // namespace
