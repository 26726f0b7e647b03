/*
 * Starts the editor through EditorFixture and checks what a start does. It covers the order of the
 * progress messages, the values of a first start, what a second start keeps, and how an unusable
 * or huge settings file is reported and kept. It also checks how a project named on the command
 * line opens. answerMessages closes each modal message box as it appears and keeps its text in
 * told, so a test can wait for a report and check what it said. Between starts, tests reset the
 * window, free the globals and reset shellState.
 */
#include "EditorFixture.h"
#include "app/StyledMessageDlg.h"
#include "app/ToolWindow.h"
#include "app/WindowPlacement.h"
#include "engine/ProjectFile.h"
#include "engine/SettingsFile.h"
#include "engine/VlProj.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtEndian>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class StartupTest : public EditorFixture {
protected:
    // Answers every message box with its first button and keeps what it said.
    void answerMessages() {
        told.clear();
        // Replacing the timer destroys any earlier one, so only one answerer runs at a time.
        answering = std::make_unique<QTimer>();
        // Polls every 20 ms. A message box runs its own modal event loop, in which the timer still
        // fires, so each box is read and closed with no user present. Any other modal widget is
        // left open.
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
    // Compared whole, so an added, dropped or reordered announcement fails the test.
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
    // waitUntilShown pumps events until that tick shows the form; only then can the maximised
    // state be seen.
    EXPECT_FALSE(form.isVisible()) << "hidden until the first tick";
    EXPECT_TRUE(waitUntilShown(form));
    EXPECT_TRUE(form.isMaximized());
}

TEST_F(StartupTest, KeepsAMatchingIdentityAndNeverStartsInCustomMode) {
    startEditor();
    vars().services.appSettings.imageMode = imCustom;
    // Closing saves the settings with imCustom. The second start must read back the same statsId,
    // yet fall back to sprite-sheet mode and its image size.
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

// Empty for anything but a regular file: a FIFO would block the read.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                      : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::filesystem::file_type kindOf(const QString& path) {
    // symlink_status does not follow links, so a link reports as a symlink rather than as its
    // target.
    return std::filesystem::symlink_status(path.toStdString()).type();
}

void removeAny(const QString& path) {
    // Errors are dropped, so removing a path that does not exist is not a failure.
    std::error_code ignored;
    std::filesystem::remove_all(path.toStdString(), ignored);
}

// A start blocked on a FIFO would hang the test: after a minute writers come and go, so that
// each open of it goes on and reads an empty file, which shows as a backup it must not make.
std::jthread unblockFifoLater(const QString& path) {
    // Each pass sleeps 100 ms, so writers start after about 60 s. An O_WRONLY | O_NONBLOCK open
    // fails at once while nobody reads, and succeeds once a reader waits in open, which releases
    // that reader. The jthread requests a stop and joins when it goes out of scope.
    return std::jthread([file = path.toStdString()](std::stop_token stop) {
        for (int waited = 0; !stop.stop_requested(); ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (waited < 600) {
                continue;
            }
            if (const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                ::close(fd);
            }
        }
    });
}

// A settings file that cannot be read, or that is damaged or from a newer version: the window
// opens and says which file; a damaged one is kept as its backup before it is replaced at the
// close, and one that cannot be read, or whose backup cannot be made, is left alone.
TEST_F(StartupTest, UnusableSettingsFileIsReportedAndNotLost) {
    // The first four bytes, little-endian, give a record size 816 larger than settingsRecordSize,
    // and that many bytes follow.
    QByteArray newer(4, '\0');
    qToLittleEndian(std::int32_t(settingsRecordSize + 816), newer.data());
    newer += QByteArray(int(settingsRecordSize), '\0') + QByteArray(816, '\x7F');
    const QString path = folder.filePath(settingsFileName);
    const QString backup = QString::fromStdString(settingsBackupPath(path.toStdString()));
    const QString other = folder.filePath("notes.txt");
    const QByteArray notes = "the user's own notes\n";
    enum Outcome { backedUp, leftAlone };
    struct Row {
        const char* name;
        std::function<void()> make;
        Outcome outcome;
        std::function<void(const TForm1&)> alsoCheck = [](const TForm1&) {};
    };
    const Row rows[] = {
        {"a folder", [&] { QDir().mkdir(path); }, leftAlone},
        {"a link to itself", [&] { QFile::link(path, path); }, leftAlone},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); }, leftAlone},
        {"garbage", [&] { writeBytes(path, QByteArray(3000, '\xA5')); }, backedUp},
        {"two bytes", [&] { writeBytes(path, "\x70\x0C"); }, backedUp},
        {"newer", [&] { writeBytes(path, newer); }, backedUp},
        {"a backup name that links to another file",
         [&] {
             writeBytes(path, "\x70\x0C");
             writeBytes(other, notes);
             // The backup name is a link to the user's file, so making the backup must replace the
             // link rather than write through it.
             QFile::link(other, backup);
         },
         backedUp,
         [&](const TForm1&) {
             EXPECT_EQ(fileBytes(other), notes) << "written through the link";
             EXPECT_EQ(kindOf(backup), std::filesystem::file_type::regular);
             EXPECT_EQ(QFile::permissions(backup) & (QFile::ReadGroup | QFile::ReadOther),
                       QFile::Permissions());
         }},
        {"a backup that cannot be made",
         [&] {
             writeBytes(path, QByteArray(3000, '\xA5'));
             // A folder in the backup's place means no backup can be made, so the settings file
             // must also not be replaced.
             QDir().mkdir(backup);
         },
         leftAlone},
        {"a window place out of range",
         [&] {
             TAppSettings far;
             setSettingsDefaults(far, "");
             far.mainFormName = "Form1";
             // A left edge and a width near the int32 limit put the window far off screen. The
             // file is then backed up, and the window must still land on the primary screen.
             far.windowLeft = far.windowWidth = 0x7fff0000;
             far.windowTop = 10;
             far.windowHeight = 500;
             far.windowState = WindowPlacement::normal;
             saveSettingsFile(path.toStdString(), far, {});
         },
         backedUp,
         [](const TForm1& form) {
             EXPECT_TRUE(
                 QGuiApplication::primaryScreen()->geometry().intersects(form.frameGeometry()))
                 << "off the screen";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        removeAny(path);
        removeAny(backup);
        removeAny(other);
        row.make();
        // fileBytes reads nothing for the folder and FIFO rows, so before is empty there and the
        // read never blocks. kindBefore records what stood at the path.
        const QByteArray before = fileBytes(path);
        const std::filesystem::file_type kindBefore = kindOf(path);
        answerMessages();

        // Made before the start, so a start blocked on the FIFO is released; it stops and joins at
        // the end of the row.
        std::jthread unblocker = unblockFifoLater(path);
        TForm1& form = startEditor();
        ASSERT_TRUE(waitUntilShown(form));
        ASSERT_TRUE(pumpUntil([&] { return !told.isEmpty(); }));
        EXPECT_TRUE(told.join(' ').contains(path)) << told.join(' ').toStdString();
        // Zoom 15 is also the first-start value, so the unusable file's settings were not taken.
        EXPECT_EQ(vars().services.appSettings.zoomLevel, 15);
        // A backup exists only for the backedUp rows, and then holds exactly the bytes that were
        // there before.
        EXPECT_EQ(QFileInfo(backup).isFile(), row.outcome == backedUp);
        EXPECT_EQ(fileBytes(backup), row.outcome == backedUp ? before : QByteArray());
        row.alsoCheck(form);

        told.clear();
        form.close();
        // The predicate never holds, so this pumps events for the whole limit of 100 to let the
        // close finish.
        pumpUntil([] { return false; }, 100);
        EXPECT_TRUE(told.isEmpty()) << "no error at the close: " << told.join(' ').toStdString();
        if (row.outcome == backedUp) {
            EXPECT_EQ(fileBytes(path).left(4), QByteArray("\x70\x0C\0\0", 4)) << "replaced";
            EXPECT_EQ(fileBytes(backup), before) << "the backup stays";
        } else {
            EXPECT_EQ(kindOf(path), kindBefore) << "left alone";
            EXPECT_EQ(fileBytes(path), before) << "left alone";
        }
        // Tear the start down fully, so the next row starts the editor again from nothing.
        window.reset();
        freeGlobals();
        resetShellState();
    }
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark, so the rise across a start bounds how much that start pushed
    // memory above the earlier peak.
    return usage.ru_maxrss;
}

// A settings file grown to a gigabyte: the start reads no more than settings can hold, and the
// file is moved aside whole, its bytes kept without a copy that would fill the disk.
TEST_F(StartupTest, AHugeSettingsFileIsNeitherReadWholeNorCopied) {
    const QString path = folder.filePath(settingsFileName);
    const QString backup = QString::fromStdString(settingsBackupPath(path.toStdString()));
    TAppSettings saved;
    setSettingsDefaults(saved, "");
    saved.zoomLevel = 7;
    saveSettingsFile(path.toStdString(), saved, {});
    // Extends the saved file to 1 GiB; the bytes after the record read as zeros and are normally
    // not stored on disk.
    const qint64 huge = qint64(1) << 30;
    ASSERT_TRUE(QFile::resize(path, huge));
    answerMessages();

    const long peakBefore = peakResidentKiB();
    TForm1& form = startEditor();
    ASSERT_TRUE(waitUntilShown(form));
    // 256 * 1024 KiB is 256 MiB, a quarter of the file, so reading it whole would fail this.
    EXPECT_LT(peakResidentKiB() - peakBefore, 256 * 1024) << "KiB read in";
    ASSERT_TRUE(pumpUntil([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.join(' ').contains(backup)) << told.join(' ').toStdString();
    EXPECT_EQ(vars().services.appSettings.zoomLevel, 7) << "the record was read";
    struct stat kept {};
    ASSERT_EQ(::stat(QFile::encodeName(backup), &kept), 0);
    EXPECT_EQ(kept.st_size, huge);
    // The backup keeps the full size but under 1 MiB of allocated blocks (st_blocks counts
    // 512-byte units). That holds only if the file was moved aside rather than copied byte by
    // byte.
    EXPECT_LT(kept.st_blocks * 512, 1 << 20) << "written out";

    told.clear();
    form.close();
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(told.isEmpty()) << told.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(path).isFile()) << "written anew";
    EXPECT_LT(QFileInfo(path).size(), settingsFileMaxBytes);
    EXPECT_EQ(QFileInfo(backup).size(), huge);
}

TEST_F(StartupTest, CommandLineProjectOpensOnTheFirstTick) {
    startEditor();
    // Switch the blank project to tile-set mode and save it under a name with a space, for the
    // next start to open.
    shellState().requestedImageMode = imTileSet;
    window->handleSetImageMode();
    const QString path = folder.path() + "/my tiles.vlp";
    ASSERT_TRUE(saveProject(*vars().doc.project, path.toStdString()));
    window.reset();
    freeGlobals();
    resetShellState();

    // The path is split at its space into two arguments; the start joins them back, as
    // commandLinePath shows in the next test.
    TForm1& form = startEditor(path.split(' '));
    EXPECT_TRUE(shellState().openCommandLinePending);
    EXPECT_EQ(vars().services.appSettings.imageMode, imSpriteSheet) << "not opened during creation";
    // pumpUntil runs events until the first tick has opened the project.
    EXPECT_TRUE(pumpUntil([&] { return !shellState().openCommandLinePending; }));
    EXPECT_EQ(vars().services.statusLine.look().text, "Project loaded.");
    EXPECT_EQ(vars().services.appSettings.imageMode, imTileSet);
    EXPECT_EQ(vars().doc.project->fileName, path.toStdString());
    EXPECT_TRUE(form.toolWindow(7)->isHidden()) << "the tile set has no icon";
}

TEST_F(StartupTest, MissingCommandLineFileIsReported) {
    // The two arguments, joined with a space, name a file that does not exist, so no open is left
    // pending.
    startEditor({"no", "such.vlp"});
    EXPECT_FALSE(shellState().openCommandLinePending);
    EXPECT_EQ(shellState().commandLinePath, "no such.vlp");
    EXPECT_EQ(vars().services.statusLine.look().text, "Error. File does not exists!");
}

} // namespace
