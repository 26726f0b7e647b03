/*
 * Clicks option boxes in the shown editor and checks both the settings record and what the window
 * shows. It also checks that hiding hints removes a hint already on screen, and that options set
 * before a restart come back in their controls.
 */
#include "EditorFixture.h"
#include "app/CommandTable.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>

namespace {

class OptionEffectsTest : public EditorFixture {
protected:
    void click(const char* box) { window->findChild<QCheckBox*>(box)->click(); }
    // isHidden reports only whether the widget itself was hidden, so a widget inside a hidden
    // parent still counts as shown here.
    bool shown(const char* name) const { return !window->findChild<QWidget*>(name)->isHidden(); }
};

TEST_F(OptionEffectsTest, BoxesWriteTheRecordAndChangeTheWindow) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    const TAppSettings& s = vars().services.appSettings;
    QWidget* time = form.menuBar()->cornerWidget(Qt::TopRightCorner);

    click(names::hideHintsBox);
    EXPECT_TRUE(s.hideHints);
    EXPECT_FALSE(shown(names::helpHint));
    EXPECT_FALSE(shown(names::statusLine));
    click(names::hideHintsBox);
    EXPECT_TRUE(shown(names::helpHint) && shown(names::statusLine));

    click(names::hideTimeBox);
    EXPECT_FALSE(s.showWorkTime) << "Hide Time is the inverse";
    EXPECT_TRUE(time->isHidden());

    // The mode is switched to tile sets first, where the tile background panel is shown, so hiding
    // it is visible.
    shellState().requestedImageMode = imTileSet;
    form.handleSetImageMode();
    EXPECT_TRUE(shown(names::tileBackgroundPanel));
    click(names::hideTileBackgroundBox);
    EXPECT_TRUE(s.hideTileBackground);
    EXPECT_FALSE(shown(names::tileBackgroundPanel));

    click(names::sampleLayersBox);
    EXPECT_FALSE(s.createSampleLayers);
}

TEST_F(OptionEffectsTest, HideHintsHidesAHintThatIsShowing) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    form.activateWindow();
    ASSERT_TRUE(pumpUntil([] { return QApplication::activeWindow() != nullptr; }));
    const QWidget* colour = form.toolWindow(4);
    // The cursor is put over a tool window, and the test waits for the hint that appears after the
    // mouse rests there.
    QCursor::setPos(colour->mapToGlobal(colour->rect().center()));
    const auto hint = [&form] {
        return form.findChild<QWidget*>(QString::fromLatin1(names::hintWindow));
    };
    ASSERT_TRUE(pumpUntil([&] { return hint() && hint()->isVisible(); }))
        << "the hint shows after the mouse rested over a tool window";
    click(names::hideHintsBox);
    EXPECT_FALSE(hint()->isVisible());
    EXPECT_LT(hint()->x(), -900) << "moved off the screen";
}

TEST_F(OptionEffectsTest, SavedOptionsComeBackInTheirControls) {
    startEditor();
    TAppSettings& s = vars().services.appSettings;
    s.hideHints = true;
    s.showWorkTime = false;
    s.gradeRange = 35;
    s.attachWindows = false;
    // Closing and freeing the globals with these options changed makes the next startEditor read
    // them back, as after a restart.
    window->close();
    window.reset();
    freeGlobals();

    TForm1& form = startEditor();
    EXPECT_TRUE(form.findChild<QCheckBox*>(names::hideHintsBox)->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox*>(names::hideTimeBox)->isChecked());
    EXPECT_EQ(form.findChild<QSlider*>(names::gradeRangeSlider)->value(), 35);
    EXPECT_FALSE(
        form.findChild<QAction*>(commandEntry(CommandId::AttachWindows).objectName)->isChecked());
    EXPECT_TRUE(form.findChild<QWidget*>(names::statusLine)->isHidden());
    EXPECT_TRUE(form.menuBar()->cornerWidget(Qt::TopRightCorner)->isHidden());
}

} // namespace
