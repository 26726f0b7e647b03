/*
 * Checks that each kind of edit to saved project data makes the project count as changed since its
 * last save, and that closing then asks. SetUp starts and shows the editor, then saves the project
 * to work.vlp, so later edits count against that save. Each edit clears the project's changed
 * flag, runs, and checks hasChangedSinceLastSave. A queued timer then answers the close question
 * with Cancel.
 */
#include "EditorFixture.h"
#include "app/CommandTable.h"
#include "app/ObjectNames.h"
#include "app/StyledMessageDlg.h"
#include "engine/ColorPalette.h"
#include "engine/ProjectFile.h"
#include "engine/Tools.h"
#include "engine/VlProj.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Every part of the project that the file keeps, edited through the window after a save, makes
// unsaved work: closing the window asks before it is lost.
class UnsavedWorkTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_TRUE(waitUntilShown(startEditor()));
        ASSERT_TRUE(saveProject(*vars().doc.project, folder.filePath("work.vlp").toStdString()));
    }
    QWidget* widget(const char* name) const {
        return window->findChild<QWidget*>(QString::fromLatin1(name));
    }
    void click(const char* name) const {
        window->findChild<QToolButton*>(QString::fromLatin1(name))->click();
    }
};

TEST_F(UnsavedWorkTest, EveryEditOfWhatTheFileKeepsAsksBeforeClosing) {
    Vars& v = vars();
    // The centre of the second cell in the first row: with 32×32 cells it is (48, 16).
    const QPoint sheetCell1{v.doc.cellSize.x + v.doc.cellSize.x / 2, v.doc.cellSize.y / 2};
    const struct {
        const char* edit;
        std::function<void()> run;
    } edits[] = {
        {"four Animate! entries",
         [&] {
             for (int i = 0; i < 4; ++i) {
                 click(names::addEventButton);
             }
         }},
        {"an entry's time", [&] { click(names::decreaseTimeButton); }},
        {"a tile of the tile preview",
         [&] {
             // The tile preview works on the current cell, set here to (1, 0) before the click.
             v.doc.currentCell = {1, 0};
             QTest::mouseClick(widget(names::tilePreviewPicture), Qt::LeftButton, {}, {2, 2});
         }},
        {"a palette colour",
         [&] {
             // XOR with a non-zero mask always gives a colour different from palette entry 0, so
             // the Ctrl-click writes a real change.
             v.services.appSettings.primaryColor = v.doc.colorPalette[0] ^ 0x123456;
             QTest::mouseClick(widget(names::colorPalettePicture), Qt::LeftButton,
                               Qt::ControlModifier, {3, 3});
         }},
        {"a marked cell",
         [&] {
             QTest::mouseClick(widget(names::sheetPicture), Qt::LeftButton, Qt::ControlModifier,
                               sheetCell1);
         }},
        {"an undo",
         [&] {
             v.doc.currentCell = {0, 0};
             // The drawing only sets up something to undo; clearing the flag afterwards leaves the
             // Undo command as the only change that can mark the project.
             toolAction({3, 3}, phaseDown);
             toolAction({3, 3}, phaseUp);
             v.doc.project->changed = false;
             window
                 ->findChild<QAction*>(
                     QString::fromLatin1(commandEntry(CommandId::Undo).objectName))
                 ->trigger();
         }},
    };
    for (const auto& [edit, run] : edits) {
        // Clearing the flag before each edit stops an earlier edit from passing the next edit's
        // check.
        v.doc.project->changed = false;
        run();
        EXPECT_TRUE(v.doc.project->hasChangedSinceLastSave()) << edit;
    }

    QString question;
    // Queued with the window as its context, this runs inside the modal loop that close opens. It
    // collects the question's text and presses Cancel.
    QTimer::singleShot(0, window.get(), [&] {
        if (auto* box = qobject_cast<StyledMessageDialog*>(QApplication::activeModalWidget())) {
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                question += label->text();
            }
            box->button(QMessageBox::Cancel)->click();
        }
    });
    // Cancel refuses the close, so close returns false and the window stays shown.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(question, QStringLiteral("Do you want to save your work?"));
    EXPECT_TRUE(window->isVisible()) << "Cancel keeps the work open";
}

TEST_F(UnsavedWorkTest, LookingAroundIsNoEdit) {
    Vars& v = vars();
    QTest::mouseClick(widget(names::colorPalettePicture), Qt::LeftButton, {},
                      {3, 3}); // picks a colour
    v.doc.currentCell = {0, 0};
    QTest::mouseClick(widget(names::tilePreviewPicture), Qt::LeftButton, {},
                      {2, 2}); // the tile it shows
    // Picking a colour and moving the preview only change what is viewed, so the saved state still
    // matches.
    EXPECT_FALSE(v.doc.project->hasChangedSinceLastSave());
}

} // namespace
