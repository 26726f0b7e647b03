#include "app/AnimateWindow.h"

#include "EditorFixture.h"
#include "app/AnimationPreview.h"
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
    QListWidget* list() { return window->findChild<QListWidget*>(QStringLiteral("ListBox2")); }
};

TEST_F(AnimateWindowTest, ButtonsEditTheListAndTheProjectKeepsIt) {
    startEditor();
    Vars& v = vars();
    v.currentCell = {-1, -1};
    click("ToolButton26");
    EXPECT_EQ(v.statusLine.look().text, "Please select a subimage!");

    v.currentCell = {1, 2};
    list()->clearSelection();
    list()->setCurrentRow(0, QItemSelectionModel::SelectCurrent);
    click("ToolButton26");
    ASSERT_GE(v.animationList.size(), 2u);
    EXPECT_EQ(v.animationList[1], "#1.2@100");
    EXPECT_EQ(list()->item(1)->text(), QStringLiteral("#1.2@100"));
    EXPECT_EQ(list()->currentRow(), 1);

    click("ToolButton33");
    EXPECT_EQ(v.animationList[1], "#1.2@90");
    auto* popup = list()->findChild<QAction*>(QStringLiteral("Copy1"));
    ASSERT_TRUE(popup);
    popup->trigger();
    list()->findChild<QAction*>(QStringLiteral("Paste1"))->trigger();
    EXPECT_EQ(v.animationList[2], "#1.2@90");

    v.animationList.push_back("#99.0@100");
    AnimationListEditor shown;
    shown.entries = v.animationList;
    showAnimationEntries(*list(), shown);
    EXPECT_FALSE(list()->item(list()->count() - 1)->toolTip().isEmpty())
        << "an entry outside the grid is marked";
}

TEST_F(AnimateWindowTest, PlayAndStopAndHidingTheWindowStops) {
    ASSERT_TRUE(waitUntilShown(startEditor()));
    // Floating tool windows follow the main window onto the screen.
    ASSERT_TRUE(pumpUntil([&] { return window->toolWindow(2)->isVisible(); }));
    click("ToolButton19");
    EXPECT_TRUE(animationPreview().on);
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("ToolButton19"))->isChecked());
    click("ToolButton20");
    EXPECT_FALSE(animationPreview().on);
    EXPECT_EQ(animationPreview().frameIndex, -1);
    click("ToolButton19");
    window->toolWindow(2)->hide();
    EXPECT_FALSE(animationPreview().on) << "hiding the Animation window stops the preview";
}

} // namespace
