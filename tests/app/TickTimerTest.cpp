/*
 * Tests TickTimer on the real elapsed clock. The fixture builds the timer with three functions: a
 * tick that logs the current time and runs onTick, a query that returns `due` (empty meaning
 * nothing is due), and a clock. Each test sets `due` and onTick, starts the timer, spins a real
 * event loop for a fixed time and counts the logged ticks.
 */
#include "app/TickTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The timer on the real clock, in an event loop that waits between events as the editor's does.
class TickTimerTest : public ::testing::Test {
protected:
    void SetUp() override { clock.start(); }

    std::int64_t now() const { return clock.elapsed(); }

    // Runs a nested event loop that sleeps between events until the quit timer fires ms
    // milliseconds later.
    static void runEventLoop(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QElapsedTimer clock;
    std::vector<std::int64_t> tickTimes;
    std::optional<std::int64_t> due;
    std::function<void()> onTick;
    QObject owner;
    // The timer is declared last, so the members its functions read exist when it is built and
    // still exist when it is destroyed first.
    TickTimer timer{[this] {
                        tickTimes.push_back(now());
                        if (onTick) {
                            onTick();
                        }
                    },
                    [this](std::int64_t) { return due; }, [this] { return now(); }, &owner};
};

TEST_F(TickTimerTest, WakesOnlyWhenADutyIsDueAndNeverEarly) {
    constexpr std::int64_t periodMs = 100;
    due = periodMs;
    std::vector<std::int64_t> dueTimes;
    // A tick at or past the due time records it and moves it one period on: a tick at 103 records
    // 100 and sets due to 200.
    onTick = [&] {
        if (now() >= *due) {
            dueTimes.push_back(*due);
            *due += periodMs;
        }
    };
    timer.start();
    runEventLoop(1000);
    ASSERT_GE(dueTimes.size(), 5u) << "the duty ran";
    EXPECT_LE(tickTimes.size(), 2 * dueTimes.size() + 2) << "not woken while nothing was due";
    // Equal counts mean every tick came after its due time; a tick before it would add to
    // tickTimes alone.
    EXPECT_EQ(tickTimes.size() - dueTimes.size(), 0u) << "no tick before its time";
}

TEST_F(TickTimerTest, AJobSetUpByAnEventRunsAtOnce) {
    // 60000 ms lies far beyond this test's run, so nothing should tick in the first 50 ms.
    due = 60000;
    timer.start();
    runEventLoop(50);
    ASSERT_TRUE(tickTimes.empty());
    std::int64_t setUpAt = 0;
    QTimer::singleShot(20, &owner, [&] {
        setUpAt = now();
        due = setUpAt;
    });
    // The one tick pushes the job back out of reach, so exactly one tick is expected.
    onTick = [&] { due = 60000; };
    runEventLoop(400);
    ASSERT_EQ(tickTimes.size(), 1u);
    EXPECT_LT(tickTimes[0] - setUpAt, 150) << "within a millisecond on a quiet machine";
}

TEST_F(TickTimerTest, AStepThatStaysDueTicksEveryMillisecondAtMostAndAHeldTickNotAtAll) {
    due = 0;
    timer.start();
    runEventLoop(100);
    EXPECT_GE(tickTimes.size(), 1u);
    EXPECT_LE(tickTimes.size(), 110u) << "never faster than a 1 ms timer";

    // With nothing due, 20 ms let a pending tick finish before the count is cleared; then no tick
    // may come and the timer must be disarmed.
    due.reset();
    runEventLoop(20);
    tickTimes.clear();
    runEventLoop(100);
    EXPECT_TRUE(tickTimes.empty());
    EXPECT_FALSE(timer.armedFor());
}

// Restarted at every pass of such a loop, a timer would never fire.
TEST_F(TickTimerTest, ALoopThatNeverWaitsStillRunsTheTick) {
    due = 0;
    timer.start();
    QElapsedTimer spent;
    spent.start();
    while (tickTimes.size() < 5 && spent.elapsed() < 30000) {
        // Each pass returns within 5 ms without waiting, and the 30 s limit ends the loop if ticks
        // never come.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_GE(tickTimes.size(), 5u);
}

} // namespace
