#include "app/PeriodicTick.h"

#include "app/EditorHost.h"
#include "app/InputState.h"
#include "app/ShellState.h"
#include "engine/ColorMath.h"
#include "engine/NullEngineView.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class TestClock final : public Clock {
public:
    std::int64_t nowMs() const override { return now; }
    std::int64_t now = 5'000'000'000; // past 32 bits of milliseconds
};

// The screen and the main window as the tick sees them, recording what it is asked.
struct FakeHost : EditorHost {
    QPoint cursorPos() const override { return cursor; }
    bool programInForeground() const override { return foreground; }
    bool ctrlAndShiftHeld() const override { return ctrlShift; }
    std::optional<TColor> screenPixel(QPoint) const override { return pixel; }
    void setScreenCursor(int index) override { screenCursor = index; }
    std::optional<WindowUnderCursor> toolWindowAt(QPoint) const override { return under; }
    bool mainWindowVisible() const override { return visible; }
    bool showMainWindow() override {
        ++showCalls;
        visible = true;
        return true;
    }
    void recordWindowBounds() override { ++boundsRecorded; }
    void showWorkTime(const QString& text) override { workTimeText = text; }
    void enableMainMenu(bool enabled) override { menuEnabled = enabled; }
    void openProject() override {
        shellState().openCommandLinePending = false;
        throw std::runtime_error("cannot open");
    }
    void quickSave() override {}
    void redrawLayerList() override { ++layerListRedraws; }
    void setBoardCursor(QPoint) override {}
    void showHint(const QString&, const QRect& r) override { hint = r; }
    void hideHint() override { hint = QRect(); }
    void showInfoWindow() override {}
    bool infoWindowShowing() const override { return infoShowing; }
    void navigateInfoWindow(const QString& url) override {
        pages << url;
        throw std::runtime_error("no network");
    }
    bool renamePanelVisible() const override { return false; }
    bool renameEditFocused() const override { return false; }
    void closeRenamePanel() override {}
    void startUpdate() override { ++updateStarts; }
    void showNewVersionWindow() override { ++newVersionShown; }
    void blinkNewVersionWindow() override { ++blinks; }

    QPoint cursor{10, 10};
    int updateStarts = 0;
    bool infoShowing = true;
    QStringList pages;
    bool foreground = true;
    bool ctrlShift = false;
    std::optional<TColor> pixel;
    int screenCursor = 0;
    std::optional<WindowUnderCursor> under;
    bool visible = false;
    int showCalls = 0;
    int boundsRecorded = 0;
    QString workTimeText;
    bool menuEnabled = false;
    int layerListRedraws = 0;
    QRect hint;
    int newVersionShown = 0;
    int blinks = 0;
};

// Records the tool setter's calls.
struct ToolView : NullEngineView {
    void setTool(int tool, bool) override { vars().currentTool = std::uint8_t(tool); }
};

class PeriodicTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        initGlobals(folder.path().toStdString() + "/");
        vars().clock = clock;
        setEngineView(&view);
        resetShellState();
        resetInputState();
        ShellState& shell = shellState();
        shell.timerBusy = false;
        shell.workTimeTick = clock->now;
        shell.lastUpdateCheck = clock->now;
        shell.windowBoundsDueTick = clock->now + 10000;
    }
    void TearDown() override {
        setEngineView(nullptr);
        freeGlobals();
        resetShellState();
        resetInputState();
    }

    // Runs the timer every `stepMs` for `ms`.
    void run(std::int64_t ms, std::int64_t stepMs = 1) {
        for (std::int64_t t = 0; t < ms; t += stepMs) {
            clock->now += stepMs;
            tick.onTimer();
        }
    }

    QTemporaryDir folder;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    ToolView view;
    FakeHost host;
    PeriodicTick tick{host};
};

TEST_F(PeriodicTickTest, WorkTimeCountsActiveSecondsCatchesUpAndStopsWhenIdle) {
    Vars& v = vars();
    v.appSettings.showWorkTime = true;
    v.appSettings.statsTotalTime = 3600;
    run(2500, 10);
    EXPECT_EQ(v.workTime, 2);
    EXPECT_EQ(host.workTimeText, "00:00:02 [01:00:02]");

    host.foreground = false;
    host.cursor += QPoint(1, 0);
    run(5000, 100);
    EXPECT_EQ(v.workTime, 2) << "another program in the foreground";

    host.foreground = true;
    host.cursor += QPoint(1, 0);
    clock->now += 5000;
    tick.onTimer();
    EXPECT_EQ(v.workTime, 7) << "five missed seconds caught up in one tick";

    host.cursor += QPoint(1, 0);
    clock->now += 2 * 3600 * 1000;
    tick.onTimer();
    EXPECT_EQ(v.workTime, 7 + 60) << "a resting cursor counts for one minute";
    run(3000, 50);
    EXPECT_EQ(v.workTime, 67);
    host.cursor += QPoint(0, 1);
    run(1000, 50);
    EXPECT_EQ(v.workTime, 68) << "the first move resumes the count";
    EXPECT_EQ(v.appSettings.statsTotalTime, 3600 + 68);
}

TEST_F(PeriodicTickTest, StatusFadesInTwentySixStepsAndClearsAfterFourSeconds) {
    showStatusMessage("Project loaded.", statusOkColor);
    std::vector<TColor> backgrounds;
    std::string textAt3900, textAt4100;
    for (std::int64_t t = 0; t < 6000; t += 10) {
        clock->now += 10;
        tick.onTimer();
        const StatusLook look = vars().statusLine.look();
        if (backgrounds.empty() || backgrounds.back() != look.background) {
            backgrounds.push_back(look.background);
        }
        if (t == 3890) {
            textAt3900 = look.text;
        } else if (t == 4100) {
            textAt4100 = look.text;
        }
    }
    ASSERT_GE(backgrounds.size(), 20u);
    EXPECT_EQ(backgrounds.front(), statusOkColor);
    EXPECT_EQ(backgrounds.back(), TColor(0xABABAB));
    EXPECT_EQ(textAt3900, "Project loaded.");
    EXPECT_EQ(textAt4100, "");
}

TEST_F(PeriodicTickTest, DeferredJobsRunOnceWhenDueAndTheWindowShowsOnTheFirstTick) {
    Vars& v = vars();
    v.layerListPending = true;
    v.layerListDueTick = clock->now + 10;
    run(1);
    EXPECT_EQ(host.showCalls, 1);
    EXPECT_EQ(tick.state.mainShownTick, clock->now);
    EXPECT_EQ(host.layerListRedraws, 0) << "not due yet";
    run(9);
    EXPECT_EQ(host.layerListRedraws, 1) << "due at its tick";
    run(50);
    EXPECT_EQ(host.layerListRedraws, 1);
    EXPECT_EQ(host.showCalls, 1);
    EXPECT_EQ(host.boundsRecorded, 0);
    run(10000, 100);
    EXPECT_EQ(host.boundsRecorded, 1) << "the window bounds once, ten seconds after start-up";
}

// The timer may only slow down when the tick has nothing left that is timed in milliseconds.
TEST_F(PeriodicTickTest, NothingIsDueOnlyOnceEveryWaitingJobHasRun) {
    EXPECT_FALSE(tick.nothingDue()) << "the first showing waits";
    run(5);
    EXPECT_TRUE(tick.nothingDue());

    Vars& v = vars();
    v.project = std::make_unique<TVLProject>();
    const std::vector<std::pair<const char*, std::function<void()>>> waiting = {
        {"deferred repaint", [&] { v.refreshPending = true; }},
        {"layer list", [&] { v.layerListPending = true; }},
        {"tile preview", [&] { v.tilePreviewPending = true; }},
        {"used colours", [&] { v.usedColorsPending = true; }},
        {"mixer", [&] { v.colorPanels.mixerPending = true; }},
        {"status message", [] { showStatusMessage("Project saved.", statusOkColor); }},
        {"restart reminder blinking",
         [&] {
             v.restartRequired = true;
             run(1);
         }},
        {"update request", [] { shellState().updateRequested = true; }},
    };
    for (const auto& [name, makeWaiting] : waiting) {
        makeWaiting();
        EXPECT_FALSE(tick.nothingDue()) << name;
        run(6000, 10);
        EXPECT_TRUE(tick.nothingDue()) << name << " done";
    }
}

TEST_F(PeriodicTickTest, InfoWindowFollowsTheLastHelpPageOnceTheWindowHasBeenUpASecond) {
    shellState().pendingHelpUrl = "http://help/?menu=version";
    run(1000);
    EXPECT_TRUE(host.pages.isEmpty()) << "not within the first second on screen";
    run(20);
    EXPECT_EQ(host.pages, QStringList{"http://help/?menu=version"});
    EXPECT_EQ(vars().statusLine.look().text, "") << "a failed page is not reported";
    run(500);
    EXPECT_EQ(host.pages.size(), 1) << "a failed page counts as shown";
    host.infoShowing = false;
    shellState().pendingHelpUrl = "http://help/?menu=topic&name=drawingBoard";
    run(100);
    EXPECT_EQ(host.pages.size(), 1);
    host.infoShowing = true;
    run(1);
    EXPECT_EQ(host.pages.last(), "http://help/?menu=topic&name=drawingBoard");
}

TEST_F(PeriodicTickTest, UpdateChecksEveryTenMinutesWhenAskedAndOnRequest) {
    Vars& v = vars();
    v.appSettings.updateEvery10Min = true;
    host.visible = true;
    shellState().updateRequested = true;
    run(1);
    EXPECT_EQ(host.updateStarts, 1) << "the start-up request";
    run(598000, 1000);
    EXPECT_EQ(host.updateStarts, 1);
    run(3000, 1000);
    EXPECT_EQ(host.updateStarts, 2);
    v.appSettings.updateEvery10Min = false;
    run(11 * 60000, 1000);
    EXPECT_EQ(host.updateStarts, 2);
}

TEST_F(PeriodicTickTest, RestartReminderReturnsEveryTenMinutesAndBlinksEightTimes) {
    vars().restartRequired = true; // as the updater's end handler sets it
    run(5000, 10);
    EXPECT_EQ(host.newVersionShown, 1);
    EXPECT_EQ(host.blinks, 8);
    run(10 * 60000, 1000);
    EXPECT_EQ(host.newVersionShown, 2);
}

TEST_F(PeriodicTickTest, HintShowsOnTheEighthRestAtTheToolWindowsTopRight) {
    host.under = WindowUnderCursor{"SpTBXToolWindow4", QRect(300, 200, 250, 120)};
    run(1500, 10); // a first check sees the cursor arrive, seven more see it rest
    EXPECT_TRUE(host.hint.isNull());
    run(200, 10);
    EXPECT_EQ(host.hint, QRect(300 + 250 - 105, 200, 105, 18));
    host.hint = QRect();
    run(2000, 10);
    EXPECT_TRUE(host.hint.isNull()) << "shown once per rest";
}

TEST_F(PeriodicTickTest, ScreenPickFollowsTheMouseAndReturnsToTheToolBefore) {
    Vars& v = vars();
    v.appSettings.brushAfterColorSelect = true;
    v.currentTool = toolSelect;
    inputState().previousTool = toolFill;
    host.ctrlShift = true;
    host.pixel = 0x123456;
    run(150, 10);
    EXPECT_EQ(v.appSettings.primaryColor, TColor(0x123456));
    EXPECT_EQ(host.screenCursor, 3);
    host.pixel = 0x654321;
    run(150, 10);
    EXPECT_EQ(v.appSettings.primaryColor, TColor(0x654321));
    host.ctrlShift = false;
    run(150, 10);
    EXPECT_EQ(v.currentTool, toolFill);
    EXPECT_EQ(host.screenCursor, 0);
}

TEST_F(PeriodicTickTest, AFailingJobIsReportedOnceAndTheTickGoesOn) {
    shellState().openCommandLinePending = true;
    run(1);
    EXPECT_EQ(vars().statusLine.look().text, "cannot open");
    EXPECT_FALSE(shellState().timerBusy);
    EXPECT_EQ(host.showCalls, 1) << "the steps after it still ran";
    EXPECT_TRUE(host.menuEnabled);

    shellState().timerBusy = true;
    run(100);
    EXPECT_EQ(host.showCalls, 1);
    inputState().shortcutsEnabled = false;
    shellState().timerBusy = false;
    run(1);
    EXPECT_FALSE(host.menuEnabled) << "the menu follows the shortcuts";
}

} // namespace
