/*
 * Checks the global variables that the fixture sets up: first-start defaults, values read from the
 * ini file in the program folder, and status-line timing driven by a fake clock. It also checks
 * that log writes from several threads are all kept, and that TStringListEx sorts and handles
 * duplicates as expected. Status tests swap in a clock and a view through the globals and must
 * remove the view before it goes out of scope.
 */
#include "EngineFixture.h"
#include "engine/ColorMath.h"
#include "engine/NullEngineView.h"
#include "engine/StringListEx.h"

#include <thread>

namespace {

// Keeps every look pushed to the view, so a test can count fade steps and inspect each one.
struct RecordingView : NullEngineView {
    void showStatus(const StatusLook& look) override { shown.push_back(look); }
    std::vector<StatusLook> shown;
};

} // namespace

class VarsTest : public EngineFixture {};

TEST_F(VarsTest, FirstStartDefaults) {
    const Vars& v = vars();
    const TAppSettings& s = v.services.appSettings;
    EXPECT_EQ(s.zoomLevel, 15);
    EXPECT_EQ(s.primaryColor, 0u);
    EXPECT_EQ(s.secondaryColor, 0xFFFFFFu);
    EXPECT_EQ(s.brushSize, 1);
    EXPECT_TRUE(s.showGrid);
    EXPECT_EQ(s.gridColor, 0x808080u);
    EXPECT_EQ(s.gradeRange, 80);
    EXPECT_TRUE(s.createSampleLayers);
    EXPECT_EQ(s.mixerSteps, 9);
    EXPECT_EQ(s.mixerColor1, 255u);
    EXPECT_EQ(s.alphaColor, 0x008000u);
    EXPECT_EQ(s.reserved, -1);
    // Both default paths are built from the program folder.
    EXPECT_EQ(s.lastSaveAsPath, v.services.programFolder + "myProject.vlp");
    EXPECT_EQ(s.lastOpenPath, v.services.programFolder + "*.vlp");
    EXPECT_EQ(v.services.tipsList.size(), 6u);
    // The digest is given as 32 hex characters.
    EXPECT_EQ(programMd5().size(), 32u);
    // Each cell of the preview grid holds its own coordinates.
    EXPECT_EQ(v.doc.tilePreviewGrid[3][5], (TPoint{3, 5}));
    EXPECT_EQ(v.doc.imageSize, (TPoint{72, 128}));
    EXPECT_EQ(v.doc.currentCell, (TPoint{1, 2}));
    EXPECT_EQ(v.caches.sheetMarkLayer.drawMode(), DrawMode::Blend);
    EXPECT_EQ(v.services.service.host, "tamberly3000.example");
}

TEST_F(VarsTest, ServiceSecretsComeFromTheIniFile) {
    QFile ini(folder.filePath("tamberly.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[web]\nhost=127.0.0.1:8080\n[secrets]\napiKey=ABCDEF\n");
    ini.close();
    // Globals are freed and set up again from the folder so that the ini file written above is
    // read.
    freeGlobals();
    initGlobals(folder.path().toStdString() + "/");
    EXPECT_EQ(vars().services.service.host, "127.0.0.1:8080");
    EXPECT_EQ(vars().services.service.apiKey, "ABCDEF");
    // A key that the ini leaves out keeps its built-in value.
    EXPECT_EQ(vars().services.service.updaterPassword, "k5dnvo2#");
}

TEST_F(VarsTest, StatusFadesInTwentySixStepsAndClearsAfterFourSeconds) {
    auto clock = std::make_shared<FakeClock>();
    RecordingView view;
    // Time only moves when the test changes now; each increment below counts as one millisecond.
    vars().services.clock = clock;
    setEngineView(&view);

    showStatusMessage("Saved", statusOkColor);
    // 6000 ticks cover the whole fade and the clear with time to spare.
    for (int ms = 1; ms <= 6000; ++ms) {
        ++clock->now;
        tickStatusLine();
    }
    // One look per fade step (100, 96, ..., 0); the clear at 4001 ms falls on step 20.
    ASSERT_EQ(view.shown.size(), 26u);
    EXPECT_EQ(view.shown[0], (StatusLook{"Saved", statusOkColor, 0}));
    EXPECT_EQ(view.shown.back().background, StatusLine::restColor);
    EXPECT_EQ(view.shown.back().textColor, StatusLine::restColor);
    EXPECT_EQ(view.shown.back().text, "");
    // Ends as the index of the last look that still had text.
    int textShownUntilStep = 0;
    for (std::size_t i = 0; i < view.shown.size(); ++i) {
        if (!view.shown[i].text.empty()) {
            textShownUntilStep = int(i);
        }
    }
    EXPECT_EQ(textShownUntilStep, 19) << "text gone after 4000 ms, a second before the fade ends";
    // 48 % of green $1CBB1C over $ABABAB, ties to even per channel.
    EXPECT_EQ(view.shown[13].background, blendColors(statusOkColor, StatusLine::restColor, 0.48));
    // The view is a local, so it must be removed before the test returns.
    setEngineView(nullptr);
}

TEST_F(VarsTest, NewMessageRestartsFadeAndClearTime) {
    auto clock = std::make_shared<FakeClock>();
    vars().services.clock = clock;
    showStatusMessage("first", statusOkColor);
    for (int i = 0; i < 3000; ++i) {
        ++clock->now;
        tickStatusLine();
    }
    // The first message is 3000 ms old here, so a reset fade is the only way to get back to the
    // full colour at 0.
    showStatusMessage("second", statusErrorColor);
    tickStatusLine();
    EXPECT_EQ(vars().services.statusLine.look(), (StatusLook{"second", statusErrorColor, 0}));
    // Now 3999 ms after the second message, just short of the 4000 ms clear time.
    clock->now += 3999;
    tickStatusLine();
    EXPECT_EQ(vars().services.statusLine.look().text, "second");
    // 4001 ms after the second message, past the clear time measured from the new message.
    clock->now += 2;
    tickStatusLine();
    EXPECT_EQ(vars().services.statusLine.look().text, "");
}

// Four threads each add 500 lines, so exactly 2000 entries must remain; the appends must extend
// lines without adding any.
TEST_F(VarsTest, LogLinesFromManyThreads) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                addLogLine("[12:00]: line");
                appendToLastLogLine(" done");
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    EXPECT_EQ(vars().services.logLines.snapshot().size(), 2000u);
}

// Ordering is by character code, so digits come before capitals and capitals before small letters;
// "10" sorts before "9".
TEST(StringListEx, OrdinalOrderAndLeftmostDuplicate) {
    TStringListEx accepting(TStringListEx::Duplicates::Accept);
    for (const char* s : {"b", "a", "B", "a", "A", "a", "10", "9"}) {
        accepting.add(s);
    }
    EXPECT_EQ(accepting.items(),
              (std::vector<std::string>{"10", "9", "A", "B", "a", "a", "a", "b"}));
    // find reports the leftmost of equal items; when nothing matches, it reports where the item
    // would go, and "C" belongs at 4, between "B" and "a".
    int index = -1;
    EXPECT_TRUE(accepting.find("a", index));
    EXPECT_EQ(index, 4) << "leftmost of the three";
    EXPECT_FALSE(accepting.find("C", index));
    EXPECT_EQ(index, 4) << "insertion point";

    // A default-built list drops duplicates, so the second "0" is not added.
    TStringListEx ignoring;
    ignoring.add("16777215");
    ignoring.add("0");
    ignoring.add("0");
    EXPECT_EQ(ignoring.count(), 2);
    EXPECT_TRUE(containsString(ignoring, "0"));
    EXPECT_FALSE(containsString(ignoring, "A"));
}
