/*
 * Checks that a command-line open of a file that is no project, once with junk text and once
 * empty, leaves the editor as it was. The project object, its layer count, the tile-set image mode
 * and a tool window's visibility all stay unchanged, projectLoadErrorText is shown, the form stays
 * enabled and timerBusy is clear. Each round starts its own editor and frees it at the end, so the
 * next contents start fresh.
 */
#include "EditorFixture.h"
#include "app/ToolWindow.h"
#include "engine/ProjectFile.h"
#include "engine/VlProj.h"

#include <QFile>

namespace {

class OpenProjectTest : public EditorFixture {};

// A file that is no project leaves the open one, its mode and its windows as they were, says
// so, and the tick runs again afterwards.
TEST_F(OpenProjectTest, ABadFileKeepsTheOpenProjectAndReportsTheError) {
    const QString bad = folder.path() + "/broken.vlp";
    for (const QByteArray& contents : {QByteArray("not a project at all"), QByteArray()}) {
        SCOPED_TRACE(contents.toStdString());
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();

        TForm1& form = startEditor();
        ASSERT_TRUE(pumpUntil([&] { return form.isVisible(); }));
        // Tile-set mode is set first, so the check can tell whether the failed open reset the
        // mode.
        shellState().requestedImageMode = imTileSet;
        form.handleSetImageMode();
        const TVLProject* open = vars().doc.project.get();
        const int layers = open->count();
        const bool iconWindowHidden = form.toolWindow(7)->isHidden();
        // Setting the path and the pending flag asks the editor to open the file; the flag
        // clearing shows that the attempt has finished.
        shellState().commandLinePath = bad;
        shellState().openCommandLinePending = true;
        ASSERT_TRUE(pumpUntil([] { return !shellState().openCommandLinePending; }));
        EXPECT_EQ(vars().services.statusLine.look().text, projectLoadErrorText);
        EXPECT_EQ(vars().doc.project.get(), open);
        EXPECT_EQ(vars().doc.project->count(), layers);
        EXPECT_EQ(vars().services.appSettings.imageMode, imTileSet);
        EXPECT_EQ(form.toolWindow(7)->isHidden(), iconWindowHidden);
        EXPECT_TRUE(form.isEnabled());
        EXPECT_FALSE(shellState().timerBusy);
        // The editor, globals and shell state are freed inside the loop, because startEditor runs
        // again for the next contents.
        window.reset();
        freeGlobals();
        resetShellState();
    }
}

} // namespace
