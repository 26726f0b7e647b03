/*
 * Drives the sheet view's cell marks through mouse and popup calls and checks the mark string, the
 * drag shift, the selection overlay and the layer pixels. Ctrl-clicks toggle marks. A press
 * without Ctrl, a move and a release drag the marks and store the shift as the negative of the
 * move, in cells. The popup's copy, cut, paste and deselect actions then act on the marks as
 * shown. The mark string holds one character per cell, row by row, three cells to a row.
 */
#include "engine/CellMarks.h"

#include "EditFixture.h"

// View points: the sheet view has a one-pixel border, so cell (c, r) of 8 × 12 starts at
// (1 + 8c, 1 + 12r).
class CellMarksTest : public EditFixture {
protected:
    // Adds 4 and 5 to a cell's top-left so the point falls well inside it; cell (1, 0), for
    // example, gives (1 + 8 + 4, 1 + 5) = (13, 6).
    static TPoint inCell(int c, int r) { return {1 + 8 * c + 4, 1 + 12 * r + 5}; }
};

TEST_F(CellMarksTest, DraggedMarksPasteTheCopiedCellsWhereTheyAreShown) {
    Bitmap32 picture = paintCell({0, 0});
    Vars& v = vars();
    // A half-transparent pixel over a known one shows that the paste blends.
    v.doc.currentImage.setPixel(8 + 5, 5, 0xFF102030);
    v.doc.currentImage.setPixel(5, 5, 0x80FFFFFF);
    // The edits go into the project's layer, where layerCell reads them; picture gets the same
    // change because it stands for cell (0, 0).
    v.doc.project->updateBitmap(v.doc.currentImage, false, true);
    picture.setPixel(5, 5, 0x80FFFFFF);

    sheetMouseDown(inCell(0, 0), SheetButton::Left, true);
    // One character per cell, three to a row, so cell (0, 0) is the first character.
    EXPECT_EQ(v.doc.selectedSubImages, "100000");
    popupCopyCells();

    // Without Ctrl a press on the marked cell starts a drag instead of toggling the mark.
    sheetMouseDown(inCell(0, 0), SheetButton::Left, false);
    EXPECT_TRUE(v.tools.cellDragActive);
    EXPECT_EQ(v.doc.currentCell, (TPoint{0, 0}));
    sheetMouseMove(inCell(1, 0));
    sheetMouseUp();
    // Moving one cell right stores a shift of -1, the negated move.
    EXPECT_EQ(v.tools.selectionShiftX, -1);
    EXPECT_EQ(v.caches.sheetSelectionOverlay.pixel(3, 3), 0x400000FFu) << "blue while shifted";
    // cellMarked looks up the mark at the shifted position: for cell (1, 0) that is 1 + (-1) = 0,
    // the marked cell.
    EXPECT_TRUE(cellMarked(v.doc, v.tools, 1, 0));
    EXPECT_FALSE(cellMarked(v.doc, v.tools, 0, 0));
    // After a copy and a drag the popup offers only paste and reset.
    EXPECT_EQ(cellPopupItems(), (CellPopupItems{.paste = true, .reset = true}));

    popupPasteCells();
    Bitmap32 expected = picture;
    expected.setPixel(2, 3, transparentWhite);                   // alpha 0 keeps what was there
    expected.setPixel(5, 5, blendPixel(0x80FFFFFF, 0xFF102030)); // partial alpha blends
    EXPECT_EQ(layerCell({1, 0}), expected);
    EXPECT_EQ(layerCell({0, 0}), picture) << "the source cell stays";
}

TEST_F(CellMarksTest, CtrlClickAfterADragResetsTheShiftAndTheCopy) {
    Vars& v = vars();
    sheetMouseDown(inCell(0, 0), SheetButton::Left, true);
    popupCopyCells();
    sheetMouseDown(inCell(0, 0), SheetButton::Left, false);
    sheetMouseMove(inCell(2, 1));
    sheetMouseUp();
    // Moving from (0, 0) to (2, 1) stores the negated move in both axes.
    EXPECT_EQ(v.tools.selectionShiftX, -2);
    EXPECT_EQ(v.tools.selectionShiftY, -1);

    // A Ctrl-click drops the shift and the copy, then toggles cell (1, 1), index 1 × 3 + 1 = 4, in
    // the unshifted marks.
    sheetMouseDown(inCell(1, 1), SheetButton::Left, true);
    EXPECT_EQ(v.tools.selectionShiftX, 0);
    EXPECT_EQ(v.tools.selectionShiftY, 0);
    EXPECT_FALSE(v.tools.cellsCopied);
    EXPECT_EQ(v.caches.sheetSelectionOverlay.pixel(3, 3), 0x40FF0000u) << "red again";
    EXPECT_EQ(v.doc.selectedSubImages, "100010");
}

TEST_F(CellMarksTest, ClicksOnTheBorderOrBeyondDoNothing) {
    Vars& v = vars();
    // (0, 0) is the border pixel; 25 = 1 + 3 × 8 is column 3 as an x and 1 + 2 × 12 is row 2 as a
    // y, both just past the grid.
    for (const TPoint p : {TPoint{0, 0}, TPoint{25, 5}, TPoint{5, 25}}) {
        sheetMouseDown(p, SheetButton::Left, true);
        sheetMouseDown(p, SheetButton::Left, false);
    }
    EXPECT_EQ(v.doc.selectedSubImages, "000000");
    EXPECT_EQ(v.doc.currentCell, (TPoint{1, 0}));
    // Marks shorter than the grid still toggle.
    v.doc.selectedSubImages.assign(1, '1');
    sheetMouseDown(inCell(2, 1), SheetButton::Left, true);
    // Toggling index 5 (2 + 1 × 3) pads the one-character string with zeros to six cells first.
    EXPECT_EQ(v.doc.selectedSubImages, "100001");
}

TEST_F(CellMarksTest, PopupOpensOnChangedMarksAndCutAndDeselectAll) {
    const Bitmap32 picture = paintCell({1, 0});
    Vars& v = vars();
    // The return value tells whether the popup opens; with no marks it stays shut.
    EXPECT_FALSE(sheetMouseDown(inCell(1, 0), SheetButton::Right, false))
        << "not on an unmarked cell";
    sheetMouseDown(inCell(1, 0), SheetButton::Left, true);
    // Cell (1, 0) starts at (9, 1), so this is the top-left pixel of its frame.
    EXPECT_EQ(v.caches.sheetView.pixel(9, 1), 0xFF000000u) << "the current cell keeps its frame";
    EXPECT_TRUE(sheetMouseDown(inCell(1, 0), SheetButton::Right, false));
    EXPECT_EQ(cellPopupItems(), (CellPopupItems{.copy = true, .cut = true}));
    // With the backup equal to the marks the next right-click finds nothing changed and opens no
    // popup.
    v.tools.sheetSelectionBackup = v.doc.selectedSubImages;
    EXPECT_FALSE(sheetMouseDown(inCell(1, 0), SheetButton::Right, false))
        << "marks as the mode set them";

    // Cut puts the cell in the clipboard and clears it to transparent white.
    popupCutCells();
    EXPECT_EQ(layerCell({1, 0}), Bitmap32(8, 12, transparentWhite));
    EXPECT_TRUE(v.tools.cellsCopied);
    EXPECT_EQ(v.tools.cellClipboard.copyRect(cellRect({1, 0})), picture);

    // Deselect all restores the marks from the backup and forgets the copy.
    v.tools.sheetSelectionBackup = "001000";
    popupDeselectAll();
    EXPECT_EQ(v.doc.selectedSubImages, "001000");
    EXPECT_FALSE(v.tools.cellsCopied);

    // Copy needs a visible layer; with the layer hidden cellsCopied stays false.
    v.doc.project->layerHide();
    popupCopyCells();
    EXPECT_FALSE(v.tools.cellsCopied) << "silent without a visible layer";
}
