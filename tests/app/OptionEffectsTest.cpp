#include "EditorFixture.h"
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
    bool shown(const char* name) const { return !window->findChild<QWidget*>(name)->isHidden(); }
};

TEST_F(OptionEffectsTest, BoxesWriteTheRecordAndChangeTheWindow) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    const TAppSettings& s = vars().services.appSettings;
    QWidget* time = form.menuBar()->cornerWidget(Qt::TopRightCorner);

    click("SpTBXCheckBox7");
    EXPECT_TRUE(s.hideHints);
    EXPECT_FALSE(shown("SpTBXLabel11"));
    EXPECT_FALSE(shown("StaticText1"));
    click("SpTBXCheckBox7");
    EXPECT_TRUE(shown("SpTBXLabel11") && shown("StaticText1"));

    click("SpTBXCheckBox13");
    EXPECT_FALSE(s.showWorkTime) << "Hide Time is the inverse";
    EXPECT_TRUE(time->isHidden());

    shellState().requestedImageMode = imTileSet;
    form.handleSetImageMode();
    EXPECT_TRUE(shown("Panel2"));
    click("SpTBXCheckBox12");
    EXPECT_TRUE(s.hideTileBackground);
    EXPECT_FALSE(shown("Panel2"));

    click("SpTBXCheckBox11");
    EXPECT_FALSE(s.createSampleLayers);
}

TEST_F(OptionEffectsTest, HideHintsHidesAHintThatIsShowing) {
    TForm1& form = startEditor();
    waitUntilShown(form);
    form.activateWindow();
    ASSERT_TRUE(pumpUntil([] { return QApplication::activeWindow() != nullptr; }));
    const QWidget* colour = form.toolWindow(4);
    QCursor::setPos(colour->mapToGlobal(colour->rect().center()));
    const auto hint = [&form] { return form.findChild<QWidget*>(QStringLiteral("hintWindow")); };
    ASSERT_TRUE(pumpUntil([&] { return hint() && hint()->isVisible(); }))
        << "the hint shows after the mouse rested over a tool window";
    click("SpTBXCheckBox7");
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
    window->close();
    window.reset();
    freeGlobals();

    TForm1& form = startEditor();
    EXPECT_TRUE(form.findChild<QCheckBox*>("SpTBXCheckBox7")->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox*>("SpTBXCheckBox13")->isChecked());
    EXPECT_EQ(form.findChild<QSlider*>("SpTBXTrackBar7")->value(), 35);
    EXPECT_FALSE(form.findChild<QAction*>("AttachWindows1")->isChecked());
    EXPECT_TRUE(form.findChild<QWidget*>("StaticText1")->isHidden());
    EXPECT_TRUE(form.menuBar()->cornerWidget(Qt::TopRightCorner)->isHidden());
}

} // namespace
