#include "EditorFixture.h"
#include "app/SettingsFile.h"
#include "app/ToolWindow.h"
#include "engine/ProjectFile.h"
#include "engine/VlProj.h"

#include <QFile>

namespace {

class StartupTest : public EditorFixture {};

TEST_F(StartupTest, AnnouncesEveryStepInOrder) {
    startEditor();
    const QStringList expected{"Silence web browser ...",
                               "Extracting settings.exe ...",
                               "Init project variables ...",
                               "Display version number ...",
                               "Init variables ...",
                               "Read default variables ...",
                               "Assign objects ...",
                               "Init canvas objects ...",
                               "Loading settings ...",
                               "Check verification hash ...",
                               "Create blank project ...",
                               "Display settings ...",
                               "More general stuff ...",
                               "Enable double buffered ...",
                               "Set on close events ...",
                               "Create timer ...",
                               "Draw layer list ...",
                               "Set up windows ...",
                               "Init Browser ...",
                               "Load cursor ...",
                               "All done."};
    EXPECT_EQ(steps, expected);
}

TEST_F(StartupTest, FirstStartMakesANewIdentityAndShowsTheVersionPage) {
    TForm1& form = startEditor();
    const TAppSettings& s = vars().services.appSettings;
    EXPECT_EQ(s.statsId.size(), 255u);
    EXPECT_EQ(s.statsTotalTime, 0);
    EXPECT_EQ(s.imageMode, imSpriteSheet);
    EXPECT_EQ(s.zoomLevel, 15);
    EXPECT_EQ(s.windowState, 2) << "the default layout maximises";
    EXPECT_TRUE(shellState().pendingHelpUrl.endsWith("?menu=version"));
    EXPECT_FALSE(form.toolWindow(16)->isHidden());
    EXPECT_EQ(vars().doc.animationList.size(), 25u);
    EXPECT_EQ(vars().doc.animationList[1], "#1.0@100");
    EXPECT_FALSE(form.isVisible()) << "hidden until the first tick";
    EXPECT_TRUE(waitUntilShown(form));
    EXPECT_TRUE(form.isMaximized());
}

TEST_F(StartupTest, KeepsAMatchingIdentityAndNeverStartsInCustomMode) {
    startEditor();
    vars().services.appSettings.imageMode = imCustom;
    window->close();
    const std::string id = vars().services.appSettings.statsId;
    window.reset();
    freeGlobals();

    startEditor();
    EXPECT_EQ(vars().services.appSettings.statsId, id);
    EXPECT_EQ(vars().services.appSettings.imageMode, imSpriteSheet);
    EXPECT_EQ(vars().doc.imageSize, (TPoint{72, 128}));
    EXPECT_FALSE(shellState().pendingHelpUrl.isEmpty()) << "the Info Window was left open";
    EXPECT_FALSE(shellState().pendingHelpUrl.contains("?menu=")) << "same version: start page";
}

TEST_F(StartupTest, CommandLineProjectOpensOnTheFirstTick) {
    startEditor();
    shellState().requestedImageMode = imTileSet;
    window->handleSetImageMode();
    const QString path = folder.path() + "/my tiles.vlp";
    ASSERT_TRUE(saveProject(*vars().doc.project, path.toStdString()));
    window.reset();
    freeGlobals();
    resetShellState();

    TForm1& form = startEditor(path.split(' '));
    EXPECT_TRUE(shellState().openCommandLinePending);
    EXPECT_EQ(vars().services.appSettings.imageMode, imSpriteSheet) << "not opened during creation";
    EXPECT_TRUE(pumpUntil([&] { return !shellState().openCommandLinePending; }));
    EXPECT_EQ(vars().services.statusLine.look().text, "Project loaded.");
    EXPECT_EQ(vars().services.appSettings.imageMode, imTileSet);
    EXPECT_EQ(vars().doc.project->fileName, path.toStdString());
    EXPECT_TRUE(form.toolWindow(7)->isHidden()) << "the tile set has no icon";
}

TEST_F(StartupTest, MissingCommandLineFileIsReported) {
    startEditor({"no", "such.vlp"});
    EXPECT_FALSE(shellState().openCommandLinePending);
    EXPECT_EQ(shellState().commandLinePath, "no such.vlp");
    EXPECT_EQ(vars().services.statusLine.look().text, "Error. File does not exists!");
}

} // namespace
