/*
 * Drives each Edit menu item through a real main window against a selection lifted from a painted
 * cell, then checks the tool and clipboard state the item leaves. Before every case the fixture
 * repaints the cell, lifts the same 4 × 2 region and empties the clipboard, so no case depends on
 * the one before it. A per-case check compares the result with the lifted pixels. The paste items
 * are only tried after a Copy, because they stay disabled until the clipboard holds something.
 */
#include "EditorFixture.h"
#include "app/CommandTable.h"
#include "app/ObjectNames.h"
#include "engine/BitmapTransforms.h"
#include "engine/Board.h"
#include "engine/RectSelection.h"
#include "engine/SelectionRect.h"
#include "engine/Tools.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

class EditCommandsTest : public EditorFixture {
protected:
    QAction* editItem(const char* name) {
        const auto* edit =
            window->menuBar()->findChild<QMenu*>(QString::fromLatin1(names::editMenu));
        // Only direct children are searched, so a same-named action elsewhere, such as the
        // animation popup's Copy, is never returned.
        return edit->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }

    // Paints an asymmetric picture into the edited cell as one step and lifts the 4 × 2 pixels
    // at (2, 3) of it with the Rect tool; the clipboard starts empty.
    void paintAndSelect() {
        Vars& v = vars();
        // A selection left by the previous case is dropped first, so the lift below starts fresh.
        dropSelection();
        v.tools.clipboardFilled = false;
        // The flag and the menu are reset together; clearing only the flag would leave Paste
        // enabled, and the disabled checks in the test would fail.
        window->enablePasteItems(false);
        const TRect cell = editedRect();
        for (int y = cell.top; y < cell.bottom; ++y) {
            for (int x = cell.left; x < cell.right; ++x) {
                // Red follows x and green follows y, so the pixels of the lift differ and any flip
                // or rotation changes the buffer. For example, the pixel at x = 1, y = 2 becomes
                // 0xFF252E00 (red 37, green 46, opaque). The masks keep each channel within a
                // byte.
                v.doc.currentImage.setPixel(x, y,
                                            0xFF000000u | TColor32(x * 37 & 0xFF) << 16 |
                                                TColor32(y * 23 & 0xFF) << 8);
            }
        }
        v.doc.project->updateBitmap(v.doc.currentImage, false, true);
        refreshAllViews(true, true);
        window->setTool(toolRect, true);
        // The drag runs with the mouse-down flag held, as a press on the board would. The end
        // point (5, 4) is the last pixel included, which gives the cell-relative rectangle {2, 3,
        // 6, 5}.
        v.tools.boardMouseDown = true;
        toolAction({2, 3}, phaseDown);
        toolAction({5, 4}, phaseMove);
        toolAction({5, 4}, phaseUp);
        v.tools.boardMouseDown = false;
    }
};

// Each Edit item runs its board operation on the edited cell's selection; Paste and Paste
// Transparent wait for a copy.
TEST_F(EditCommandsTest, EachEditItemRunsItsBoardOperationOnTheSelection) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    // The animation window's popup has a Copy of its own.
    for (QAction* other : form.findChildren<QAction*>(
             QString::fromLatin1(commandEntry(CommandId::Copy).objectName))) {
        if (other != editItem(commandEntry(CommandId::Copy).objectName)) {
            other->trigger();
        }
    }
    // With the other Copy items shown to leave the clipboard empty, a filled clipboard later can
    // only come from the Edit menu's Copy.
    EXPECT_FALSE(vars().tools.clipboardFilled);
    const TRect cell = editedRect();
    // The selection in board coordinates: the cell-relative rectangle moved by the cell's top-left
    // corner.
    const TRect selected = offsetRect({2, 3, 6, 5}, {cell.left, cell.top});
    using Check = std::function<void(const Bitmap32& lifted)>;
    struct Case {
        const char* item;
        bool copyFirst;
        Check check;
    };
    // The clipboard keeps the rectangle in cell coordinates, unlike selectionRect, which is offset
    // by the cell.
    const auto copied = [](const Bitmap32& lifted) {
        EXPECT_TRUE(vars().tools.clipboardFilled);
        EXPECT_EQ(vars().tools.clipboardImage, lifted);
        EXPECT_EQ(vars().tools.clipboardRect, (TRect{2, 3, 6, 5}));
    };
    const auto discarded = [](const Bitmap32&) {
        EXPECT_FALSE(vars().tools.selectionActive);
        EXPECT_EQ(vars().tools.selectionRect, noSelection);
    };
    // Both paste items put the copy back where it was taken and switch to the Rect tool; only
    // Paste Transparent leaves it floating.
    const auto pasted = [&](bool transparent) -> Check {
        // The closure holds `selected` by reference, which stays valid because the cases never
        // outlive this test body.
        return [&, transparent](const Bitmap32& lifted) {
            const Vars& v = vars();
            EXPECT_EQ(v.tools.currentTool, toolRect);
            EXPECT_TRUE(v.tools.selectionActive);
            EXPECT_EQ(v.tools.selectionFloating, transparent);
            EXPECT_EQ(v.tools.selectionBuffer, lifted);
            EXPECT_EQ(v.tools.selectionRect, selected);
        };
    };
    // The selection stays floating at its top-left and takes the new size.
    const auto transformedBy = [&](TransformOp op) -> Check {
        return [&, op](const Bitmap32& lifted) {
            const Vars& v = vars();
            // For example, Rotate 90 turns the 4 × 2 lift into 2 × 4, so the rectangle becomes 2
            // wide and 4 tall from the same corner; Double Size makes it 8 × 4.
            const Bitmap32 result = transformed(lifted, op);
            EXPECT_TRUE(v.tools.selectionActive);
            EXPECT_EQ(v.tools.selectionBuffer, result);
            EXPECT_EQ(v.tools.selectionRect,
                      (TRect{selected.left, selected.top, selected.left + result.width(),
                             selected.top + result.height()}));
        };
    };
    // copyFirst marks the cases whose item only works once the clipboard is filled.
    const Case cases[] = {
        {commandEntry(CommandId::Copy).objectName, false,
         [&](const Bitmap32& lifted) {
             copied(lifted);
             EXPECT_TRUE(vars().tools.selectionActive) << "a copy keeps the selection";
         }},
        {commandEntry(CommandId::Cut).objectName, false,
         [&](const Bitmap32& lifted) {
             copied(lifted);
             discarded(lifted);
         }},
        {commandEntry(CommandId::Paste).objectName, true, pasted(false)},
        {commandEntry(CommandId::PasteTransparent).objectName, true, pasted(true)},
        {commandEntry(CommandId::Delete).objectName, false, discarded},
        {commandEntry(CommandId::SelectAll).objectName, false,
         [&](const Bitmap32&) {
             // Select All lifts the whole cell into a floating selection.
             EXPECT_TRUE(vars().tools.selectionFloating);
             EXPECT_EQ(vars().tools.selectionRect, cell);
             EXPECT_EQ(vars().tools.selectionBuffer.width(), cell.width());
             EXPECT_EQ(vars().tools.selectionBuffer.height(), cell.height());
             EXPECT_EQ(vars().doc.currentImage.copyRect(cell),
                       Bitmap32(cell.width(), cell.height(), transparentWhite))
                 << "the cell is left transparent beneath it";
         }},
        {commandEntry(CommandId::FlipHorizontal).objectName, false,
         transformedBy(TransformOp::FlipHorizontal)},
        {commandEntry(CommandId::FlipVertical).objectName, false,
         transformedBy(TransformOp::FlipVertical)},
        {commandEntry(CommandId::Rotate90).objectName, false, transformedBy(TransformOp::Rotate90)},
        {commandEntry(CommandId::Rotate180).objectName, false,
         transformedBy(TransformOp::Rotate180)},
        {commandEntry(CommandId::Rotate270).objectName, false,
         transformedBy(TransformOp::Rotate270)},
        {commandEntry(CommandId::DoubleSize).objectName, false,
         transformedBy(TransformOp::DoubleSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        paintAndSelect();
        ASSERT_TRUE(vars().tools.selectionActive);
        ASSERT_EQ(vars().tools.selectionRect, selected);
        // A copy of the lifted pixels, taken before the item changes the buffer.
        const Bitmap32 lifted = vars().tools.selectionBuffer;
        // With the clipboard reset, both paste items must start out disabled.
        EXPECT_FALSE(editItem(commandEntry(CommandId::Paste).objectName)->isEnabled());
        EXPECT_FALSE(editItem(commandEntry(CommandId::PasteTransparent).objectName)->isEnabled());
        if (c.copyFirst) {
            editItem(commandEntry(CommandId::Copy).objectName)->trigger();
            EXPECT_TRUE(editItem(commandEntry(CommandId::Paste).objectName)->isEnabled());
            EXPECT_TRUE(
                editItem(commandEntry(CommandId::PasteTransparent).objectName)->isEnabled());
            // The selection is dropped, so the paste below has to build its own from the
            // clipboard.
            dropSelection();
        }
        editItem(c.item)->trigger();
        c.check(lifted);
    }
}

} // namespace
