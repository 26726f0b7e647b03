/*
 * Drives the editor's image-mode menu items and checks what each mode leaves behind: the
 * document's geometry, which tool windows and buttons show, how the sprite-sheet view fits, the
 * state of the preview and the results of the custom-format dialog. SetUp starts the editor, gives
 * it the fixture's own TForm3 dialog and waits for the window to show. TearDown hides that dialog
 * before the fixture's teardown runs. Modes are chosen by triggering the menu QAction found by its
 * object name, so every test goes through the slot a menu click would run.
 */
#include "EditorFixture.h"
#include "app/AnimationPreview.h"
#include "app/CommandTable.h"
#include "app/CustomFormatDialog.h"
#include "app/ObjectNames.h"
#include "app/ToolWindow.h"
#include "engine/VlProj.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>

namespace {

// The dialog is a member, so it lives for the whole test, and SetUp hands its address to the
// window before any test can pick the custom mode.
class ImageModeTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        startEditor();
        window->setCustomFormatDialog(&dialog);
        waitUntilShown(*window);
    }
    void TearDown() override {
        dialog.hide();
        EditorFixture::TearDown();
    }

    // isHidden reads the widget's own hidden flag, not whether its parents show it, so a docked
    // window counts as shown even when its dock is covered.
    bool shown(int toolWindow) const { return !window->toolWindow(toolWindow)->isHidden(); }
    bool buttonShown(const char* name) const {
        return !window->findChild<QToolButton*>(name)->isHidden();
    }
    // The name must match a QAction under the main window, because the result of findChild is used
    // without a check.
    void chooseMode(const char* menuItem) { window->findChild<QAction*>(menuItem)->trigger(); }
    // Opens the dialog, checks that it shows over a disabled main window, fills the four spin
    // boxes and clicks the apply button. ASSERT_TRUE returns from this void helper only, so a
    // failure here does not stop the calling test.
    void createCustom(int columns, int rows, int width, int height) {
        chooseMode(commandEntry(CommandId::NewCustom).objectName);
        ASSERT_TRUE(dialog.isVisible());
        EXPECT_FALSE(window->isEnabled());
        dialog.countX()->setValue(columns);
        dialog.countY()->setValue(rows);
        dialog.frameWidth()->setValue(width);
        dialog.frameHeight()->setValue(height);
        // The values applied are what the spin boxes kept after QSpinBox clamped them to their
        // ranges, as CustomFormatAtItsLimits shows with 13 and 201.
        dialog.findChild<QPushButton*>(names::applyShiftButton)->click();
    }

    TForm3 dialog;
};

// One expected outcome per mode: the document geometry after the switch, then one flag per window
// or button, in the order the test compares them. lastCell is the index of the last cell, so the
// cell counts are lastCell + 1.
struct ModeRow {
    const char* menuItem;
    TPoint imageSize, cellSize, lastCell, currentCell;
    bool iconMask, animate, icon, tilePreview, animation, tileBackground, frameButtons, animateRow,
        tileButtons;
    std::size_t animationEntries;
};

TEST_F(ImageModeTest, EachModeSetsGeometryWindowsAndButtons) {
    // Each lastCell follows from the sizes: 225/45 = 5 cells gives 4, 384/32 = 12 gives 11, and
    // 72/24 by 128/32 = 3 by 4 gives {2, 3}.
    const ModeRow rows[] = {
        {commandEntry(CommandId::NewAnimation).objectName,
         {225, 225},
         {45, 45},
         {4, 4},
         {0, 0},
         false,
         true,
         false,
         false,
         true,
         false,
         false,
         true,
         false,
         25},
        {commandEntry(CommandId::NewTileSet).objectName,
         {384, 384},
         {32, 32},
         {11, 11},
         {1, 1},
         false,
         false,
         false,
         true,
         false,
         true,
         false,
         true,
         true,
         25},
        {commandEntry(CommandId::NewSpriteSheet).objectName,
         {72, 128},
         {24, 32},
         {2, 3},
         {1, 2},
         true,
         false,
         true,
         false,
         true,
         false,
         true,
         false,
         false,
         25},
    };
    // The modes switch one after another in the same editor, so each row also checks that the
    // previous mode's windows and buttons were undone.
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.menuItem);
        chooseMode(row.menuItem);
        const Vars& v = vars();
        EXPECT_EQ(v.doc.imageSize, row.imageSize);
        EXPECT_EQ(v.doc.cellSize, row.cellSize);
        EXPECT_EQ(v.doc.lastCell, row.lastCell);
        EXPECT_EQ(v.doc.currentCell, row.currentCell);
        EXPECT_EQ(v.doc.iconMaskEnabled, row.iconMask);
        EXPECT_EQ(shown(17), row.animate);
        EXPECT_EQ(shown(7), row.icon);
        EXPECT_EQ(shown(18), row.tilePreview);
        EXPECT_EQ(shown(2), row.animation);
        EXPECT_EQ(window->findChild<QAction*>(commandEntry(CommandId::ShowTilePreview).objectName)
                      ->isVisible(),
                  row.tilePreview);
        EXPECT_EQ(!window->findChild<QWidget*>(names::tileBackgroundPanel)->isHidden(),
                  row.tileBackground);
        EXPECT_EQ(buttonShown(names::nextRowButton), row.frameButtons);
        EXPECT_EQ(buttonShown(names::animateRowButton), row.animateRow);
        // The Export GIF button follows the same column as window 17.
        EXPECT_EQ(buttonShown(commandEntry(CommandId::ExportGif).objectName), row.animate)
            << "Export GIF only where the animation list can be edited";
        EXPECT_EQ(buttonShown(names::tilePreviewButton), row.tileButtons);
        EXPECT_TRUE(window->findChild<QAction*>(row.menuItem)->isChecked());
        EXPECT_EQ(v.doc.animationList.size(), row.animationEntries);
        // One '0' per cell: the sprite-sheet row's {2, 3} gives 3 * 4 = 12 characters, with none
        // selected.
        EXPECT_EQ(v.doc.selectedSubImages,
                  std::string(std::size_t((row.lastCell.x + 1) * (row.lastCell.y + 1)), '0'));
        EXPECT_EQ(v.doc.projectId.size(), 255u);
        EXPECT_EQ(v.doc.currentImage.width(), row.imageSize.x);
    }
}

// The Sprite Sheet window takes the size of each mode's sheet: floating, the whole sheet shows;
// docked in a column with less room, the rest is a scroll away; no button lies over it.
TEST_F(ImageModeTest, TheSpriteSheetWindowFitsEachModesSheet) {
    // Floating is tried for all three modes first, then docked. The scroll area must exist,
    // because the docked case looks at its scroll bars.
    TSpTBXToolWindow* sheet = window->toolWindow(3);
    const QWidget* content = sheet->widget();
    const auto* view = sheet->findChild<QWidget*>(names::sheetPicture);
    const auto* area = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    for (const bool floating : {true, false}) {
        sheet->setFloating(floating);
        for (const char* mode : {commandEntry(CommandId::NewTileSet).objectName,
                                 commandEntry(CommandId::NewAnimation).objectName,
                                 commandEntry(CommandId::NewSpriteSheet).objectName}) {
            SCOPED_TRACE(std::string(mode) + (floating ? " floating" : " docked"));
            chooseMode(mode);
            // The fit the mode change queues, the docking it may do, and the docks' sizes that
            // waits for the docks' layout.
            ASSERT_TRUE(pumpQueued(3));
            // The expected size comes from the cached sheet view rather than the widget, so what
            // was drawn is compared with what can be seen.
            const QSize picture(vars().caches.sheetView.width(), vars().caches.sheetView.height());
            const QRect visible = view->visibleRegion().boundingRect();
            if (floating) {
                EXPECT_EQ(visible.size(), picture);
            } else if (visible.size() != picture) {
                EXPECT_TRUE(area->horizontalScrollBar()->isVisible() ||
                            area->verticalScrollBar()->isVisible());
            }
            // The visible rectangle is moved into the content widget's coordinates so it can be
            // set against each button's geometry. Only buttons whose names start with "ToolButton"
            // and that would show within the sheet are checked.
            const QRect shown(view->mapTo(content, visible.topLeft()), visible.size());
            for (const QToolButton* button : sheet->findChildren<QToolButton*>()) {
                if (button->isVisibleTo(sheet) && button->objectName().startsWith("ToolButton")) {
                    EXPECT_FALSE(shown.intersects(button->geometry()))
                        << button->objectName().toStdString();
                }
            }
        }
    }
}

// The program never starts in custom mode: after a session that ended in it, the sprite
// sheet's Icon window, which custom mode hid, comes back with its View-menu tick.
TEST_F(ImageModeTest, ARestartAfterCustomModeShowsTheIconWindow) {
    // Three by three cells of 10 pixels. The assertion confirms that custom mode hid window 7
    // before the restart.
    createCustom(3, 3, 10, 10);
    ASSERT_FALSE(shown(7));
    // The window is closed before it is destroyed, so the session ends as a user's close would.
    // The globals are freed so that the second startEditor begins from what that session left.
    window->close();
    dialog.hide();
    window.reset();
    freeGlobals();
    TForm1& again = startEditor();
    ASSERT_TRUE(waitUntilShown(again));
    EXPECT_TRUE(again.toolWindow(7)->isVisible());
    EXPECT_TRUE(
        again.findChild<QAction*>(commandEntry(CommandId::ShowIcon).objectName)->isChecked());
}

TEST_F(ImageModeTest, ShowAllFollowsTheMode) {
    // Each window is hidden first, so Show All must bring back on its own whatever the current
    // mode allows: 7, but not 17 or 18.
    for (int number : {2, 7, 17, 18}) {
        window->toolWindow(number)->hide();
    }
    window->findChild<QAction*>(commandEntry(CommandId::ShowAll).objectName)->trigger();
    EXPECT_TRUE(shown(7));
    EXPECT_FALSE(shown(17));
    EXPECT_FALSE(shown(18));
    EXPECT_TRUE(
        window->findChild<QAction*>(commandEntry(CommandId::ShowIcon).objectName)->isChecked());
}

TEST_F(ImageModeTest, AModeChangeStopsThePreviewAndShowsItsBackground) {
    vars().services.appSettings.animBackground = 3; // black
    // The background is set before playing, so that after the switch the cleared picture can be
    // checked against it.
    window->findChild<QToolButton*>(names::playButton)->click();
    ASSERT_TRUE(animationPreview().on);
    chooseMode(commandEntry(CommandId::NewAnimation).objectName);
    EXPECT_FALSE(animationPreview().on);
    EXPECT_TRUE(window->findChild<QToolButton*>(names::stopButton)->isChecked());
    EXPECT_FALSE(window->findChild<QToolButton*>(names::playButton)->isChecked());
    // The predicate never holds, so this pumps events for the whole timeout. frameIndex still at
    // -1 afterwards means no playback started.
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(animationPreview().frameIndex, -1) << "the new list does not play";
    const QImage shown = window->findChild<QLabel*>(names::animationPicture)->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::black));
}

// No border icons: the dialog draws its own caption, so no window manager adds buttons to it.
TEST_F(ImageModeTest, CustomFormatDialogHasACaptionAndNoBorderIcons) {
    chooseMode(commandEntry(CommandId::NewCustom).objectName);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.findChild<QLabel*>(QString::fromLatin1(names::customFormatCaption))->text(),
              "Define Custome Format");
    // The buttons' parent is the client area under the drawn caption, and its size is fixed at 264
    // by 144.
    const QWidget* client = dialog.findChild<QPushButton*>(names::applyShiftButton)->parentWidget();
    EXPECT_EQ(client->size(), QSize(264, 144));
}

TEST_F(ImageModeTest, CustomFormatAtItsLimits) {
    // 12 by 12 cells of 200 pixels gives 2400 by 2400 and 144 selection flags. The custom mode
    // leaves the animation list empty and shows window 17.
    createCustom(12, 12, 200, 200);
    EXPECT_EQ(vars().doc.imageSize, (TPoint{2400, 2400}));
    EXPECT_EQ(vars().doc.selectedSubImages.size(), 144u);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(vars().doc.animationList.empty());
    EXPECT_TRUE(shown(17));

    // The spin boxes clamp 13 to 12 and 201 to 200, and raise 0 rows to 1 and height 9 to 10. The
    // sheet is therefore 12 * 200 = 2400 by 10, with lastCell {11, 0}.
    createCustom(13, 0, 201, 9); // the edits keep to their ranges
    EXPECT_EQ(vars().doc.imageSize, (TPoint{2400, 10}));
    EXPECT_EQ(vars().doc.lastCell, (TPoint{11, 0}));

    // The smallest sheet has one 10-pixel cell and a single flag, and the mode setting stays
    // custom.
    createCustom(1, 1, 10, 10);
    EXPECT_EQ(vars().doc.imageSize, (TPoint{10, 10}));
    EXPECT_EQ(vars().doc.selectedSubImages, "0");
    EXPECT_EQ(vars().services.appSettings.imageMode, imCustom);
}

TEST_F(ImageModeTest, EveryCloseButCreateCancels) {
    // Two by two cells of 20 makes the 40 by 40 sheet that every cancel below must leave
    // unchanged.
    createCustom(2, 2, 20, 20);
    const TVLProject* project = vars().doc.project.get();
    // The three ways out without Create: the other button, Escape and a plain close.
    const std::function<void()> closes[] = {
        [&] { dialog.findChild<QPushButton*>(names::applyEdgeButton)->click(); },
        [&] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &escape);
        },
        [&] { dialog.close(); },
    };
    for (const auto& close : closes) {
        chooseMode(commandEntry(CommandId::NewCustom).objectName);
        // Reopened each time, the dialog shows the sheet's 2, not the 5 left by the previous
        // cancelled edit.
        EXPECT_EQ(dialog.countX()->value(), 2) << "the dialog starts from the sheet";
        dialog.countX()->setValue(5);
        close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(vars().doc.imageSize, (TPoint{40, 40}));
        // Comparing the pointer shows that no new project was built, not merely one of the same
        // size.
        EXPECT_EQ(vars().doc.project.get(), project);
    }
}

} // namespace
