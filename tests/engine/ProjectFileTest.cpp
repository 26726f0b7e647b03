/*
 * Round-trip and robustness tests for saving and loading project files through saveProject,
 * loadProject and saveProjectUnderItsName. Each test builds a project in the engine's shared
 * vars() and saves it into the fixture's folder. It then checks the bytes directly, through the
 * outside vlp_reader.py script, or by loading them back and comparing OpenState snapshots. The
 * fixture is also the engine view, so a load that changes the image mode calls
 * refreshAfterModeChange, which records the call and rebuilds document state. Damaged files are
 * made by patching fixed byte offsets of a saved file with put32 and putField.
 */
#include "engine/ProjectFile.h"

#include "EngineFixture.h"
#include "PythonScript.h"
#include "TestFiles.h"
#include "engine/DocumentProject.h"
#include "engine/GeneralRoutines.h"
#include "engine/NullEngineView.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds 25 entries row by row over a 5 x 5 grid, each as "#column.row@100": "#0.0@100",
// "#1.0@100", and so on up to "#4.4@100".
std::vector<std::string> defaultAnimationEntries() {
    std::vector<std::string> entries;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            std::string entry = "#";
            entry += std::to_string(column) + "." + std::to_string(row) + "@100";
            entries.push_back(entry);
        }
    }
    return entries;
}

// Everything a load may change, for comparing before and after.
struct OpenState {
    // Compared by address, so equality also shows that the open project object was not replaced.
    const TVLProject* project = nullptr;
    std::vector<std::string> names;
    std::vector<bool> visible;
    std::vector<Bitmap32> images;
    std::vector<Bitmap32> icons;
    int current = 0;
    std::string fileName;
    int mode = 0;
    TPoint imageSize, cellSize, lastCell, currentCell;
    std::vector<std::string> animation;
    TilePreviewGrid tileGrid{};
    std::int32_t workTime = 0;
    std::string projectId;
    std::string selection;
    std::array<TColor, paletteColorCount> palette{};
    // Defaulted equality compares every member in turn, so two snapshots are equal only if all
    // fields match.
    bool operator==(const OpenState&) const = default;
};

// Copies each layer's name, visibility, image and icon in layer order, plus the document and
// settings fields a load may overwrite.
OpenState openState() {
    const Vars& v = vars();
    OpenState s;
    s.project = v.doc.project.get();
    for (const auto& layer : v.doc.project->layers) {
        s.names.push_back(layer->name);
        s.visible.push_back(layer->visible);
        s.images.push_back(layer->image);
        s.icons.push_back(layer->icon);
    }
    s.current = v.doc.project->current;
    s.fileName = v.doc.project->fileName;
    s.mode = v.services.appSettings.imageMode;
    s.imageSize = v.doc.imageSize;
    s.cellSize = v.doc.cellSize;
    s.lastCell = v.doc.lastCell;
    s.currentCell = v.doc.currentCell;
    s.animation = v.doc.animationList;
    s.tileGrid = v.doc.tilePreviewGrid;
    s.workTime = v.doc.workTime;
    s.projectId = v.doc.projectId;
    s.selection = v.doc.selectedSubImages;
    s.palette = v.doc.colorPalette;
    return s;
}

// The parts a saved and loaded project must have in common.
OpenState withoutIdentity(OpenState s) {
    // A loaded project is a new object carrying the path it was read from, so these two are
    // cleared before comparing with the state taken before saving.
    s.project = nullptr;
    s.fileName.clear();
    return s;
}

// Writes the value little-endian, low byte first: 500 becomes F4 01 00 00. The four bytes must
// already lie inside the array.
void put32(QByteArray& bytes, int offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = char(std::uint32_t(value) >> (8 * i));
    }
}

// Reads from the highest byte down, so each shift moves earlier bytes up: F4 01 00 00 gives 500,
// and FF FF FF FF gives -1.
std::int32_t get32(const QByteArray& bytes, int offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    }
    return std::int32_t(value);
}

// Writes a length byte followed by the text with no terminator. Bytes after it keep their old
// values, so a shorter text leaves the old tail in place.
void putField(QByteArray& bytes, int offset, const std::string& text) {
    bytes[offset] = char(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[offset + 1 + int(i)] = text[i];
    }
}

// Hex MD5 of the raw pixel buffer, in the same form as the imageMd5 and iconMd5 strings the reader
// script reports.
QByteArray md5(const Bitmap32& bitmap) {
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(bitmap.bits()),
                                                   qsizetype(bitmap.byteCount())),
                                    QCryptographicHash::Md5)
        .toHex();
}

void paintPattern(Bitmap32& bitmap, std::uint32_t seed) {
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // Multiplying by an odd constant is one-to-one modulo 2^32, so two different seeds
            // give different values at every pixel, and a swapped or misplaced layer changes its
            // hash.
            bitmap.setPixel(x, y, (seed * 2654435761u) ^ std::uint32_t(x * 7919 + y * 104729));
        }
    }
}

} // namespace

class ProjectFileTest : public EngineFixture, public NullEngineView {
protected:
    // defaultAnimList is seeded because refreshForMode copies it into animationList on a switch to
    // animation mode. The starting tile grid is kept as the one restored for tile-set mode.
    // setEngineView routes mode changes made by loadProject to this fixture.
    void SetUp() override {
        EngineFixture::SetUp();
        vars().doc.defaultAnimList = defaultAnimationEntries();
        defaultTileGrid = vars().doc.tilePreviewGrid;
        setEngineView(this);
    }

    // Records showWindows for each mode change, so tests can tell a load that switched mode (true)
    // from one that kept it (false).
    void refreshAfterModeChange(bool showWindows) override {
        modeChanges.push_back(showWindows);
        refreshForMode();
    }

    // What the main window's mode change does, as far as the engine can see it.
    void refreshForMode() {
        Vars& v = vars();
        const auto mode = TImageMode(v.services.appSettings.imageMode);
        // In custom mode the grid is rebuilt from the lastCell and cellSize the load has just set;
        // other modes use their fixed geometry.
        useGeometry(mode == imCustom
                        ? customGeometry(v.doc.lastCell.x + 1, v.doc.lastCell.y + 1, v.doc.cellSize)
                        : geometryOfMode(mode),
                    mode);
        if (mode == imAnimation) {
            v.doc.animationList = v.doc.defaultAnimList;
        } else if (mode == imCustom) {
            v.doc.animationList.clear();
        } else if (mode == imTileSet) {
            v.doc.tilePreviewGrid = defaultTileGrid;
        }
        v.doc.workTime = 0;
        v.doc.projectId = randomId(255);
        // One '0' per cell: a lastCell of {4, 3} gives 5 x 4 = 20 characters.
        v.doc.selectedSubImages.assign(std::size_t((v.doc.lastCell.x + 1) * (v.doc.lastCell.y + 1)),
                                       '0');
        v.doc.project = newDocumentProject(v);
    }

    TVLProject& newCustomProject(int columns, int rows, TPoint cell) {
        // Also sizes the selection to columns times rows characters of '0', as refreshForMode does
        // for custom mode.
        TVLProject& p = newProject(customGeometry(columns, rows, cell), imCustom, false);
        vars().doc.selectedSubImages.assign(std::size_t(columns * rows), '0');
        return p;
    }

    std::string path(const std::string& name) const {
        // Joins the name to the fixture's temporary folder.
        return folder.path().toStdString() + "/" + name;
    }

    std::vector<bool> modeChanges;
    TilePreviewGrid defaultTileGrid{};
};

TEST_F(ProjectFileTest, SpriteSheetProjectRoundTripsAndMatchesTheLayout) {
    TVLProject& p = newProject(imSpriteSheet);
    Vars& v = vars();
    v.doc.animationList = defaultAnimationEntries();
    v.doc.workTime = 3725;
    v.doc.projectId = randomId(255);
    v.doc.selectedSubImages = "010000000001";
    v.doc.tilePreviewGrid[2][3] = {11, 0};
    for (int i = 0; i < paletteColorCount; ++i) {
        // Masked to 24 bits; entry 5 is 5 x 0x010203 = 0x050A0F, which the reader check below
        // expects.
        v.doc.colorPalette[std::size_t(i)] = TColor(i * 0x010203) & 0xFFFFFF;
    }
    p.layer(0).image.setPixel(0, 0, 0x80FF2010);
    // A non-ASCII name shows that the encoding survives both the reader script and the reload.
    p.layer(0).name = "Ünïcode Layer";
    p.layer(2).visible = false;
    p.current = 1;
    v.doc.currentCell = {-1, -1};
    const OpenState saved = openState();

    const std::string file = path("sheet.vlp");
    ASSERT_TRUE(saveProject(p, file));
    EXPECT_EQ(p.fileName, file);
    EXPECT_FALSE(p.changed);
    // The size is fixed by this mode's geometry and three layers, so any change to the layout
    // shows up here first.
    EXPECT_EQ(readFileBytes(file).size(), 134656);

    // The reader gets the service API key so that it can verify the stored hash, reported as
    // hashOk.
    const ScriptRun reader =
        runPythonScript("vlp_reader.py", {QString::fromStdString(file),
                                          QString::fromStdString(v.services.service.apiKey)});
    ASSERT_EQ(reader.exitCode, 0) << reader.err.toStdString();
    const QJsonObject outside = QJsonDocument::fromJson(reader.out).object();
    EXPECT_EQ(outside["magic"].toString(), "80feffff");
    EXPECT_EQ(outside["mode"].toInt(), 0);
    EXPECT_EQ(outside["current"].toInt(), 1);
    EXPECT_EQ(outside["currentCell"].toArray(), (QJsonArray{-1, -1}));
    EXPECT_EQ(outside["animCountField"].toInt(), 24);
    EXPECT_EQ(outside["tileGrid"].toArray()[2].toArray()[3].toArray(), (QJsonArray{11, 0}));
    EXPECT_TRUE(outside["hashOk"].toBool());
    EXPECT_EQ(outside["workTime"].toInt(), 3725);
    EXPECT_EQ(outside["projectId"].toString().toStdString(), v.doc.projectId);
    EXPECT_EQ(outside["selection"].toString(), "010000000001");
    EXPECT_EQ(outside["palette"].toArray()[5].toInt(), 0x050A0F);
    const QJsonArray layers = outside["layers"].toArray();
    ASSERT_EQ(layers.size(), 3);
    EXPECT_EQ(layers[0].toObject()["name"].toString(), QString::fromUtf8("Ünïcode Layer"));
    // toInteger is used because 0x80FF2010 is above the largest int and would not survive toInt.
    EXPECT_EQ(layers[0].toObject()["firstPixel"].toInteger(), 0x80FF2010);
    EXPECT_EQ(layers[2].toObject()["visible"].toInt(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layers[i].toObject()["imageMd5"].toString().toLatin1(), md5(p.layer(i).image));
        EXPECT_EQ(layers[i].toObject()["iconMd5"].toString().toLatin1(), md5(p.layer(i).icon));
    }

    // Opening a project in another mode first forces the load to switch mode, so exactly one
    // change with showWindows true is expected.
    newProject(imAnimation);
    ASSERT_TRUE(loadProject(file));
    EXPECT_EQ(modeChanges, std::vector<bool>{true});
    EXPECT_EQ(withoutIdentity(openState()), withoutIdentity(saved));
    TVLProject& loaded = *vars().doc.project;
    EXPECT_EQ(loaded.fileName, file);
    EXPECT_FALSE(loaded.changed);
    EXPECT_EQ(vars().doc.animCell.y, 0) << "the icon was the current cell";
    for (int i = 0; i < loaded.count(); ++i) {
        // Each loaded layer starts with a single undo step, which holds the loaded state.
        EXPECT_EQ(loaded.layer(i).steps.size(), 1u);
    }
    loaded.current = 0;
    // Undoing on layer 0 must keep the loaded pixel rather than go back to a blank image.
    applyLayerStep(vars(), loaded.undoLayer());
    EXPECT_EQ(loaded.layer(0).image.pixel(0, 0), 0x80FF2010u) << "undo stops at the loaded state";
}

TEST_F(ProjectFileTest, CustomProjectRoundTripsWithTheFilesGeometry) {
    TVLProject& p = newCustomProject(5, 4, {40, 30});
    Vars& v = vars();
    for (int i = 0; i < p.count(); ++i) {
        // Each starting layer gets its own seed, so the round trip compares distinct pixels.
        paintPattern(p.layer(i).image, std::uint32_t(i + 1));
    }
    p.addLayer("Second", true, true, false);
    paintPattern(p.layer(1).image, 99);
    paintPattern(p.layer(1).icon, 98);
    p.current = 0;
    v.doc.currentCell = {3, 2};
    v.doc.workTime = 12;
    v.doc.projectId = "abc";
    // 20 characters, one per cell of the 5 x 4 grid, with only the last cell selected.
    v.doc.selectedSubImages = std::string(19, '0') + "1";
    v.doc.animationList.clear();
    const OpenState saved = openState();

    const std::string file = path("custom.vlp");
    // Before any save the project has no file name, so saving under its name fails.
    EXPECT_FALSE(saveProjectUnderItsName(p)) << "no file name yet";
    ASSERT_TRUE(saveProject(p, file));
    // Marking it changed again shows that saving under the now recorded name clears the flag.
    p.changed = true;
    EXPECT_TRUE(saveProjectUnderItsName(p));
    EXPECT_FALSE(p.changed);
    const QByteArray bytes = readFileBytes(file);
    EXPECT_EQ(get32(bytes, 553), -1) << "an empty animation list is stored as count -1";
    // Two layers, each with 4353 fixed bytes (256 + 32 x 32 x 4 + 1, as in layerSize below) plus
    // 200 x 120 x 4 image bytes, follow 4605 bytes of everything else.
    EXPECT_EQ(bytes.size(), 4605 + 2 * (4353 + 4 * 200 * 120));
    const ScriptRun reader =
        runPythonScript("vlp_reader.py", {QString::fromStdString(file),
                                          QString::fromStdString(v.services.service.apiKey)});
    ASSERT_EQ(reader.exitCode, 0) << reader.err.toStdString();
    // 5 columns of 40 and 4 rows of 30 give an image of 200 x 120.
    EXPECT_EQ(QJsonDocument::fromJson(reader.out).object()["imageSize"].toArray(),
              (QJsonArray{200, 120}));

    // Loading into a sprite-sheet project makes the file's custom geometry replace the open one.
    newProject(imSpriteSheet);
    ASSERT_TRUE(loadProject(file));
    EXPECT_EQ(withoutIdentity(openState()), withoutIdentity(saved));
    EXPECT_EQ(vars().doc.imageSize, (TPoint{200, 120}));
    // lastCell holds the last column and row index: 5 - 1 and 4 - 1.
    EXPECT_EQ(vars().doc.lastCell, (TPoint{4, 3}));
    EXPECT_EQ(vars().doc.animCell.y, 2);

    ASSERT_TRUE(loadProject(file));
    EXPECT_EQ(modeChanges, (std::vector<bool>{true, false})) << "same mode: windows stay";
}

TEST_F(ProjectFileTest, LoadAddsEveryLayerPastTheLimitWithUniqueNames) {
    TVLProject& p = newCustomProject(1, 1, {10, 10});
    // Grows the project to 60 layers.
    while (p.count() < 60) {
        p.addLayer("L", true, true, true);
    }
    p.layer(0).name = "A";
    // On load the first duplicate keeps its name and the second becomes "A2".
    p.layer(1).name = "A";
    ASSERT_TRUE(saveProject(p, path("many.vlp")));
    ASSERT_TRUE(loadProject(path("many.vlp")));
    const TVLProject& loaded = *vars().doc.project;
    ASSERT_EQ(loaded.count(), 60);
    EXPECT_EQ(loaded.layer(0).name, "A");
    EXPECT_EQ(loaded.layer(1).name, "A2");
}

namespace {

// VmRSS is given in kB, so "VmRSS:   1234 kB" yields 1234 x 1024 = 1263616 bytes. It returns 0 if
// no such line is found.
std::size_t residentBytes() {
    QFile status("/proc/self/status");
    EXPECT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toULongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

TEST_F(ProjectFileTest, ThousandsOfAlikeLayersLoadFastInMemoryThatFollowsThePixels) {
    const int layers = 2000;
    TVLProject& p = newCustomProject(1, 1, {10, 10});
    // 1999 copies of layer 0's image and icon are appended in one call, which makes 2000 layers.
    std::vector<TLoadedLayer> blank(layers - 1);
    for (TLoadedLayer& l : blank) {
        l = {"L", p.layer(0).image, p.layer(0).icon, true};
    }
    p.appendLoadedLayers(std::move(blank));
    // Every name is set to "L", so the load has to make all 2000 names unique.
    for (int i = 0; i < layers; ++i) {
        p.layer(i).name = "L";
    }
    ASSERT_TRUE(saveProject(p, path("alike.vlp")));
    const std::size_t fileBytes = std::size_t(readFileBytes(path("alike.vlp")).size());
    // Replaces the 2000-layer project before the baseline is taken, so the load starts from a
    // fresh project.
    vars().doc.project = newDocumentProject(vars());

    const std::size_t residentBefore = residentBytes();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(loadProject(path("alike.vlp")));
    EXPECT_LT(timer.elapsed(), 20000) << "with a margin for a loaded machine";
    // std::min keeps the unsigned subtraction from wrapping if resident memory shrank during the
    // load. Growth must stay under 20 times the file size.
    EXPECT_LT(residentBytes() - std::min(residentBefore, residentBytes()), 20 * fileBytes);

    const TVLProject& loaded = *vars().doc.project;
    ASSERT_EQ(loaded.count(), layers);
    EXPECT_EQ(loaded.layer(0).name, "L");
    EXPECT_EQ(loaded.layer(1).name, "L2");
    // A duplicate at index i above 0 is named "L" followed by i + 1, from L2 up to L2000.
    EXPECT_EQ(loaded.layer(layers - 1).name, "L" + std::to_string(layers));
}

TEST_F(ProjectFileTest, LongNamesLoadWholeAndKeepTheirLastCharacter) {
    // 255 × "é" in Windows-1252 fills the name field; 254 × "a", a blank and "b" is cut to end in
    // the blank, which must not survive to be trimmed by the next load.
    const std::string accents(255, '\xE9');
    const std::string blankBeforeCut = std::string(254, 'a') + " b";
    TVLProject& p = newCustomProject(1, 1, {10, 10});
    p.addLayer("second", true, true, false);
    ASSERT_TRUE(saveProject(p, path("names.vlp")));
    QByteArray bytes = readFileBytes(path("names.vlp"));
    // The first layer's name field starts with the length byte 5, followed by "Layer".
    const int firstName = int(bytes.indexOf(QByteArray("\x05Layer")));
    ASSERT_GT(firstName, 0);
    putField(bytes, firstName, accents);
    writeFileBytes(path("names.vlp"), bytes);

    ASSERT_TRUE(loadProject(path("names.vlp")));
    std::string expected;
    for (int i = 0; i < 255; ++i) {
        // Each 0xE9 byte loads as "é", two bytes in UTF-8, so the expected name is 510 bytes long.
        expected += "\xC3\xA9";
    }
    EXPECT_EQ(vars().doc.project->layer(0).name, expected);
    EXPECT_EQ(vars().doc.project->layer(1).name, "second");

    vars().doc.project->current = 1;
    vars().doc.project->setCurrentLayerName(blankBeforeCut);
    EXPECT_EQ(vars().doc.project->getLayerName(), std::string(254, 'a'));
    ASSERT_TRUE(saveProject(*vars().doc.project, path("names2.vlp")));
    ASSERT_TRUE(loadProject(path("names2.vlp")));
    EXPECT_EQ(vars().doc.project->layer(1).name, std::string(254, 'a'));
}

TEST_F(ProjectFileTest, WorkTimeThatFailsItsHashRestartsUnderANewIdentity) {
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> tamper;
    };
    // Mode-3 project of one 10 x 10 cell and one layer: the work time follows the layers.
    const int workTimeOffset = 1465 + 4353 + 400 + 256;
    // The first case leaves the bytes alone and changes the key the load checks against; the
    // second edits the stored time. Either way the stored hash no longer matches.
    const Case cases[] = {
        {"hash made with another key",
         [](QByteArray&) { vars().services.service.apiKey = "other"; }},
        {"work time edited", [&](QByteArray& b) { put32(b, workTimeOffset, 999999); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVLProject& p = newCustomProject(1, 1, {10, 10});
        vars().doc.workTime = 500;
        vars().doc.projectId = "kept";
        ASSERT_TRUE(saveProject(p, path("time.vlp")));
        QByteArray bytes = readFileBytes(path("time.vlp"));
        // Confirms the offset before tampering: the field must hold the 500 just saved.
        ASSERT_EQ(get32(bytes, workTimeOffset), 500);
        c.tamper(bytes);
        writeFileBytes(path("time.vlp"), bytes);

        // The load still succeeds; only the work time restarts at 0, and a new 255-character
        // identity replaces "kept".
        ASSERT_TRUE(loadProject(path("time.vlp")));
        EXPECT_EQ(vars().doc.workTime, 0);
        EXPECT_EQ(vars().doc.projectId.size(), 255u);
        EXPECT_NE(vars().doc.projectId, "kept");
    }
}

TEST_F(ProjectFileTest, DamagedOrHostileFilesLeaveTheOpenProjectAsItWas) {
    // Fixture: mode 3, 2 x 2 cells of 10 x 10, two animation entries, two layers.
    TVLProject& source = newCustomProject(2, 2, {10, 10});
    source.addLayer("Top", true, true, false);
    vars().doc.animationList = {"#0.0@100", "#1.1@50"};
    const std::string fixture = path("fixture.vlp");
    ASSERT_TRUE(saveProject(source, fixture));
    const QByteArray good = readFileBytes(fixture);
    // A 256-byte name field, a 20 x 20 x 4 image (2 x 2 cells of 10), a 32 x 32 x 4 icon and one
    // visibility byte: 5953 bytes per layer.
    const int layerSize = 256 + 20 * 20 * 4 + 32 * 32 * 4 + 1;
    const int images = 1205 + 2 * 256; // the "AImages" tag
    // images is 1717, so x is 1717 + 260 + 2 x 5953 = 13883, and the good file is 3140 bytes
    // longer, 17023 in all.
    const int x = images + 260 + 2 * layerSize;
    ASSERT_EQ(good.size(), x + 3140);

    using Tamper = std::function<void(QByteArray&)>;
    auto cut = [](int size) { return Tamper([=](QByteArray& b) { b.truncate(size); }); };
    auto int32At = [](int offset, std::int32_t value) {
        return Tamper([=](QByteArray& b) { put32(b, offset, value); });
    };
    auto fieldAt = [](int offset, std::string text) {
        return Tamper([=](QByteArray& b) { putField(b, offset, text); });
    };
    // A section of `tag` with `bodySize` zero bytes, placed right after the magic.
    auto sectionFirst = [](std::string tag, int bodySize) {
        return Tamper([=](QByteArray& b) {
            // The tag sits in a zero-filled 256-byte name field, followed by a zeroed body.
            QByteArray section(256 + bodySize, '\0');
            putField(section, 0, tag);
            // Offset 4 places the section right after the magic, ahead of the geometry.
            b.insert(4, section);
        });
    };
    struct Case {
        const char* name;
        Tamper tamper;
    };
    // Each case patches a fresh copy of the good file. The offsets depend on this fixture's layout
    // and must move if the fixture changes.
    const Case cases[] = {
        {"wrong magic", int32At(0, 0x12345678)},
        {"magic only", cut(4)},
        {"no layers section", cut(images)},
        {"empty", cut(0)},
        {"torn magic", cut(2)},
        {"inside the first tag", cut(100)},
        {"inside the geometry", cut(280)},
        {"inside the animation entries", cut(700)},
        {"inside the tile grid", cut(1400)},
        {"inside a layer", cut(images + 260 + layerSize + 3000)},
        {"inside the work time", cut(x + 300)},
        {"inside the selection", cut(x + 1100)},
        {"inside the palette", cut(x + 2000)},
        {"inside the last tag", cut(good.size() - 1600 - 10)},
        {"layer count 0x7FFFFFFF", int32At(images + 256, 0x7FFFFFFF)},
        {"layer count -2", int32At(images + 256, -2)},
        {"entry count 0x7FFFFFFF", int32At(553, 0x7FFFFFFF)},
        {"mode 7", [](QByteArray& b) { b[260] = 7; }},
        {"cell width 0", int32At(269, 0)},
        {"cell width -1", int32At(269, -1)},
        {"cell width 100000", int32At(269, 100000)},
        {"image width 100000", int32At(261, 100000)},
        {"image not cells times cell size", int32At(265, 21)},
        {"13 columns",
         [](QByteArray& b) {
             // A width of 130 equals 13 cells of 10, so the width check passes and only the column
             // count is out of range.
             put32(b, 261, 130);
             put32(b, 277, 12);
         }},
        {"current cell outside the grid", int32At(289, 2)},
        {"tile column 12", int32At(1069 + 256 + 8 * (7 * 3 + 4), 12)},
        {"tile row -1", int32At(1069 + 256 + 4, -1)},
        {"animation entry outside the grid", fieldAt(557, "#12.0@100")},
        {"animation entry not a number", fieldAt(557 + 256, "#a.0@100")},
        {"selection too short", fieldAt(x + 1028, "00")},
        {"selection not 0 or 1", fieldAt(x + 1028, "0x00")},
        {"geometry after another section", sectionFirst("AColorPalette", 1600)},
    };

    // The project that must survive: a sprite sheet with its own file name, animation list and id,
    // unlike anything in the fixture.
    TVLProject& open = newProject(imSpriteSheet);
    open.fileName = "open.vlp";
    vars().doc.animationList = defaultAnimationEntries();
    vars().doc.projectId = "open";
    const OpenState before = openState();
    const std::string hostile = path("hostile.vlp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        c.tamper(bytes);
        writeFileBytes(hostile, bytes);
        QElapsedTimer timer;
        timer.start();
        // Every tampered file must be refused, quickly enough that no claimed count such as
        // 0x7FFFFFFF is allocated or looped over.
        EXPECT_FALSE(loadProject(hostile));
        EXPECT_LT(timer.elapsed(), 10000) << "no work for the sizes the file claims";
        // Every OpenState field, the project pointer included, must be as before.
        EXPECT_TRUE(openState() == before);
    }
    EXPECT_FALSE(loadProject(path("missing.vlp")));
    EXPECT_TRUE(openState() == before);
    // No refused load got as far as a mode change.
    EXPECT_TRUE(modeChanges.empty());

    QByteArray unknownFirst = good;
    // With a zero-length body, only the 256-byte tag is inserted ahead of the geometry.
    sectionFirst("ANewerSection", 0)(unknownFirst);
    writeFileBytes(hostile, unknownFirst);
    EXPECT_TRUE(loadProject(hostile)) << "an unknown block is passed over";
    // The layers after the skipped block are still read.
    EXPECT_EQ(vars().doc.project->layer(1).name, "Top");
}

TEST_F(ProjectFileTest, FailedSaveKeepsThePreviousFile) {
    TVLProject& p = newCustomProject(1, 1, {10, 10});
    const std::string file = path("kept.vlp");
    ASSERT_TRUE(saveProject(p, file));
    const QByteArray previous = readFileBytes(file);
    for (int i = 0; i < 5; ++i) {
        // Five more layers, each at least 4353 + 400 bytes, make the new file too large for the
        // limit set below.
        p.addLayer("More", true, true, false);
    }

    // The disk fills up half-way through the new file.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the size limit sends SIGXFSZ, which ends the process by default. Ignoring it
    // makes the write fail with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The limit allows 5000 bytes beyond the old file, less than the added layers need.
    small.rlim_cur = rlim_t(previous.size() + 5000);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool savedNow = saveProject(p, file);
    // The limit and the handler are put back right after the save, before any check can stop the
    // test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(savedNow);
    // The old file must still hold its previous bytes, and the project must stay marked as
    // changed.
    EXPECT_EQ(readFileBytes(file), previous);
    EXPECT_TRUE(p.changed);
    // A path inside a folder that does not exist must fail too.
    EXPECT_FALSE(saveProject(p, path("no such folder/x.vlp")));
}

TEST_F(ProjectFileTest, SaveKeepsTheModeOfTheFileItReplaces) {
    TVLProject& p = newCustomProject(1, 1, {10, 10});
    const std::string file = path("kept mode.vlp");
    const auto modeOf = [&] {
        struct stat found {};
        EXPECT_EQ(::stat(file.c_str(), &found), 0);
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
        return found.st_mode & 07777;
    };
    // Only root may replace a file it cannot write; the others are refused before any mode.
    std::vector<mode_t> modes{0640, 0705};
    if (::geteuid() == 0) {
        modes.push_back(0444);
    }
    for (const mode_t mode : modes) {
        SCOPED_TRACE(mode);
        // Removing the file first makes the first save create a new file, whose mode chmod then
        // sets.
        std::remove(file.c_str());
        ASSERT_TRUE(saveProject(p, file));
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        // The added layer gives the second save new content to write over the file.
        p.addLayer("More", true, true, false);
        ASSERT_TRUE(saveProject(p, file));
        EXPECT_EQ(modeOf(), mode);
        EXPECT_FALSE(p.changed);
    }
}
