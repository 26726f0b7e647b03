#include "app/SettingsFile.h"

#include "engine/Vars.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setSettingsDefaults(defaults, folder());
    }

    std::string folder() const { return dir.path().toStdString() + "/"; }
    std::string path(const char* name = settingsFileName) const { return folder() + name; }

    static QByteArray readAll(const std::string& fileName) {
        QFile file(QString::fromStdString(fileName));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
    TAppSettings defaults;
};

TEST_F(SettingsFileTest, DefaultsSurviveSaveLoadSaveByteForByte) {
    const std::vector<TLayoutRecord> layouts = {
        {.left = 1, .top = 2, .width = 300, .height = 400, .name = "TBDock1"},
        {.floatingX = -5,
         .floatingY = 7,
         .floating = true,
         .name = "SpTBXToolWindow3",
         .visible = true,
         .clientHeight = 120,
         .clientWidth = 90},
    };
    saveSettingsFile(path(), defaults, layouts);

    TAppSettings loaded;
    std::vector<TLayoutRecord> loadedLayouts;
    ASSERT_TRUE(loadSettingsFile(path(), loaded, loadedLayouts));
    EXPECT_EQ(loadedLayouts, layouts);
    saveSettingsFile(path("again.dat"), loaded, loadedLayouts);

    const QByteArray first = readAll(path());
    EXPECT_EQ(first.size(), qsizetype(4 + settingsRecordSize + 2 * layoutRecordSize));
    EXPECT_EQ(first, readAll(path("again.dat")));
}

} // namespace
