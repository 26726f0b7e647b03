/*
 * Checks that a toolbar the user floats is saved as floating and floats again at the same place
 * after the editor is closed, its globals are freed and it is started again. The test records the
 * second toolbar's area and the number of docked tool windows before the close and compares them
 * after the restart. dockedWindows does this count by looking at the form's dock widgets.
 */
#include "app/FloatingToolbar.h"

#include "EditorFixture.h"

#include <QDockWidget>
#include <QToolBar>
#include <QWindow>
#include <algorithm>

namespace {

class FloatingToolbarTest : public EditorFixture {};

// Counts only dock widgets that are neither floating nor hidden.
int dockedWindows(const TForm1& form) {
    const QList<QDockWidget*> docks = form.findChildren<QDockWidget*>();
    return int(std::count_if(docks.begin(), docks.end(), [](const QDockWidget* dock) {
        return !dock->isFloating() && !dock->isHidden();
    }));
}

// A toolbar floated by the user is saved floating and floats again at its place after a
// restart; the other toolbar and the tool windows stay docked.
TEST_F(FloatingToolbarTest, AFloatingToolbarFloatsAgainAfterARestart) {
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    // The target rectangle starts at (150, 170) and takes the toolbar's own size hint, so only the
    // position is under test.
    const QRect bounds(150, 170, form.toolbar(1)->sizeHint().width(),
                       form.toolbar(1)->sizeHint().height());
    ASSERT_TRUE(floatToolbar(form, *form.toolbar(1), bounds));
    ASSERT_TRUE(pumpUntil([&] { return form.toolbar(1)->isVisible(); }));
    EXPECT_EQ(form.toolbar(1)->pos(), bounds.topLeft());
    const Qt::ToolBarArea secondArea = form.toolBarArea(form.toolbar(2));
    const int docked = dockedWindows(form);
    form.close();
    window.reset();
    freeGlobals();

    TForm1& again = startEditor();
    ASSERT_TRUE(waitUntilShown(again));
    EXPECT_TRUE(again.toolbar(1)->isFloating());
    EXPECT_TRUE(pumpUntil([&] { return again.toolbar(1)->isVisible(); }));
    EXPECT_EQ(again.toolbar(1)->pos(), bounds.topLeft());
    EXPECT_TRUE(pumpUntil([&] {
        return again.toolbar(1)->windowHandle()->transientParent() == again.windowHandle();
    })) << "it stays in front of the main window";
    // The second toolbar must stay docked in the same area it had before the close.
    EXPECT_FALSE(again.toolbar(2)->isFloating());
    EXPECT_EQ(again.toolBarArea(again.toolbar(2)), secondArea);
    EXPECT_EQ(dockedWindows(again), docked) << "the tool windows keep their docks";
}

} // namespace
