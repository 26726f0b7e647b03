/*
 * Tests the settings file format: a 4-byte little-endian record size, the fixed-size settings
 * record, then whole layout records. It covers round trips, missing, unreadable and damaged files,
 * text cut at UTF-8 boundaries with Windows-1252 fallback, owner-only permissions, range checks
 * that restore defaults, the backup copy and agreement with an outside Python reader. Settings are
 * compared through encodeSettingsRecord bytes, so one comparison covers every field.
 */
#include "engine/SettingsFile.h"

#include "PythonScript.h"
#include "engine/TextCodec.h"
#include "engine/Vars.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Values inside their ranges, chosen so that a swapped or shifted field shows.
TAppSettings sampleSettings() {
    // Distinct, non-default values per field make a swapped or shifted field change the bytes.
    // boardScrollY has four different bytes so a byte-order slip shows, and statsId fills a
    // 255-byte text field exactly.
    TAppSettings s;
    s.mainFormName = "Form1";
    s.windowLeft = -8;
    s.windowTop = 31;
    s.windowWidth = 1280;
    s.windowHeight = 990;
    s.windowState = 2;
    s.zoomLevel = 7;
    s.primaryColor = 0x123456;
    s.secondaryColor = 0xABCDEF;
    s.updateOnStart = false;
    s.updateEvery10Min = true;
    s.boardScrollX = -70000;
    s.boardScrollY = 0x01020304;
    s.alphaColor = 0x00FF00;
    s.brushSize = 3;
    s.showGrid = true;
    s.gridColor = 0x0A0B0C;
    s.brushAfterColorSelect = false;
    s.alphaOnRightClick = true;
    s.filterOnlyCurrentColor = true;
    s.mixerColor1 = 0x111111;
    s.mixerColor2 = 0x222222;
    s.showTipsOnStart = false;
    s.mixerSteps = 12;
    s.useLayersForIcon = true;
    s.hideHints = true;
    s.defaultCursorOnly = true;
    s.fileTypeLinked = true;
    s.animBackground = 2;
    s.lastOpenPath = "/home/zoë/*.vlp";
    s.lastSaveAsPath = "/home/zoë/walk.vlp";
    s.gradeRange = 55;
    s.gradeTwoByTwo = true;
    s.createSampleLayers = false;
    s.lastSeenVersion = "3.0.7";
    s.lastIconImportPath = "/a/Icon.png";
    s.lastIconExportPath = "/b/Icon.png";
    s.lastImageImportPath = "/c/Image.png";
    s.lastImageExportPath = "/d/Image.png";
    s.attachWindows = false;
    s.reserved = 0x7EADBEEF;
    s.webUserName = "pixel";
    s.webPassword = "s3cret";
    s.imageMode = imTileSet;
    s.hideTileBackground = true;
    s.statsTotalTime = 86400;
    s.showWorkTime = false;
    s.statsId = std::string(255, 'q');
    s.statsHash = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    return s;
}

// Two records: a notebook carrying only a name and active page, and a tool window with position,
// dock and size fields set.
std::vector<TLayoutRecord> sampleLayouts() {
    TLayoutRecord notebook;
    notebook.name = "TabbedNotebook1";
    notebook.activePage = "Colors";
    TLayoutRecord toolWindow;
    toolWindow.left = 10;
    toolWindow.top = -20;
    toolWindow.width = 200;
    toolWindow.height = 300;
    toolWindow.floatingX = 640;
    toolWindow.floatingY = 480;
    toolWindow.dockName = "TBDock2";
    toolWindow.name = "SpTBXToolWindow5";
    toolWindow.dockPosition = 3;
    toolWindow.dockRow = 1;
    toolWindow.visible = true;
    toolWindow.clientHeight = 280;
    toolWindow.clientWidth = 196;
    return {notebook, toolWindow};
}

QByteArray bytesOf(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Writes least significant byte first. For example, 3000 = 0x0BB8 becomes B8 0B 00 00, and -1
// becomes four 0xFF bytes.
QByteArray int32Bytes(std::int32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char(std::uint32_t(value) >> (8 * i));
    }
    return bytes;
}

QByteArray recordBytes(const TAppSettings& s) {
    return bytesOf(encodeSettingsRecord(s));
}

QByteArray layoutBytes(const std::vector<TLayoutRecord>& layouts) {
    QByteArray bytes;
    for (const TLayoutRecord& layout : layouts) {
        bytes += bytesOf(encodeLayoutRecord(layout));
    }
    return bytes;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Defaults are built for this test's temporary folder and serve as the baseline for most
        // comparisons.
        setSettingsDefaults(defaults, folder());
    }

    std::string folder() const { return dir.path().toStdString() + "/"; }
    std::string path(const char* name = settingsFileName) const { return folder() + name; }

    // Always writes to the default settings file name, replacing any content already there.
    void writeRaw(const QByteArray& bytes) const {
        QFile file(QString::fromStdString(path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Uses EXPECT rather than ASSERT, since a fatal assertion cannot return a value.
    static QByteArray readAll(const std::string& fileName) {
        QFile file(QString::fromStdString(fileName));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
    TAppSettings defaults;
};

// Saving defaults, loading them and saving again must give identical bytes. The file holds exactly
// the size field, one record and two layout records.
TEST_F(SettingsFileTest, DefaultsSurviveSaveLoadSaveByteForByte) {
    saveSettingsFile(path(), defaults, sampleLayouts());

    TAppSettings loaded;
    std::vector<TLayoutRecord> layouts;
    const SettingsFileRead read = loadSettingsFile(path(), loaded, layouts);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(recordBytes(loaded), recordBytes(defaults));
    EXPECT_EQ(layouts, sampleLayouts());
    saveSettingsFile(path("again.dat"), loaded, layouts);

    const QByteArray first = readAll(path());
    EXPECT_EQ(first.size(), qsizetype(4 + settingsRecordSize + 2 * layoutRecordSize));
    EXPECT_EQ(first, readAll(path("again.dat")));
}

TEST_F(SettingsFileTest, EveryFieldRoundTrips) {
    saveSettingsFile(path(), sampleSettings(), {});
    TAppSettings loaded = defaults;
    // The preloaded layouts check that loading replaces the list with the file's empty one rather
    // than appending.
    std::vector<TLayoutRecord> layouts = sampleLayouts();
    ASSERT_TRUE(loadSettingsFile(path(), loaded, layouts));
    EXPECT_EQ(recordBytes(loaded), recordBytes(sampleSettings()));
    EXPECT_EQ(loaded.lastOpenPath, "/home/zoë/*.vlp");
    EXPECT_EQ(loaded.reserved, 0x7EADBEEF);
    EXPECT_TRUE(layouts.empty());
}

TEST_F(SettingsFileTest, MissingFileKeepsTheRecordAndEmptiesTheList) {
    TAppSettings settings = defaults;
    std::vector<TLayoutRecord> layouts = sampleLayouts();
    // A missing file returns false, leaves the record untouched and still empties the layout list.
    EXPECT_FALSE(loadSettingsFile(path(), settings, layouts));
    EXPECT_EQ(recordBytes(settings), recordBytes(defaults));
    EXPECT_TRUE(layouts.empty());
}

TEST_F(SettingsFileTest, TextsAreCutToTheFieldAtACharacterBoundary) {
    TAppSettings s = defaults;
    for (int i = 0; i < 200; ++i) {
        // 200 two-byte characters are 400 bytes. Cutting at 255 would split a character, so the
        // stored text keeps 254 bytes, which is 127 whole characters.
        s.webPassword += "é"; // two bytes each: 255 is not a boundary
    }
    saveSettingsFile(path(), s, {});
    TAppSettings loaded;
    std::vector<TLayoutRecord> layouts;
    ASSERT_TRUE(loadSettingsFile(path(), loaded, layouts));
    EXPECT_EQ(loaded.webPassword.size(), 254u);
    EXPECT_TRUE(isValidUtf8(loaded.webPassword));
}

TEST_F(SettingsFileTest, EightBitTextOfOlderFilesReadsAsWindows1252) {
    QByteArray record = recordBytes(defaults);
    // The text field holds a length byte followed by the characters. Byte 2148 sets a length of 3
    // for the bytes written after it.
    record[2148] = 3; // webUserName
    record.replace(2149, 3, "Z\xF6\x80");
    writeRaw(int32Bytes(settingsRecordSize) + record);
    TAppSettings loaded;
    std::vector<TLayoutRecord> layouts;
    ASSERT_TRUE(loadSettingsFile(path(), loaded, layouts));
    // Bytes that are not valid UTF-8 are read as Windows-1252, giving the expected three
    // characters.
    EXPECT_EQ(loaded.webUserName, "Zö€");
}

TEST_F(SettingsFileTest, FileIsReadableByItsOwnerOnly) {
    // The existing file starts readable by group and others. Saving over it, and saving a new
    // file, both leave owner-only permissions.
    writeRaw("old");
    QFile::setPermissions(QString::fromStdString(path()),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadOther | QFileDevice::ReadGroup);
    saveSettingsFile(path(), defaults, {});
    saveSettingsFile(path("fresh.dat"), defaults, {});
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFile::permissions(QString::fromStdString(path())), ownerOnly);
    EXPECT_EQ(QFile::permissions(QString::fromStdString(path("fresh.dat"))), ownerOnly);
}

TEST_F(SettingsFileTest, FailedSaveThrows) {
    EXPECT_THROW(saveSettingsFile(folder() + "missing/" + settingsFileName, defaults, {}),
                 std::runtime_error);
    // A path that names a directory fails the same way as one in a missing folder.
    EXPECT_THROW(saveSettingsFile(folder(), defaults, {}), std::runtime_error);
}

TEST_F(SettingsFileTest, UnreadableFileThrows) {
    TAppSettings settings = defaults;
    std::vector<TLayoutRecord> layouts;
    // A directory cannot be read as a file. The load throws and leaves the settings as they were.
    EXPECT_THROW(loadSettingsFile(folder(), settings, layouts), std::runtime_error);
    EXPECT_EQ(recordBytes(settings), recordBytes(defaults));
}

// Damaged and foreign files: the record takes what fits, the layout records start where the
// declared size puts them, and a partial trailing block is dropped.
struct DamagedFile {
    const char* name;
    std::function<QByteArray(const QByteArray& record, const QByteArray& layouts)> bytes;
    std::size_t recordBytesTaken; // of the sample record; the rest keeps the defaults
    std::size_t layoutsFound;
};

TEST_F(SettingsFileTest, DamagedFilesNeverReadPastTheRecord) {
    // For "size 4000", 816 filler bytes make the record and filler fill the declared 4000, so both
    // layouts still appear where that size says. A negative size reads no record bytes and no
    // layouts.
    const DamagedFile cases[] = {
        {"size -1", [](auto& r, auto& l) { return int32Bytes(-1) + r + l; }, 0, 0},
        {"size 3000", [](auto& r, auto& l) { return int32Bytes(3000) + r.left(3000) + l; }, 3000,
         2},
        {"size 2000", [](auto& r, auto& l) { return int32Bytes(2000) + r.left(2000) + l; }, 2000,
         2},
        {"size 4000",
         [](auto& r, auto& l) { return int32Bytes(4000) + r + QByteArray(816, '\x7F') + l; },
         settingsRecordSize, 2},
        {"size beyond the file", [](auto& r, auto&) { return int32Bytes(4000) + r; },
         settingsRecordSize, 0},
        {"size INT32_MAX", [](auto& r, auto& l) { return int32Bytes(INT32_MAX) + r + l; },
         settingsRecordSize, 0},
        {"truncated record",
         [](auto& r, auto&) { return int32Bytes(settingsRecordSize) + r.left(2000); }, 2000, 0},
        {"partial trailing block",
         [](auto& r, auto& l) { return int32Bytes(settingsRecordSize) + r + l + l.left(819); },
         settingsRecordSize, 2},
        {"no whole size field", [](auto&, auto&) { return QByteArray("\x50\x0C\x00", 3); }, 0, 0},
        {"empty file", [](auto&, auto&) { return QByteArray(); }, 0, 0},
    };
    const QByteArray sample = recordBytes(sampleSettings());
    const QByteArray layouts = layoutBytes(sampleLayouts());
    for (const DamagedFile& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(c.bytes(sample, layouts));
        TAppSettings loaded = defaults;
        std::vector<TLayoutRecord> found;
        const SettingsFileRead read = loadSettingsFile(path(), loaded, found);
        ASSERT_TRUE(read);
        // Every case is flagged damaged, even an empty file, so the caller keeps the file rather
        // than saving over it.
        EXPECT_TRUE(read.damaged) << "replacing it would lose what was not read";

        // Defaults with their first recordBytesTaken bytes replaced by the sample's.
        QByteArray expected = recordBytes(defaults);
        expected.replace(0, qsizetype(c.recordBytesTaken),
                         sample.left(qsizetype(c.recordBytesTaken)));
        EXPECT_EQ(recordBytes(loaded), expected);
        std::vector<TLayoutRecord> expectedLayouts = sampleLayouts();
        expectedLayouts.resize(c.layoutsFound);
        EXPECT_EQ(found, expectedLayouts);
    }
}

// A value the program cannot use falls back to its default; the other fields stay as read.
struct BadValue {
    const char* name;
    std::function<void(TAppSettings&)> spoil;
    std::function<void(TAppSettings&, const TAppSettings& defaults)> expectDefault;
};

TEST_F(SettingsFileTest, OutOfRangeValuesFallBackToTheirDefaults) {
    // Builds a case from a member pointer. spoil writes the bad value, and expectDefault puts the
    // default into the same field of the expected record.
    const auto int32Case = [](const char* name, std::int32_t TAppSettings::*field,
                              std::int32_t bad) {
        return BadValue{name, [=](TAppSettings& s) { s.*field = bad; },
                        [=](TAppSettings& s, const TAppSettings& d) { s.*field = d.*field; }};
    };
    // Paired with RangeLimitsThemselvesAreKept, the edges shown are zoom 20 kept and 21 not, brush
    // 5 kept and 6 not, grade range 0 kept and 101 not, and window coordinates of -32768 and 32767
    // kept, with -32769 not.
    const BadValue cases[] = {
        int32Case("zoom 0", &TAppSettings::zoomLevel, 0),
        int32Case("zoom 21", &TAppSettings::zoomLevel, 21),
        int32Case("brush 0", &TAppSettings::brushSize, 0),
        int32Case("brush 6", &TAppSettings::brushSize, 6),
        int32Case("mixer steps 1", &TAppSettings::mixerSteps, 1),
        int32Case("mixer steps 20", &TAppSettings::mixerSteps, 20),
        int32Case("grade range -1", &TAppSettings::gradeRange, -1),
        int32Case("grade range 101", &TAppSettings::gradeRange, 101),
        int32Case("animation background -1", &TAppSettings::animBackground, -1),
        int32Case("window left 0x7fff0000", &TAppSettings::windowLeft, 0x7fff0000),
        int32Case("window top -32769", &TAppSettings::windowTop, -32769),
        int32Case("window width 0x7fff0000", &TAppSettings::windowWidth, 0x7fff0000),
        int32Case("window height -1", &TAppSettings::windowHeight, -1),
        {"mode 9", [](TAppSettings& s) { s.imageMode = 9; },
         [](TAppSettings& s, const TAppSettings& d) { s.imageMode = d.imageMode; }},
        {"window state 3", [](TAppSettings& s) { s.windowState = 3; },
         [](TAppSettings& s, const TAppSettings& d) { s.windowState = d.windowState; }},
        {"system colour", [](TAppSettings& s) { s.gridColor = 0xFF00000F; },
         [](TAppSettings& s, const TAppSettings& d) { s.gridColor = d.gridColor; }},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(c.name);
        TAppSettings spoiled = sampleSettings();
        c.spoil(spoiled);
        // The bad value is saved unchecked and only reverted on load.
        saveSettingsFile(path(), spoiled, {});

        TAppSettings loaded;
        std::vector<TLayoutRecord> layouts;
        const SettingsFileRead read = loadSettingsFile(path(), loaded, layouts);
        ASSERT_TRUE(read);
        // A well-formed file with one reverted value still counts as damaged.
        EXPECT_TRUE(read.damaged);
        TAppSettings expected = sampleSettings();
        c.expectDefault(expected, defaults);
        EXPECT_EQ(recordBytes(loaded), recordBytes(expected));
    }
}

TEST_F(SettingsFileTest, BackupHoldsTheOldBytesForItsOwnerOnly) {
    // A declared size of 4000 with 5000 filler bytes stands for a damaged file to be backed up.
    const QByteArray damaged = int32Bytes(4000) + QByteArray(5000, '\x5A');
    writeRaw("an older backup");
    // An older backup is put in place first. Afterwards it must hold only the new bytes, so one
    // backup generation is kept.
    QFile::rename(QString::fromStdString(path()),
                  QString::fromStdString(settingsBackupPath(path())));
    writeRaw(damaged);
    backUpSettingsFile(path());
    const QString backup = QString::fromStdString(settingsBackupPath(path()));
    EXPECT_TRUE(backup.endsWith("/settings.dat.bak"));
    EXPECT_EQ(readAll(backup.toStdString()), damaged) << "one generation";
    EXPECT_EQ(QFile::permissions(backup) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_THROW(backUpSettingsFile(folder()), std::runtime_error);
}

TEST_F(SettingsFileTest, RangeLimitsThemselvesAreKept) {
    TAppSettings edges = sampleSettings();
    edges.zoomLevel = 20;
    edges.brushSize = 5;
    edges.mixerSteps = 2;
    edges.gradeRange = 0;
    edges.imageMode = imCustom;
    edges.windowState = 1;
    edges.windowLeft = -32768;
    edges.windowTop = 32767;
    edges.windowWidth = 32767;
    edges.windowHeight = 0;
    const QByteArray before = recordBytes(edges);
    // Values exactly on each limit must pass the check unchanged, byte for byte.
    checkLoadedSettings(edges);
    EXPECT_EQ(recordBytes(edges), before);
}

// The outside reader follows the byte table, not this codec.
QJsonObject expectedJson(const TAppSettings& s) {
    // Texts are cut to 255 bytes as the record stores them, so the reader is expected to print the
    // cut text. Booleans are expected as 0 or 1.
    const auto text = [](const std::string& t) {
        return QString::fromStdString(cutToBytes(t, 255));
    };
    return {
        {"mainFormName", text(s.mainFormName)},
        {"windowLeft", s.windowLeft},
        {"windowTop", s.windowTop},
        {"windowWidth", s.windowWidth},
        {"windowHeight", s.windowHeight},
        {"windowState", s.windowState},
        {"zoomLevel", s.zoomLevel},
        {"primaryColor", qint64(s.primaryColor)},
        {"secondaryColor", qint64(s.secondaryColor)},
        {"updateOnStart", int(s.updateOnStart)},
        {"updateEvery10Min", int(s.updateEvery10Min)},
        {"boardScrollX", s.boardScrollX},
        {"boardScrollY", s.boardScrollY},
        {"alphaColor", qint64(s.alphaColor)},
        {"brushSize", s.brushSize},
        {"showGrid", int(s.showGrid)},
        {"gridColor", qint64(s.gridColor)},
        {"brushAfterColorSelect", int(s.brushAfterColorSelect)},
        {"alphaOnRightClick", int(s.alphaOnRightClick)},
        {"filterOnlyCurrentColor", int(s.filterOnlyCurrentColor)},
        {"mixerColor1", qint64(s.mixerColor1)},
        {"mixerColor2", qint64(s.mixerColor2)},
        {"showTipsOnStart", int(s.showTipsOnStart)},
        {"mixerSteps", s.mixerSteps},
        {"useLayersForIcon", int(s.useLayersForIcon)},
        {"hideHints", int(s.hideHints)},
        {"defaultCursorOnly", int(s.defaultCursorOnly)},
        {"fileTypeLinked", int(s.fileTypeLinked)},
        {"animBackground", s.animBackground},
        {"lastOpenPath", text(s.lastOpenPath)},
        {"lastSaveAsPath", text(s.lastSaveAsPath)},
        {"gradeRange", s.gradeRange},
        {"gradeTwoByTwo", int(s.gradeTwoByTwo)},
        {"createSampleLayers", int(s.createSampleLayers)},
        {"lastSeenVersion", text(s.lastSeenVersion)},
        {"lastIconImportPath", text(s.lastIconImportPath)},
        {"lastIconExportPath", text(s.lastIconExportPath)},
        {"lastImageImportPath", text(s.lastImageImportPath)},
        {"lastImageExportPath", text(s.lastImageExportPath)},
        {"attachWindows", int(s.attachWindows)},
        {"reserved", s.reserved},
        {"webUserName", text(s.webUserName)},
        {"webPassword", text(s.webPassword)},
        {"imageMode", s.imageMode},
        {"hideTileBackground", int(s.hideTileBackground)},
        {"statsTotalTime", s.statsTotalTime},
        {"showWorkTime", int(s.showWorkTime)},
        {"statsId", text(s.statsId)},
        {"statsHash", text(s.statsHash)},
    };
}

// Layout texts are taken whole, unlike the settings texts.
QJsonObject expectedJson(const TLayoutRecord& r) {
    return {
        {"left", r.left},
        {"top", r.top},
        {"width", r.width},
        {"height", r.height},
        {"floatingX", r.floatingX},
        {"floatingY", r.floatingY},
        {"floating", int(r.floating)},
        {"dockName", QString::fromStdString(r.dockName)},
        {"name", QString::fromStdString(r.name)},
        {"dockPosition", r.dockPosition},
        {"dockRow", r.dockRow},
        {"visible", int(r.visible)},
        {"floatingWidth", r.floatingWidth},
        {"clientHeight", r.clientHeight},
        {"clientWidth", r.clientWidth},
        {"activePage", QString::fromStdString(r.activePage)},
    };
}

QJsonObject readWithPython(const std::string& fileName) {
    // Runs read_settings.py on the file. A non-zero exit fails the test and prints the script's
    // error output. Its standard output is parsed as one JSON object.
    const ScriptRun run = runPythonScript("read_settings.py", {QString::fromStdString(fileName)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out).object();
}

void expectSameFields(const QJsonObject& actual, const QJsonObject& expected) {
    // The size check catches fields the reader prints that are not expected. Each mismatch is
    // reported with its key.
    EXPECT_EQ(actual.size(), expected.size());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        EXPECT_EQ(actual.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST_F(SettingsFileTest, OutsideReaderAgreesFieldByField) {
    TAppSettings s = sampleSettings();
    // 300 characters exceed the field, so the reader must see the text cut to 255 bytes.
    s.lastSeenVersion = std::string(300, 'v'); // longer than the field
    for (const TAppSettings& settings : {s, defaults}) {
        saveSettingsFile(path(), settings, sampleLayouts());
        const QJsonObject file = readWithPython(path());
        EXPECT_EQ(file.value("size"), int(settingsRecordSize));
        // No bytes may be left over after the records, and the unused part of each text field must
        // be zero-filled.
        EXPECT_EQ(file.value("trailing"), 0);
        EXPECT_TRUE(file.value("zeroFilled").toBool());
        expectSameFields(file.value("record").toObject(), expectedJson(settings));
        const QJsonArray layouts = file.value("layouts").toArray();
        ASSERT_EQ(layouts.size(), qsizetype(sampleLayouts().size()));
        for (qsizetype i = 0; i < layouts.size(); ++i) {
            expectSameFields(layouts[i].toObject(), expectedJson(sampleLayouts()[std::size_t(i)]));
        }
    }
}

} // namespace
