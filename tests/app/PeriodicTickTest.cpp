/*
 * Tests PeriodicTick by driving its timer handler with a hand-moved millisecond clock, a fake host
 * for the screen, keys and main window, and an engine view that records status and redraw calls.
 * SetUp resets the globals, shell state and input state, installs the clock and points host, view
 * and log at one CallLog. Each test then advances TestClock::now and calls onTimer, either at a
 * fixed step or only when nextStepDue asks. The widest test runs one scripted session both ways
 * and requires the two timestamped call logs to match line for line.
 */
#include "app/PeriodicTick.h"

#include "app/AnimationPreview.h"
#include "app/EditorHost.h"
#include "app/InputState.h"
#include "app/ObjectNames.h"
#include "app/ShellState.h"
#include "app/TickTimer.h"
#include "engine/ColorMath.h"
#include "engine/DocumentProject.h"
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

// Time moves only when a test changes now. The start value is above 2^32 = 4,294,967,296, so any
// step that kept milliseconds in 32 bits would see different numbers.
class TestClock final : public Clock {
public:
    std::int64_t nowMs() const override { return now; }
    std::int64_t now = 5'000'000'000; // past 32 bits of milliseconds
};

// What the tick did and asked, with the clock's time, while `on`.
struct CallLog {
    // Each line is prefixed with the clock's current milliseconds, so comparing two logs checks
    // both the order and the timing of calls. Calls made while on is false are dropped.
    void note(const std::string& what) {
        if (on) {
            lines.push_back(std::to_string(clock->now) + " " + what);
        }
    }
    const TestClock* clock = nullptr;
    bool on = false;
    std::vector<std::string> lines;
};

// The screen and the main window as the tick sees them, recording what it is asked.
struct FakeHost : EditorHost {
    // Overrides that log take the CallLog pointer, which must be set first. programInForeground,
    // toolWindowAt and mainWindowDrawn only return their fields, so they leave no log line.
    QPoint cursorPos() const override {
        log->note("cursor");
        return cursor;
    }
    bool programInForeground() const override { return foreground; }
    bool ctrlAndShiftHeld() const override {
        log->note("keys");
        return ctrlShift;
    }
    std::optional<TColor> screenPixel(QPoint) const override {
        log->note("pixel");
        return pixel;
    }
    void setScreenCursor(int index) override {
        log->note("screen cursor " + std::to_string(index));
        screenCursor = index;
    }
    std::optional<WindowUnderCursor> toolWindowAt(QPoint) const override { return under; }
    bool mainWindowVisible() const override { return visible; }
    // Sets visible, so later ticks see a shown window without a test having to flip it.
    bool showMainWindow() override {
        log->note("show");
        ++showCalls;
        visible = true;
        return true;
    }
    bool mainWindowDrawn() const override { return drawn; }
    void recordWindowBounds() override {
        log->note("bounds");
        ++boundsRecorded;
    }
    void showWorkTime(const QString& text) override {
        log->note("work time " + text.toStdString());
        workTimeText = text;
    }
    void enableMainMenu(bool enabled) override {
        log->note("menu " + std::to_string(enabled));
        menuEnabled = enabled;
    }
    // Clears the pending flag before throwing, so the job counts as done.
    // AFailingJobIsReportedOnceAndTheTickGoesOn relies on this to see the error reported only
    // once.
    void openProject() override {
        shellState().openCommandLinePending = false;
        throw std::runtime_error("cannot open");
    }
    void quickSave() override {}
    void redrawLayerList() override {
        log->note("layer list");
        ++layerListRedraws;
    }
    void setBoardCursor(QPoint) override {}
    void showHint(QWidget*, const QRect& r) override {
        log->note("hint");
        hint = r;
    }
    void hideHint() override {
        log->note("hint hidden");
        hint = QRect();
    }
    void showInfoWindow() override {}
    bool infoWindowShowing() const override { return infoShowing; }
    // Records the page and then throws, so the tests can check that a failed page is neither shown
    // in the status line nor asked for again.
    void navigateInfoWindow(const QString& url) override {
        log->note("page " + url.toStdString());
        pages << url;
        throw std::runtime_error("no network");
    }
    // Logs only that the watch looked, so the session log shows when it ran. It always answers no
    // panel.
    bool renamePanelVisible() const override {
        log->note("rename watch");
        return false;
    }
    bool renameEditFocused() const override { return false; }
    void closeRenamePanel() override {}
    void startUpdate() override {
        log->note("update");
        ++updateStarts;
    }
    void showNewVersionWindow() override {
        log->note("new version");
        ++newVersionShown;
    }
    void blinkNewVersionWindow() override {
        log->note("blink");
        ++blinks;
    }

    // Set by SetUp. Assigning a fresh FakeHost clears it, so SetUp must run again before the next
    // tick.
    CallLog* log = nullptr;
    // Starts away from the origin. Tests move it with += to simulate mouse movement between ticks.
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
    bool drawn = true;
    int showCalls = 0;
    int boundsRecorded = 0;
    QString workTimeText;
    bool menuEnabled = false;
    int layerListRedraws = 0;
    QRect hint;
    int newVersionShown = 0;
    int blinks = 0;
};

// Records the tool setter's calls and what the tick shows.
struct ToolView : NullEngineView {
    // Writes the tool straight into vars() so the screen-pick test can read back which tool the
    // tick restored.
    void setTool(int tool, bool) override { vars().tools.currentTool = std::uint8_t(tool); }
    void showStatus(const StatusLook& look) override {
        log->note("status " + look.text + " " + std::to_string(look.background));
    }
    void boardChanged(TRect) override { log->note("board"); }
    void colorPanelsChanged() override { log->note("panels"); }

    CallLog* log = nullptr;
};

// Members are built in declaration order, so host exists before tick{host} takes it.
class PeriodicTickTest : public ::testing::Test {
protected:
    // The work-time and update-check marks start at the current time, so both count from the start
    // of the test. Bounds fall due 10000 ms later, and DeferredJobsRunOnce checks exactly that
    // moment. timerBusy starts false so the tick is allowed to run.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        initGlobals(folder.path().toStdString() + "/");
        vars().services.clock = clock;
        setEngineView(&view);
        resetShellState();
        resetInputState();
        ShellState& shell = shellState();
        shell.timerBusy = false;
        shell.workTimeTick = clock->now;
        shell.lastUpdateCheck = clock->now;
        shell.windowBoundsDueTick = clock->now + 10000;
        log.clock = clock.get();
        host.log = &log;
        view.log = &log;
    }
    // Detaches the view before freeing the globals, so nothing reaches a destroyed ToolView.
    void TearDown() override {
        setEngineView(nullptr);
        freeGlobals();
        resetShellState();
        resetInputState();
    }

    // Runs the timer every `stepMs` for `ms`.
    void run(std::int64_t ms, std::int64_t stepMs = 1) {
        // With ms 2500 and stepMs 10 this makes 250 ticks and leaves the clock 2500 ms later.
        for (std::int64_t t = 0; t < ms; t += stepMs) {
            clock->now += stepMs;
            tick.onTimer();
        }
    }

    // Runs the tick only at the times it asks for, as the tick timer does: asked again after
    // every tick and after every scripted event; `script` runs after the tick of each
    // millisecond and says whether it changed anything. Returns the number of ticks.
    int runOnDemand(std::int64_t ms, const std::function<bool(std::int64_t)>& script) {
        // armed holds the one millisecond at which the tick will fire. An empty value never equals
        // the clock, so nothing runs until the script re-arms.
        const std::int64_t start = clock->now;
        std::optional<std::int64_t> armed = armFor(clock->now);
        int ticks = 0;
        for (std::int64_t t = 1; t <= ms; ++t) {
            clock->now = start + t;
            if (armed == clock->now) {
                ++ticks;
                logged([&] { tick.onTimer(); });
                armed = armFor(clock->now);
            }
            // A scripted change can make a duty due sooner than the armed time. Re-arming after it
            // mirrors the timer being restarted after each event.
            if (script(t)) {
                armed = armFor(clock->now);
            }
        }
        return ticks;
    }

    // The same with the tick run every millisecond.
    void runEveryMs(std::int64_t ms, const std::function<bool(std::int64_t)>& script) {
        const std::int64_t start = clock->now;
        for (std::int64_t t = 1; t <= ms; ++t) {
            clock->now = start + t;
            logged([&] { tick.onTimer(); });
            script(t);
        }
    }

    // Clamps an overdue or immediate time to at least shortestWaitMs ahead, as TickTimer does. For
    // example, a due time of now-5 arms at now+shortestWaitMs.
    std::optional<std::int64_t> armFor(std::int64_t now) const {
        const std::optional<std::int64_t> due = tick.nextStepDue(now);
        if (!due) {
            return std::nullopt;
        }
        return std::max(*due, now + TickTimer::shortestWaitMs);
    }

    // Only calls made inside onTimer are logged. Calls a script step makes itself stay out of both
    // sessions alike.
    template <typename F> void logged(F f) {
        log.on = true;
        f();
        log.on = false;
    }

    QTemporaryDir folder;
    // Held as a shared_ptr because SetUp also hands it to vars().services.clock.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    CallLog log;
    ToolView view;
    FakeHost host;
    PeriodicTick tick{host};
};

// One second is counted per whole active second. A two-hour gap is credited as 60 seconds, and an
// unmoved cursor stops the count until it moves.
TEST_F(PeriodicTickTest, WorkTimeCountsActiveSecondsCatchesUpAndStopsWhenIdle) {
    Vars& v = vars();
    v.services.appSettings.showWorkTime = true;
    v.services.appSettings.statsTotalTime = 3600;
    run(2500, 10);
    // 2500 ms of activity gives 2 whole seconds. The text pairs this session's time with the
    // stored 3600 s total plus those 2.
    EXPECT_EQ(v.doc.workTime, 2);
    EXPECT_EQ(host.workTimeText, "00:00:02 [01:00:02]");

    host.foreground = false;
    host.cursor += QPoint(1, 0);
    run(5000, 100);
    EXPECT_EQ(v.doc.workTime, 2) << "another program in the foreground";

    host.foreground = true;
    host.cursor += QPoint(1, 0);
    // The jump happens in one tick, after a move and back in the foreground, so 2 + 5 = 7.
    clock->now += 5000;
    tick.onTimer();
    EXPECT_EQ(v.doc.workTime, 7) << "five missed seconds caught up in one tick";

    host.cursor += QPoint(1, 0);
    clock->now += 2 * 3600 * 1000;
    tick.onTimer();
    EXPECT_EQ(v.doc.workTime, 7 + 60) << "a resting cursor counts for one minute";
    run(3000, 50);
    EXPECT_EQ(v.doc.workTime, 67);
    host.cursor += QPoint(0, 1);
    run(1000, 50);
    EXPECT_EQ(v.doc.workTime, 68) << "the first move resumes the count";
    EXPECT_EQ(v.services.appSettings.statsTotalTime, 3600 + 68);
}

// Distinct backgrounds are collected only when they change, so fade steps are counted rather than
// ticks.
TEST_F(PeriodicTickTest, StatusFadesInTwentySixStepsAndClearsAfterFourSeconds) {
    showStatusMessage("Project loaded.", statusOkColor);
    std::vector<TColor> backgrounds;
    std::string textAt3900, textAt4100;
    for (std::int64_t t = 0; t < 6000; t += 10) {
        clock->now += 10;
        tick.onTimer();
        const StatusLook look = vars().services.statusLine.look();
        if (backgrounds.empty() || backgrounds.back() != look.background) {
            backgrounds.push_back(look.background);
        }
        // At t == 3890 the clock has already advanced 3900 ms, so this samples the text just
        // before four seconds and the next sample just after.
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

// The LayerList job is due at +10. The first tick at +1 shows the window but leaves the job, and
// the tick at +10 runs it once.
TEST_F(PeriodicTickTest, DeferredJobsRunOnceWhenDueAndTheWindowShowsOnTheFirstTick) {
    Vars& v = vars();
    v.jobs.schedule(DeferredJob::LayerList, clock->now + 10);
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

// The update check's threads would hold up the main window's first drawing: the tick that shows
// the window ends there, and the next waits until it is drawn, or a second when it never is.
TEST_F(PeriodicTickTest, WorkAfterShowingTheMainWindowWaitsForItsFirstDrawing) {
    vars().services.appSettings.updateEvery10Min = true;
    shellState().updateRequested = true;
    host.drawn = false;
    run(1);
    EXPECT_EQ(host.showCalls, 1);
    EXPECT_FALSE(host.menuEnabled) << "the showing tick ends with the showing";
    // After showing an undrawn window, the tick next asks to run firstDrawingWaitMs later rather
    // than at once.
    EXPECT_EQ(tick.nextStepDue(clock->now), clock->now + PeriodicTick::firstDrawingWaitMs);
    run(50);
    EXPECT_EQ(host.updateStarts, 0) << "not drawn yet";
    host.drawn = true;
    // value_or(now+1) makes a missing due time fail this check instead of passing.
    EXPECT_LE(tick.nextStepDue(clock->now).value_or(clock->now + 1), clock->now) << "at once";
    run(1);
    EXPECT_EQ(host.updateStarts, 1);
    EXPECT_TRUE(host.menuEnabled);
    host.drawn = false; // minimised later: the tick goes on
    run(10);
    ASSERT_TRUE(tick.nextStepDue(clock->now).has_value());
    // Once the first drawing has happened, the window's later drawing state no longer holds the
    // tick back, which stays within the slow-jobs interval.
    EXPECT_LE(*tick.nextStepDue(clock->now), clock->now + PeriodicTick::slowJobsMs);
}

// The window is shown at +1. After firstDrawingWaitMs ms only firstDrawingWaitMs-1 have passed
// since then, so the update waits. One more millisecond releases it.
TEST_F(PeriodicTickTest, AMainWindowNeverDrawnHoldsTheTickOnlyASecond) {
    shellState().updateRequested = true;
    host.drawn = false;
    run(PeriodicTick::firstDrawingWaitMs);
    EXPECT_EQ(host.updateStarts, 0);
    run(1);
    EXPECT_EQ(host.updateStarts, 1);
}

// A working session with every timed duty of the tick: the work time and its idle stop, the
// hint, the rename watch, the slow jobs with a screen pick, deferred jobs set up by events, the
// status fade, the restart reminder, the preview, the help page, the window bounds and the update
// checks. Run only when the tick asks for it, everything happens at the same milliseconds and in
// the same order as with a tick every millisecond, with a fraction of the wake-ups.
TEST_F(PeriodicTickTest, RunOnlyWhenDueEveryDutyKeepsItsTime) {
    constexpr std::int64_t sessionMs = 70000;
    const std::int64_t start = clock->now;
    // Each case changes what the host reports or schedules work at a fixed millisecond of the
    // session. Only those milliseconds return true, which tells runOnDemand to re-arm.
    const auto script = [&](std::int64_t t) {
        Vars& v = vars();
        ShellState& shell = shellState();
        switch (t) {
        case 0:
            v.doc.project = newDocumentProject(v);
            v.caches.composedImage.setSize(v.doc.imageSize.x, v.doc.imageSize.y, 0xFF102030);
            v.services.appSettings.showWorkTime = true;
            v.services.appSettings.updateEvery10Min = true;
            v.services.updateIntervalMinutes = 1;
            host.under = WindowUnderCursor{names::colorWindow, QRect(0, 0, 250, 120)};
            shell.pendingHelpUrl = "http://help/?menu=version";
            animationPreview().onDrawn = [&] { log.note("preview"); };
            animationPreview().play();
            showStatusMessage("Project loaded.", statusOkColor);
            break;
        case 1234:
            host.cursor = {40, 30};
            break;
        case 2500:
            v.jobs.schedule(DeferredJob::Refresh, clock->now + 40);
            v.jobs.schedule(DeferredJob::LayerList, clock->now + 10);
            break;
        case 3000:
            v.services.restartRequired = true;
            break;
        case 4100:
            host.foreground = false;
            break;
        case 6100:
            host.foreground = true;
            showStatusMessage("Error while loading the Project!", statusErrorColor);
            break;
        case 7000:
            animationPreview().stop();
            break;
        case 8000:
            v.tools.currentTool = toolSelect;
            host.ctrlShift = true;
            host.pixel = 0x123456;
            break;
        case 8350:
            host.ctrlShift = false;
            break;
        case 9000:
            inputState().shortcutsEnabled = false;
            break;
        case 9500:
            inputState().shortcutsEnabled = true;
            shell.updateRequested = true;
            break;
        case 20000:
            v.caches.colorPanels.mixerPending = true;
            break;
        default:
            return false;
        }
        return true;
    };
    const auto session = [&](bool onDemand) {
        // Both runners start at t = 1, so step 0 is run here before each session.
        script(0);
        const int ticks =
            onDemand ? runOnDemand(sessionMs, script) : (runEveryMs(sessionMs, script), 0);
        // std::exchange takes the lines and leaves the log empty for the next session.
        std::vector<std::string> lines = std::exchange(log.lines, {});
        // Resets everything a session touched and puts the clock back to start, so the second
        // session begins in the same state as the first.
        TearDown();
        animationPreview() = AnimationPreview();
        tick.state = PeriodicTick::State();
        host = FakeHost();
        clock->now = start;
        SetUp();
        return std::pair(lines, ticks);
    };

    const auto [everyMs, ignored] = session(false);
    const auto [onDemand, ticks] = session(true);
    // mismatch gives the first position where the two logs differ. The message prints both lines
    // there.
    const auto [mine, reference] = std::ranges::mismatch(onDemand, everyMs);
    EXPECT_TRUE(mine == onDemand.end() && reference == everyMs.end())
        << "first difference: " << (mine == onDemand.end() ? "(none)" : *mine)
        << " where every ms: " << (reference == everyMs.end() ? "(none)" : *reference);
    // Under 3500 wake-ups against the 70000 of the every-millisecond run.
    EXPECT_LT(ticks, sessionMs / 20) << "woken only when a duty is due";
    const auto count = [&](const std::string& what) {
        return std::ranges::count_if(
            everyMs, [&](const std::string& line) { return line.find(what) != std::string::npos; });
    };
    // The session reached every duty.
    for (const char* duty :
         {"work time", "hint", "rename watch", "keys", "pixel", "layer list", "board", "status",
          "new version", "blink", "preview", "page", "bounds", "update", "menu 0", "panels"}) {
        EXPECT_GT(count(duty), 0) << duty;
    }
}

// Before the window is first shown a step is due immediately. With timerBusy set, nextStepDue
// returns nothing at all.
TEST_F(PeriodicTickTest, NothingIsDueWhileALoadHoldsTheTick) {
    ASSERT_TRUE(tick.nextStepDue(clock->now));
    EXPECT_LE(*tick.nextStepDue(clock->now), clock->now) << "the first showing waits";
    shellState().timerBusy = true;
    EXPECT_FALSE(tick.nextStepDue(clock->now));
}

TEST_F(PeriodicTickTest, InfoWindowFollowsTheLastHelpPageOnceTheWindowHasBeenUpASecond) {
    shellState().pendingHelpUrl = "http://help/?menu=version";
    // The window is shown at +1, so at +1000 it has been up only 999 ms.
    run(1000);
    EXPECT_TRUE(host.pages.isEmpty()) << "not within the first second on screen";
    run(20);
    EXPECT_EQ(host.pages, QStringList{"http://help/?menu=version"});
    EXPECT_EQ(vars().services.statusLine.look().text, "") << "a failed page is not reported";
    run(500);
    EXPECT_EQ(host.pages.size(), 1) << "a failed page counts as shown";
    // While the info window is hidden the new page waits. It follows within one tick of the window
    // showing again.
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
    v.services.appSettings.updateEvery10Min = true;
    host.visible = true;
    shellState().updateRequested = true;
    // The first tick only shows the window. The second starts the requested update.
    run(2); // the first tick shows the main window and ends there
    EXPECT_EQ(host.updateStarts, 1) << "the start-up request";
    // 598002 ms after start is still short of ten minutes. The next 3000 ms cross it and start the
    // second check.
    run(598000, 1000);
    EXPECT_EQ(host.updateStarts, 1);
    run(3000, 1000);
    EXPECT_EQ(host.updateStarts, 2);
    v.services.appSettings.updateEvery10Min = false;
    run(11 * 60000, 1000);
    EXPECT_EQ(host.updateStarts, 2);
}

// Within 5 s the reminder window appears once and blinks eight times. It appears again after ten
// more minutes.
TEST_F(PeriodicTickTest, RestartReminderReturnsEveryTenMinutesAndBlinksEightTimes) {
    vars().services.restartRequired = true; // as the updater's end handler sets it
    run(5000, 10);
    EXPECT_EQ(host.newVersionShown, 1);
    EXPECT_EQ(host.blinks, 8);
    run(10 * 60000, 1000);
    EXPECT_EQ(host.newVersionShown, 2);
}

TEST_F(PeriodicTickTest, HintShowsOnTheEighthRestAfterAMoveOverTheToolWindow) {
    const WindowUnderCursor color{names::colorWindow, QRect(300, 200, 250, 120)};
    host.under = color;
    run(3000, 10);
    // Three seconds of rest without any earlier move show nothing.
    EXPECT_TRUE(host.hint.isNull()) << "a cursor that never moved";
    host.cursor += QPoint(5, 0);
    run(1500, 10); // the check that sees the move, seven more that see it rest
    EXPECT_TRUE(host.hint.isNull());
    run(200, 10);
    // The hint is 105 wide and 18 high, right-aligned on the window's top edge: 300 + 250 - 105 =
    // 445.
    EXPECT_EQ(host.hint, QRect(300 + 250 - 105, 200, 105, 18));
    // Clearing here checks that further rest does not show the hint again.
    host.hint = QRect();
    run(2000, 10);
    EXPECT_TRUE(host.hint.isNull()) << "shown once per rest";
}

TEST_F(PeriodicTickTest, NoHintOverAWindowTheCursorDidNotMoveOver) {
    const WindowUnderCursor color{names::colorWindow, QRect(300, 200, 250, 120)};
    WindowUnderCursor underAMenu = color;
    underAMenu.inView = false;
    const struct {
        const char* what;
        std::optional<WindowUnderCursor> movedOver;
        std::optional<WindowUnderCursor> restingOn;
    } cases[] = {
        {"a window that opened under the resting cursor", std::nullopt, color},
        {"another window that opened over the one moved over",
         WindowUnderCursor{names::layerListWindow, QRect(300, 200, 250, 120)}, color},
        {"a window a menu lay over while the cursor moved", underAMenu, color},
        {"a window under a menu", color, underAMenu},
    };
    // host.hint is not reset between cases. It stays null only if no case ever showed a hint, so
    // any case that does fails this and every later check.
    for (const auto& c : cases) {
        host.under = c.movedOver;
        host.cursor += QPoint(7, 3);
        run(200, 10);
        host.under = c.restingOn;
        run(3000, 10);
        EXPECT_TRUE(host.hint.isNull()) << c.what;
    }
}

TEST_F(PeriodicTickTest, ScreenPickFollowsTheMouseAndReturnsToTheToolBefore) {
    Vars& v = vars();
    v.services.appSettings.brushAfterColorSelect = true;
    v.tools.currentTool = toolSelect;
    inputState().previousTool = toolFill;
    // With the select tool and Ctrl+Shift held, each tick reads the pixel under the cursor into
    // the primary colour and sets screen cursor 3.
    host.ctrlShift = true;
    host.pixel = 0x123456;
    run(150, 10);
    EXPECT_EQ(v.services.appSettings.primaryColor, TColor(0x123456));
    EXPECT_EQ(host.screenCursor, 3);
    host.pixel = 0x654321;
    run(150, 10);
    EXPECT_EQ(v.services.appSettings.primaryColor, TColor(0x654321));
    // Releasing the keys restores previousTool and screen cursor 0.
    host.ctrlShift = false;
    run(150, 10);
    EXPECT_EQ(v.tools.currentTool, toolFill);
    EXPECT_EQ(host.screenCursor, 0);
}

TEST_F(PeriodicTickTest, AFailingJobIsReportedOnceAndTheTickGoesOn) {
    // openProject throws, and the tick must report it, clear timerBusy and still finish its later
    // steps.
    shellState().openCommandLinePending = true;
    run(2); // the first tick ends once it has shown the main window
    EXPECT_EQ(vars().services.statusLine.look().text, "cannot open");
    EXPECT_FALSE(shellState().timerBusy);
    EXPECT_EQ(host.showCalls, 1) << "the steps after it still ran";
    EXPECT_TRUE(host.menuEnabled);

    // With timerBusy set, the tick does no further work.
    shellState().timerBusy = true;
    run(100);
    EXPECT_EQ(host.showCalls, 1);
    inputState().shortcutsEnabled = false;
    shellState().timerBusy = false;
    // The menu's enabled state follows shortcutsEnabled on each tick.
    run(1);
    EXPECT_FALSE(host.menuEnabled) << "the menu follows the shortcuts";
}

} // namespace
