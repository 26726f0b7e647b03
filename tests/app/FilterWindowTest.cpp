/*
 * Tests the filter window's three slider and box pairs and the tool-settings controls inside a
 * running editor started by the fixture. The first test checks the slider ranges, how typed values
 * are clamped or ignored, and that Apply returns every pair to zero. The second types a lightness
 * key by key and checks that one pixel's HLS lightness drops by that amount. The third checks that
 * tool controls write the app settings record at once and that the saved values come back after
 * the editor is closed, its globals are freed and it is started again. Each slider(i) and edit(i)
 * with the same number form one pair.
 */
#include "app/FilterWindow.h"

#include "EditorFixture.h"
#include "app/ObjectNames.h"
#include "engine/Board.h"
#include "engine/ColorMath.h"
#include "engine/VlProj.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

class FilterWindowTest : public EditorFixture {
protected:
    // Finds the slider by its numbered object name anywhere in the fixture's window; returns null
    // when no child has that name.
    QSlider* slider(int i) {
        return window->findChild<QSlider*>(QStringLiteral("SpTBXTrackBar%1").arg(i));
    }
    QLineEdit* edit(int i) {
        return window->findChild<QLineEdit*>(QStringLiteral("SpTBXEdit%1").arg(i));
    }
};

TEST_F(FilterWindowTest, EditsDriveTheSlidersAndApplyResetsThem) {
    TForm1& form = startEditor();
    pumpUntil([&] { return form.isVisible(); });
    auto* filter = form.findChild<FilterWindow*>();
    ASSERT_TRUE(filter);
    // Each check pins one end only: the first slider starts at 0, while the second goes down to
    // -240 and the third up to 240.
    EXPECT_EQ(slider(1)->minimum(), 0);
    EXPECT_EQ(slider(2)->minimum(), -240);
    EXPECT_EQ(slider(3)->maximum(), 240);

    // editChanged is given 1 for the box that edit(2) finds, so "999" is clamped to slider 2's
    // maximum of 240 and the box is rewritten to "240".
    edit(2)->setText(QStringLiteral("999"));
    filter->editChanged(1);
    EXPECT_EQ(slider(2)->value(), 240);
    EXPECT_EQ(edit(2)->text(), QStringLiteral("240"));
    // Text that is not a number leaves the slider at 240 and stays in the box until rewriteEdits
    // copies each slider's value back into its box.
    edit(2)->setText(QStringLiteral("abc"));
    filter->editChanged(1);
    EXPECT_EQ(slider(2)->value(), 240) << "letters keep the slider where it was";
    filter->rewriteEdits();
    EXPECT_EQ(edit(2)->text(), QStringLiteral("240")) << "leaving the box shows the slider";

    // Moving a slider writes its value into its box at once.
    slider(1)->setValue(30);
    EXPECT_EQ(edit(1)->text(), QStringLiteral("30"));
    form.findChild<QPushButton*>(QString::fromLatin1(names::applyShiftButton))->click();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(slider(i)->value(), 0);
        EXPECT_EQ(edit(i)->text(), QStringLiteral("0"));
    }
}

// A lightness typed into its box, key by key as a person does, darkens the current layer's
// pixels at Apply.
TEST_F(FilterWindowTest, ATypedLightnessDarkensTheCurrentLayerAtApply) {
    TForm1& form = startEditor();
    pumpUntil([&] { return form.isVisible(); });
    Vars& v = vars();
    // A copy of the current layer's image is filled with one colour over 8x8, stored back and
    // redrawn, so pixel (1, 1) lies inside the fill.
    Bitmap32 picture = v.doc.project->currentLayer().image;
    picture.fillRect({0, 0, 8, 8}, 0xFFC03020);
    v.doc.project->updateBitmap(picture, false, true);
    refreshAllViews(true, true);
    // The mask keeps the low 24 bits and drops the top byte before the HLS conversion.
    const int before = colorRGBToHLS(v.doc.project->currentLayer().image.pixel(1, 1) & 0xFFFFFF).l;

    // The window is activated and the box focused so that keyClicks reaches the box; selectAll
    // makes "-60" replace the old "0" instead of being appended to it.
    form.activateWindow();
    edit(2)->setFocus();
    edit(2)->selectAll();
    QTest::keyClicks(edit(2), QStringLiteral("-60"));
    EXPECT_EQ(edit(2)->text(), QStringLiteral("-60"));
    EXPECT_EQ(slider(2)->value(), -60);
    form.findChild<QPushButton*>(QString::fromLatin1(names::applyShiftButton))->click();
    const int after = colorRGBToHLS(v.doc.project->currentLayer().image.pixel(1, 1) & 0xFFFFFF).l;
    EXPECT_NEAR(after, before - 60, 1) << "the conversion back to RGB rounds";
    EXPECT_EQ(edit(2)->text(), QStringLiteral("0"));
}

TEST_F(FilterWindowTest, ToolSettingsWriteTheRecordAndTheMixerStepsSurviveARestart) {
    TForm1& form = startEditor();
    TAppSettings& s = vars().services.appSettings;
    // Tool controls write the settings record without any Apply, and their labels follow: size 3
    // shows "3 px", and range 55 shows "Range (55%)".
    form.findChild<QSlider*>(QString::fromLatin1(names::brushSizeSlider))->setValue(3);
    EXPECT_EQ(s.brushSize, 3);
    EXPECT_EQ(form.findChild<QLabel*>(QString::fromLatin1(names::brushSizeLabel))->text(),
              QStringLiteral("3 px"));
    form.findChild<QSlider*>(QString::fromLatin1(names::gradeRangeSlider))->setValue(55);
    EXPECT_EQ(s.gradeRange, 55);
    EXPECT_EQ(form.findChild<QLabel*>(QString::fromLatin1(names::gradeRangeLabel))->text(),
              QStringLiteral("Range (55%)"));
    auto* alpha = form.findChild<QComboBox*>(QString::fromLatin1(names::alphaColorList));
    // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice, so
    // the test emits it by hand.
    alpha->setCurrentIndex(5);
    emit alpha->activated(5);
    EXPECT_EQ(s.alphaColor, 0x0000FFu) << "clRed";
    // A slider value of 12 is stored as 11 and marks the mixer as pending; after the restart the
    // stored 11 shows on the slider as 12 again.
    form.findChild<QSlider*>(QString::fromLatin1(names::mixerStepsSlider))->setValue(12);
    EXPECT_EQ(s.mixerSteps, 11);
    EXPECT_TRUE(vars().caches.colorPanels.mixerPending);
    // The form is closed, the window dropped and the globals freed, so the second start builds
    // everything anew from what was saved.
    form.close();
    window.reset();
    freeGlobals();

    TForm1& again = startEditor();
    EXPECT_EQ(vars().services.appSettings.mixerSteps, 11);
    EXPECT_EQ(again.findChild<QSlider*>(QString::fromLatin1(names::mixerStepsSlider))->value(), 12);
    EXPECT_EQ(
        again.findChild<QComboBox*>(QString::fromLatin1(names::alphaColorList))->currentIndex(), 5);
    EXPECT_EQ(again.findChild<QLabel*>(QString::fromLatin1(names::brushSizeLabel))->text(),
              QStringLiteral("3 px"));
}

} // namespace
