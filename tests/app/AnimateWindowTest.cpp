/*
 * Drives the Animation tool window of a started editor through its buttons, list popup actions and
 * play controls. Each step is checked both in the widgets and in the state that vars() holds: the
 * animation list, the status line and the preview. Widgets are looked up by their object names.
 * AnimateRow's timing is decided by a fake clock placed in the services, while the real timer
 * still runs the ticks.
 */
#include "app/AnimateWindow.h"

#include "../engine/EngineFixture.h"
#include "EditorFixture.h"
#include "app/AnimationPreview.h"
#include "app/CommandTable.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"

#include <QAction>
#include <QListWidget>
#include <QToolButton>

namespace {

class AnimateWindowTest : public EditorFixture {
protected:
    void click(const char* name) {
        window->findChild<QToolButton*>(QString::fromLatin1(name))->click();
    }
    QListWidget* list() {
        return window->findChild<QListWidget*>(QString::fromLatin1(names::animationList));
    }
};

TEST_F(AnimateWindowTest, ButtonsEditTheListAndTheProjectKeepsIt) {
    startEditor();
    Vars& v = vars();
    // The current cell (-1, -1) means the icon. Adding an event is then refused and a message is
    // shown on the status line.
    v.doc.currentCell = {-1, -1};
    click(names::addEventButton);
    EXPECT_EQ(v.services.statusLine.look().text, "Please select a subimage!");

    v.doc.currentCell = {1, 2};
    list()->clearSelection();
    // With entry 0 selected, the new entry goes right after it, at index 1. It is written as
    // "#column.row@100" with the default 100 ms.
    list()->setCurrentRow(0, QItemSelectionModel::SelectCurrent);
    click(names::addEventButton);
    ASSERT_GE(v.doc.animationList.size(), 2u);
    EXPECT_EQ(v.doc.animationList[1], "#1.2@100");
    EXPECT_EQ(list()->item(1)->text(), QStringLiteral("#1.2@100"));
    EXPECT_EQ(list()->currentRow(), 1);

    // One time step down: 100 ms becomes 90 ms.
    click(names::decreaseTimeButton);
    EXPECT_EQ(v.doc.animationList[1], "#1.2@90");
    auto* popup = list()->findChild<QAction*>(QString::fromLatin1(names::animationCopyItem));
    ASSERT_TRUE(popup);
    // Copy takes entry 1, the current item, and paste inserts it after that item, so it lands at
    // index 2.
    popup->trigger();
    list()->findChild<QAction*>(QString::fromLatin1(names::animationPasteItem))->trigger();
    EXPECT_EQ(v.doc.animationList[2], "#1.2@90");

    // Column 99 lies outside the grid. The list still shows the entry and marks it with a tool
    // tip.
    v.doc.animationList.push_back("#99.0@100");
    AnimationListEditor shown;
    shown.entries = v.doc.animationList;
    showAnimationEntries(*list(), shown);
    EXPECT_FALSE(list()->item(list()->count() - 1)->toolTip().isEmpty())
        << "an entry outside the grid is marked";
}

TEST_F(AnimateWindowTest, PlayAndStopAndHidingTheWindowStops) {
    ASSERT_TRUE(waitUntilShown(startEditor()));
    // Floating tool windows follow the main window onto the screen.
    ASSERT_TRUE(pumpUntil([&] { return window->toolWindow(2)->isVisible(); }));
    click(names::playButton);
    EXPECT_TRUE(animationPreview().on);
    EXPECT_TRUE(
        window->findChild<QToolButton*>(QString::fromLatin1(names::playButton))->isChecked());
    click(names::stopButton);
    EXPECT_FALSE(animationPreview().on);
    EXPECT_EQ(animationPreview().frameIndex, -1);
    click(names::playButton);
    window->toolWindow(2)->hide();
    EXPECT_FALSE(animationPreview().on) << "hiding the Animation window stops the preview";
}

TEST_F(AnimateWindowTest, AnimateRowCyclesTheCurrentRowEvery200MsOnTheTick) {
    ASSERT_TRUE(waitUntilShown(startEditor()));
    window
        ->findChild<QAction*>(QString::fromLatin1(commandEntry(CommandId::NewAnimation).objectName))
        ->trigger();
    // On its next pass the mode change docks the windows afresh, and the Animation window hidden
    // meanwhile would stop the preview: the user acts once that has run.
    ASSERT_TRUE(pumpQueued());
    // The clock is installed only after the mode change has run, so every due time from here on is
    // measured on it.
    auto clock = std::make_shared<FakeClock>();
    vars().services.clock = clock;
    AnimationPreview& preview = animationPreview();
    auto* animateRow =
        window->findChild<QToolButton*>(QString::fromLatin1(names::animateRowButton));
    ASSERT_FALSE(animateRow->isHidden());
    Vars& v = vars();
    v.doc.currentCell = {1, 3};
    v.doc.animCell = {3, 0};
    click(names::playButton);
    // Setting the clock to exactly the due tick keeps the tick from firing yet. One more
    // millisecond makes it due.
    clock->now = preview.nextFrameTick; // not yet due
    animateRow->click();
    EXPECT_TRUE(animateRow->isChecked());
    // The row comes from the current cell (row 3), while the column stays the one animCell already
    // had.
    EXPECT_EQ(v.doc.animCell, (TPoint{3, 3})) << "the row of the current cell";

    // The real timer runs the tick; only the fake clock decides what is due.
    const auto columnAfter = [&](std::int64_t ms) {
        clock->now += ms;
        // The condition never holds, so this pumps events for the whole 60 ms and gives the real
        // timer its chance to fire.
        pumpUntil([] { return false; }, 60);
        return v.doc.animCell;
    };
    EXPECT_EQ(columnAfter(0), (TPoint{3, 3}));
    EXPECT_EQ(columnAfter(1), (TPoint{4, 3}));
    EXPECT_EQ(columnAfter(200), (TPoint{4, 3})) << "200 ms later is not yet past the due time";
    // Column 4 wraps to 0, which shows that the grid of this mode has five columns.
    EXPECT_EQ(columnAfter(1), (TPoint{0, 3})) << "the last column wraps to the first";
    v.doc.currentCell = {2, 1};
    EXPECT_EQ(columnAfter(201), (TPoint{1, 3})) << "the row is taken at the press only";

    animateRow->click();
    EXPECT_FALSE(animateRow->isChecked());
    columnAfter(201);
    ASSERT_GE(preview.frameIndex, 0);
    // frameIndex indexes the animation list, and the cell parsed from that entry is the one shown.
    const auto entry =
        parseAnimationEntry(v.doc.animationList[std::size_t(preview.frameIndex)], v.doc.lastCell);
    ASSERT_TRUE(entry);
    EXPECT_EQ(v.doc.animCell, entry->cell) << "pressed again, the list plays";
}

} // namespace
