#include "EditorFixture.h"
#include "app/StyledMessageDlg.h"
#include "app/ToolWindow.h"
#include "engine/ProjectFile.h"
#include "engine/SettingsFile.h"
#include "engine/VlProj.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QtEndian>
#include <functional>

namespace {

class StartupTest : public EditorFixture {
protected:
    // Answers every message box with its first button and keeps what it said.
    void answerMessages() {
        told.clear();
        answering = std::make_unique<QTimer>();
        QObject::connect(answering.get(), &QTimer::timeout, [this] {
            auto* box = qobject_cast<StyledMessageDialog*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                told << label->text();
            }
            box->done(QMessageBox::Ok);
        });
        answering->start(20);
    }

    QStringList told;
    std::unique_ptr<QTimer> answering;
};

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

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A settings file that cannot be read, or that is damaged or from a newer version: the window
// opens and says which file; a damaged one is kept as its backup before it is replaced at the
// close, and one that cannot be read is left alone.
TEST_F(StartupTest, UnusableSettingsFileIsReportedAndNotLost) {
    QByteArray newer(4, '\0');
    qToLittleEndian(std::int32_t(settingsRecordSize + 816), newer.data());
    newer += QByteArray(int(settingsRecordSize), '\0') + QByteArray(816, '\x7F');
    struct Row {
        const char* name;
        std::function<void(const QString& path)> make;
        bool readable;
    };
    const Row rows[] = {
        {"a folder", [](const QString& path) { QDir().mkdir(path); }, false},
        {"a link to itself", [](const QString& path) { QFile::link(path, path); }, false},
        {"garbage", [](const QString& path) { writeBytes(path, QByteArray(3000, '\xA5')); }, true},
        {"two bytes", [](const QString& path) { writeBytes(path, "\x70\x0C"); }, true},
        {"newer", [&](const QString& path) { writeBytes(path, newer); }, true},
    };
    const QString path = folder.filePath(settingsFileName);
    const QString backup = QString::fromStdString(settingsBackupPath(path.toStdString()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(path).removeRecursively();
        QFile::remove(path);
        QFile::remove(backup);
        row.make(path);
        const QByteArray before = fileBytes(path);
        answerMessages();

        TForm1& form = startEditor();
        ASSERT_TRUE(waitUntilShown(form));
        ASSERT_TRUE(pumpUntil([&] { return !told.isEmpty(); }));
        EXPECT_TRUE(told.join(' ').contains(path)) << told.join(' ').toStdString();
        EXPECT_EQ(vars().services.appSettings.zoomLevel, 15);
        EXPECT_EQ(QFileInfo::exists(backup), row.readable);
        EXPECT_EQ(fileBytes(backup), row.readable ? before : QByteArray());

        told.clear();
        form.close();
        pumpUntil([] { return false; }, 100);
        EXPECT_TRUE(told.isEmpty()) << "no error at the close: " << told.join(' ').toStdString();
        if (row.readable) {
            EXPECT_EQ(fileBytes(path).left(4), QByteArray("\x70\x0C\0\0", 4)) << "replaced";
            EXPECT_EQ(fileBytes(backup), before) << "the backup stays";
        } else {
            EXPECT_TRUE(QFileInfo(path).isDir() || QFileInfo(path).isSymLink()) << "left alone";
        }
        window.reset();
        freeGlobals();
        resetShellState();
    }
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
