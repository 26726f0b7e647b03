/*
 * Exercises the file commands of a real main window, with the file dialogs replaced by a stub that
 * answers a set path and records each request. It covers saving and loading projects, where each
 * dialog starts, a save that fails on a full disk, and palette export and import checked with
 * pngcheck and a Python script. It also covers GIF export read back by gifsicle, sheet and icon
 * import and export, and palette clicks. Most tests compare the status line's text with fixed
 * messages. The fixture restores the real dialogs before the base teardown destroys the window.
 */
#include "EditorFixture.h"
#include "PythonScript.h"
#include "app/CommandTable.h"
#include "app/FileDialogs.h"
#include "app/ObjectNames.h"
#include "engine/ColorPalette.h"
#include "engine/Gr32Png2.h"
#include "engine/ImpExp.h"
#include "engine/VlProj.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A file that can't be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string statusText() {
    return vars().services.statusLine.look().text;
}

class FileCommandsTest : public EditorFixture {
protected:
    void TearDown() override {
        resetFileDialogs();
        EditorFixture::TearDown();
    }
    // Every dialog answers `answer` and records where it started.
    void answerDialogs(const QString& answer) {
        // Both dialog hooks get the same reply. An empty answer acts as a cancelled dialog.
        auto reply = [this, answer](QWidget*, const FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        };
        fileDialogs() = {reply, reply};
    }
    QString inFolder(const QString& name) const { return folder.filePath(name); }

    std::vector<FileDialogRequest> requests;
};

TEST(FileNames, SaveAsAndPngExportsAppendTheirExtension) {
    // Only the file name's own ending counts, without regard to case. "a.png" still gains .vlp,
    // "/x/my work.VLP" is kept as it is, and "/x.vlp/a" gains .vlp because that .vlp belongs to a
    // folder name.
    const std::pair<QString, QString> projects[] = {{"a", "a.vlp"},
                                                    {"a.png", "a.png.vlp"},
                                                    {"a.vlp", "a.vlp"},
                                                    {"/x/my work.VLP", "/x/my work.VLP"},
                                                    {"/x.vlp/a", "/x.vlp/a.vlp"}};
    for (const auto& [chosen, written] : projects) {
        EXPECT_EQ(projectFileNameFor(chosen), written) << chosen.toStdString();
    }
    EXPECT_EQ(pngFileNameFor("icon"), "icon.png");
    EXPECT_EQ(pngFileNameFor("icon.png"), "icon.png");
    EXPECT_EQ(pngFileNameFor("icon.vlp"), "icon.vlp.png");
    // The filter text has the form "description|pattern" and becomes Qt's "description (pattern)".
    EXPECT_EQ(qtFileFilter("*.vlp (Velmaro Project)|*.vlp"), "*.vlp (Velmaro Project) (*.vlp)");
}

TEST_F(FileCommandsTest, SaveAsWritesTheNamedProjectAndSaveFollowsIt) {
    TForm1& form = startEditor();
    // The dialog answers without an extension; Save As adds .vlp before writing.
    answerDialogs(inFolder("my work"));
    form.findChild<QAction*>(commandEntry(CommandId::SaveAs).objectName)->trigger();

    const QString file = inFolder("my work.vlp");
    EXPECT_EQ(statusText(), "Project saved.");
    EXPECT_EQ(vars().doc.project->fileName, file.toStdString());
    EXPECT_FALSE(vars().doc.project->hasChangedSinceLastSave());
    // The remembered Save As path is the name as chosen, before the extension is added.
    EXPECT_EQ(vars().services.appSettings.lastSaveAsPath, inFolder("my work").toStdString());
    ASSERT_TRUE(QFile::exists(file));

    // The next Save As starts at the saved file; Save writes it without a dialog.
    form.findChild<QAction*>(commandEntry(CommandId::SaveAs).objectName)->trigger();
    // This second Save As answers the same name and saves again; only where its dialog started
    // matters here.
    EXPECT_EQ(requests.back().start, file);
    requests.clear();
    // The added layer marks the project as changed, so Save has something to write.
    vars().doc.project->addLayer("More", true, true, false);
    const int layers = vars().doc.project->count();
    form.findChild<QAction*>(commandEntry(CommandId::SaveButton).objectName)->trigger();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(statusText(), "Project saved.");
    EXPECT_FALSE(vars().doc.project->hasChangedSinceLastSave());

    // A project loaded elsewhere starts the open dialog there.
    answerDialogs(file);
    // Loading the file back gives the saved layer count, which shows that Save wrote the added
    // layer.
    form.findChild<QAction*>(commandEntry(CommandId::OpenProject).objectName)->trigger();
    EXPECT_EQ(statusText(), "Project loaded.");
    EXPECT_EQ(vars().doc.project->count(), layers);
}

TEST_F(FileCommandsTest, SaveButtonWithoutANameAsksForOne) {
    TForm1& form = startEditor();
    answerDialogs({}); // cancelled
    form.findChild<QAction*>(commandEntry(CommandId::SaveButton).objectName)->trigger();
    // Exactly one dialog opens: the Save button asks for a name only because the project has none.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].filter, "*.vlp (Velmaro Project)|*.vlp");
    EXPECT_TRUE(vars().doc.project->fileName.empty());
    EXPECT_NE(statusText(), "Project saved.");
}

// Save As and the exports start beside the open project; a project never saved starts in the
// folder the user chose last, else in the pictures folder, else at home; never in the program
// folder, where the defaults point.
TEST_F(FileCommandsTest, DialogsStartBesideTheProjectOrInTheUsersFolders) {
    // HOME and the config folder point into a temporary folder, so the pictures folder and the
    // stored settings are under the test's control. Restore puts them back however the test ends,
    // even after an early ASSERT.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    struct Restore {
        QByteArray home, config;
        ~Restore() {
            qputenv("HOME", home);
            qputenv("XDG_CONFIG_HOME", config);
        }
    } restore{oldHome, oldConfig};

    TForm1& form = startEditor();
    answerDialogs({});
    // Opens three dialogs in a fixed order (Save As, Export Sheet, Export Palette) and returns
    // where each one started. Export Palette is a button, not a menu item.
    const auto starts = [&] {
        requests.clear();
        form.findChild<QAction*>(commandEntry(CommandId::SaveAs).objectName)->trigger();
        form.findChild<QAction*>(commandEntry(CommandId::ExportSheet).objectName)
            ->trigger(); // Export Sheet
        form.findChild<QAbstractButton*>(commandEntry(CommandId::ExportPalette).objectName)
            ->click(); // Export Palette
        std::vector<QString> found;
        for (const FileDialogRequest& r : requests) {
            found.push_back(r.start);
        }
        return found;
    };
    // The default file names joined to one folder, in the order starts() collects them.
    const auto in = [](const QString& folder) {
        return std::vector<QString>{folder + "/myProject.vlp", folder + "/Image.png",
                                    folder + "/colorPalette.png"};
    };
    EXPECT_EQ(starts(), in(home.path())) << "no pictures folder";
    ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
    EXPECT_EQ(starts(), in(home.filePath("Pictures")));

    ASSERT_TRUE(QDir(folder.path()).mkdir("art"));
    answerDialogs(inFolder("art/hero"));
    // Saving into art/hero gives the project a file name, and all three dialogs then start beside
    // it.
    form.runSaveAsCommand();
    answerDialogs({});
    EXPECT_EQ(starts(), (std::vector<QString>{inFolder("art/hero.vlp"), inFolder("art/Image.png"),
                                              inFolder("art/colorPalette.png")}));

    // A new project: the export folder the user chose stays, the project's does not.
    vars().doc.project->fileName.clear();
    // With no project file, Save As falls back to the last Save As path (kept without an
    // extension) and Export Sheet to the remembered export path. Export Palette has no remembered
    // path here, so it goes back to Pictures.
    vars().services.appSettings.lastImageExportPath = inFolder("art/sheet.png").toStdString();
    EXPECT_EQ(starts(), (std::vector<QString>{inFolder("art/hero"), inFolder("art/sheet.png"),
                                              home.filePath("Pictures/colorPalette.png")}));
}

// The disk fills up while the file is written: the error shows, the old file stays.
TEST_F(FileCommandsTest, FailedSaveShowsTheErrorAndKeepsTheOldFile) {
    TForm1& form = startEditor();
    answerDialogs(inFolder("kept.vlp"));
    form.runSaveAsCommand();
    const QByteArray previous = fileBytes(inFolder("kept.vlp"));
    ASSERT_FALSE(previous.isEmpty());
    vars().doc.project->addLayer("More", true, true, false);

    // RLIMIT_FSIZE caps any file this process writes at 64 bytes. SIGXFSZ is ignored, so an
    // oversized write fails with an error instead of ending the process.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    // All three save paths run under the limit. Their status texts are stored and only checked
    // after the limit and the handler are restored, so nothing the test framework writes meets the
    // cap.
    form.saveCommand();
    const std::string afterSave = statusText();
    form.saveButtonCommand();
    const std::string afterButton = statusText();
    form.runSaveAsCommand();
    const std::string afterSaveAs = statusText();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    for (const std::string& text : {afterSave, afterButton, afterSaveAs}) {
        EXPECT_EQ(text, "Error while saving the Project!");
    }
    EXPECT_EQ(fileBytes(inFolder("kept.vlp")), previous);
    // A failed save leaves the project marked as changed.
    EXPECT_TRUE(vars().doc.project->hasChangedSinceLastSave());
}

TEST_F(FileCommandsTest, PaletteRoundTripsThroughPillow) {
    TForm1& form = startEditor();
    // Each entry gets a distinct 24-bit colour: entry 0 is 0x405060 and entry 1 is 0x415263. The
    // mask keeps only the low three bytes.
    for (int i = 0; i < paletteColorCount; ++i) {
        vars().doc.colorPalette[std::size_t(i)] = TColor(i * 0x010203 + 0x405060) & 0xFFFFFF;
    }
    const ColorPaletteEntries exported = vars().doc.colorPalette;
    answerDialogs(inFolder("palette"));
    form.exportPalette();
    ASSERT_TRUE(QFile::exists(inFolder("palette.png")));
    EXPECT_EQ(runProcess("pngcheck", {"-q", inFolder("palette.png")}).exitCode, 0);

    // The script prints one pixel per line as uppercase hex with alpha last, so every entry is
    // expected to come out opaque.
    const ScriptRun read = runPythonScript("palette_png.py", {"read", inFolder("palette.png")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QList<QByteArray> pixels = read.out.trimmed().split('\n');
    ASSERT_EQ(pixels.size(), paletteColorCount);
    for (int i = 0; i < paletteColorCount; ++i) {
        const TColor c = exported[std::size_t(i)];
        const QByteArray expected = QStringLiteral("%1%2%3FF")
                                        .arg(redOf(c), 2, 16, QLatin1Char('0'))
                                        .arg(greenOf(c), 2, 16, QLatin1Char('0'))
                                        .arg(blueOf(c), 2, 16, QLatin1Char('0'))
                                        .toUpper()
                                        .toLatin1();
        ASSERT_EQ(pixels[i], expected) << "entry " << i;
    }

    // The palette is zeroed first, so a match after the import can only come from the file.
    vars().doc.colorPalette.fill(0);
    answerDialogs(inFolder("palette.png"));
    form.importPalette();
    EXPECT_EQ(vars().doc.colorPalette, exported);
}

TEST_F(FileCommandsTest, PaletteImportTakesColoursWithoutAlphaAndRefusesOtherSizes) {
    TForm1& form = startEditor();
    const ColorPaletteEntries before = vars().doc.colorPalette;
    // The script writes a PNG of the given size. The size-16 file is refused with the wrong-size
    // message and leaves the palette unchanged.
    ASSERT_EQ(runPythonScript("palette_png.py", {"write", inFolder("small.png"), "16"}).exitCode,
              0);
    answerDialogs(inFolder("small.png"));
    form.importPalette();
    EXPECT_EQ(statusText(), wrongPngSizeMessage);
    EXPECT_EQ(vars().doc.colorPalette, before);

    // A size-20 file is accepted. The sampled entries follow the script's formula; for example,
    // entry 399 is red 233, green 72, blue 62.
    ASSERT_EQ(runPythonScript("palette_png.py", {"write", inFolder("pillow.png"), "20"}).exitCode,
              0);
    answerDialogs(inFolder("pillow.png"));
    form.importPalette();
    for (int i : {0, 1, 2, 3, 199, 399}) {
        const int r = (i * 7) % 256, g = (i * 13 + 5) % 256, b = (i * 29 + 11) % 256;
        EXPECT_EQ(vars().doc.colorPalette[std::size_t(i)], rgbColor(r, g, b)) << "entry " << i;
    }
}

TEST_F(FileCommandsTest, GifExportChecksEntriesAndWritesAnAnimationGifsicleReads) {
    TForm1& form = startEditor();
    // The GIF export opens no dialog; it writes into the program folder under a fixed name.
    const QString gif = QString::fromStdString(vars().services.programFolder + "myAnimation.gif");
    vars().doc.animationList.clear();
    form.exportGifCommand();
    EXPECT_EQ(statusText(), "Please add animation list entries!");

    // Each entry is a cell, then @ and a delay in milliseconds, as the gifsicle delays below show.
    // A malformed cell stops the export without writing a file, and the message differs from the
    // empty-list one.
    vars().doc.animationList = {"#0.0@100", "#x.0@100"};
    form.exportGifCommand();
    EXPECT_FALSE(QFile::exists(gif));
    EXPECT_NE(statusText(), "Please add animation list entries!");
    vars().doc.animationList = {"#0.0@100", "#99.0@100"};
    form.exportGifCommand();
    EXPECT_FALSE(QFile::exists(gif)) << "a cell outside the sheet";

    // Three frames at 100, 250 and 40 ms must come back as three images with delays of 0.10 s,
    // 0.25 s and 0.04 s, looping forever.
    vars().doc.animationList = {"#0.0@100", "#1.0@250", "#0.1@40"};
    form.exportGifCommand();
    const ProcessRun info = runProcess("gifsicle", {"--info", gif});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    const QString text = QString::fromUtf8(info.out);
    EXPECT_TRUE(text.contains("3 images")) << text.toStdString();
    EXPECT_TRUE(text.contains("loop forever")) << text.toStdString();
    for (const char* delay : {"delay 0.10s", "delay 0.25s", "delay 0.04s"}) {
        EXPECT_TRUE(text.contains(delay)) << delay;
    }
    // The last log line names the written file.
    EXPECT_EQ(vars().services.logLines.snapshot().back(),
              "Animation saved to :" + gif.toStdString());
}

TEST_F(FileCommandsTest, SheetAndIconCommandsNeedAVisibleCurrentLayer) {
    TForm1& form = startEditor();
    answerDialogs(inFolder("sheet"));
    // An exported sheet has the document's image size in pixels.
    form.exportPicture(false);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(readPngSize(inFolder("sheet.png").toStdString(), w, h));
    EXPECT_EQ(TPoint(int(w), int(h)), vars().doc.imageSize);

    // A sheet of the wrong size is refused; the right size replaces the layer's sheet.
    answerDialogs(inFolder("sheet.png"));
    // The working image is whitened, so a successful import shows up as a layer pixel that isn't
    // white.
    vars().doc.currentImage.clear(opaqueWhite);
    form.importPicture(false);
    EXPECT_NE(vars().doc.project->currentLayer().image.pixel(0, 0), opaqueWhite);
    answerDialogs(inFolder("sheet.png"));
    // The same sheet imported as an icon is refused because of its size.
    form.importPicture(true);
    EXPECT_EQ(statusText(), wrongPngSizeMessage);

    vars().doc.project->currentLayer().visible = false;
    // With the layer hidden, Clear Sheet refuses to act.
    form.clearSheet();
    EXPECT_EQ(statusText(), "You can only apply this to visible layers!");
    // With no current layer, every export and import, sheet or icon, must refuse before opening a
    // dialog, which the empty request list confirms.
    vars().doc.project->current = -1;
    requests.clear();
    for (auto command : {&TForm1::exportPicture, &TForm1::importPicture}) {
        for (bool icon : {false, true}) {
            (form.*command)(icon);
            EXPECT_EQ(statusText(), "Please select a layer first!");
        }
    }
    EXPECT_TRUE(requests.empty());
}

TEST(PaletteClicks, PointsMapInsideThePalette) {
    // The cases trace cells 16 pixels wide, 20 to a row: (17, 1) is entry 1 and (321, 17) is entry
    // 39. (0, 0) and (-5, 1) give entry 0, points past the right edge stay in the row's last
    // column, and points below the grid give entry 399.
    const std::pair<TPoint, int> cases[] = {
        {{1, 1}, 0},    {{16, 16}, 0},   {{17, 1}, 1},      {{0, 0}, 0},       {{-5, 1}, 0},
        {{321, 1}, 19}, {{321, 17}, 39}, {{305, 305}, 399}, {{321, 321}, 399}, {{1, 330}, 399}};
    for (const auto& [point, index] : cases) {
        EXPECT_EQ(paletteIndexAt(point), index) << point.x << "," << point.y;
    }
}

TEST_F(FileCommandsTest, PaletteClicksPickAndStoreColours) {
    TForm1& form = startEditor();
    auto* palette = form.findChild<QWidget*>(names::colorPalettePicture);
    ASSERT_NE(palette, nullptr);
    // Sends a press straight to the palette widget, with its global position computed from the
    // local one so the two agree.
    auto press = [&](QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(QEvent::MouseButtonPress, at, palette->mapToGlobal(at), button, button,
                          modifiers);
        QApplication::sendEvent(palette, &event);
    };
    TAppSettings& s = vars().services.appSettings;
    vars().doc.colorPalette[21] = 0x123456;
    // A plain left click at (20, 20) lands on entry 21 and takes that entry as the primary colour.
    press({20, 20}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(s.primaryColor, 0x123456u);
    s.secondaryColor = 0x0000FF;
    press({321, 20}, Qt::RightButton, Qt::ControlModifier); // the frame column: entry 39
    // Control with the right button stores the secondary colour into the entry, and the
    // neighbouring entry is left alone.
    EXPECT_EQ(vars().doc.colorPalette[39], 0x0000FFu);
    EXPECT_NE(vars().doc.colorPalette[40], 0x0000FFu);
}

} // namespace
