/*
 * Drives runShutdown through FakeProgram, whose steps record what ran and let background work stay
 * busy for a set number of pauses. Tests check the order of asking, stopping the updater, saving,
 * hiding and starting a copy, how many pauses each wait takes, and the shellState flags left
 * behind. shellState is global and shared by every test, so it is reset before and after each one
 * and before each table case.
 */
#include "app/Shutdown.h"

#include "app/ShellState.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Fake steps that record what ran; threads stay busy for `busyPasses` pauses.
struct FakeProgram {
    std::vector<std::string> events;
    bool answer = true;
    bool updater = false;
    int uploads = 0;
    // The updater and uploads report busy until pauses reaches busyPasses, then idle, so this sets
    // how long each wait lasts.
    int busyPasses = 1000;
    int pauses = 0;
    // Pause number at which handOffRefused is set; -1 never matches, since pauses only counts up
    // from 1.
    int refuseAtPause = -1;
    std::function<void()> duringQuestion;

    ShutdownSteps steps() {
        return {[this] {
                    events.push_back("ask");
                    if (duringQuestion) {
                        duringQuestion();
                    }
                    return answer;
                },
                [this] { return updater && pauses < busyPasses; },
                [this] { events.push_back("stop updater"); },
                [this] { return pauses < busyPasses ? uploads : 0; },
                [this] {
                    ++pauses;
                    if (pauses == refuseAtPause) {
                        shellState().handOffRefused = true;
                    }
                },
                [this] { events.push_back("save " + std::to_string(pauses)); },
                [this] {
                    events.push_back("hide");
                    // Checks that hiding runs before mainWindowClosed is set.
                    EXPECT_FALSE(shellState().mainWindowClosed) << "hand-offs still accepted";
                },
                [] { return shellState().handOffRefused; },
                [this] { events.push_back("start copy"); }};
    }
};

class ShutdownTest : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override { resetShellState(); }
};

TEST_F(ShutdownTest, CancelledQuestionKeepsTheProgramRunning) {
    FakeProgram program;
    program.answer = false;
    EXPECT_FALSE(runShutdown(program.steps(), true));
    EXPECT_EQ(program.events, std::vector<std::string>{"ask"});
    EXPECT_FALSE(shellState().shutdownInProgress);
    EXPECT_FALSE(shellState().mainWindowClosed);
    // A later close asks again.
    program.answer = true;
    EXPECT_TRUE(runShutdown(program.steps(), false));
}

TEST_F(ShutdownTest, WithoutThreadsSavesAtOnceThenHides) {
    FakeProgram program;
    EXPECT_TRUE(runShutdown(program.steps(), false));
    EXPECT_EQ(program.events, (std::vector<std::string>{"ask", "save 0", "hide"}));
    EXPECT_EQ(program.pauses, 0);
    EXPECT_TRUE(shellState().shutdownInProgress);
    EXPECT_TRUE(shellState().mainWindowClosed);
}

TEST_F(ShutdownTest, WaitsAreBoundedAndEndWithTheThreads) {
    struct Case {
        bool updater;
        int uploads;
        int busyPasses;
        int refuseAtPause;
        bool restart;
        std::vector<std::string> events;
        int pauses;
    };
    // Rows give updater, uploads, busyPasses, refuseAtPause, restart, the expected events and the
    // total pauses. In the last row 11 pauses pass before saving and 4 after hiding. The refusal
    // at pause 15 ends the wait, and the copy starts.
    const Case cases[] = {
        // Threads that never end: 11 passes before saving, 151 after hiding.
        {true, 0, 1000, -1, false, {"ask", "stop updater", "save 11", "hide"}, 162},
        {false, 2, 1000, -1, false, {"ask", "save 11", "hide"}, 162},
        // The uploads end during the first wait.
        {false, 1, 3, -1, false, {"ask", "save 3", "hide"}, 3},
        // The restarted copy is refused during the final wait and takes over.
        {false, 1, 1000, 15, true, {"ask", "save 11", "hide", "start copy"}, 15},
    };
    for (const Case& c : cases) {
        resetShellState();
        FakeProgram program;
        program.updater = c.updater;
        program.uploads = c.uploads;
        program.busyPasses = c.busyPasses;
        program.refuseAtPause = c.refuseAtPause;
        EXPECT_TRUE(runShutdown(program.steps(), c.restart));
        EXPECT_EQ(program.events, c.events);
        EXPECT_EQ(program.pauses, c.pauses);
    }
}

TEST_F(ShutdownTest, CloseRequestedDuringTheQuestionOrTheWaitsIsIgnored) {
    FakeProgram program;
    program.uploads = 1;
    program.busyPasses = 2;
    bool nestedResult = true;
    // Runs a second shutdown while the first is still asking. It must return false and run no
    // step, and the first goes on to save after 2 pauses, when its upload ends.
    program.duringQuestion = [&] {
        FakeProgram nested;
        nestedResult = runShutdown(nested.steps(), false);
        EXPECT_TRUE(nested.events.empty());
    };
    EXPECT_TRUE(runShutdown(program.steps(), false));
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(program.events, (std::vector<std::string>{"ask", "save 2", "hide"}));
}

} // namespace
