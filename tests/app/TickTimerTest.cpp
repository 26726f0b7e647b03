#include "app/TickTimer.h"

#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

constexpr int pastQuietMs = int(TickTimer::quietBeforeIdleMs) + 150;

class TickTimerTest : public ::testing::Test {
protected:
    int ticks = 0;
    bool nothingDue = true;
    QObject owner;
    TickTimer timer{[this] { ++ticks; }, [this] { return nothingDue; }, &owner};
};

TEST_F(TickTimerTest, SlowsDownOnlyWhenLeftAloneWithNothingDue) {
    timer.start();
    QTest::qWait(int(TickTimer::quietBeforeIdleMs) / 2);
    EXPECT_EQ(timer.intervalMs(), TickTimer::busyIntervalMs) << "too soon after the start";

    nothingDue = false;
    QTest::qWait(pastQuietMs);
    EXPECT_EQ(timer.intervalMs(), TickTimer::busyIntervalMs) << "a job is due";

    nothingDue = true;
    QTest::qWait(2 * TickTimer::idleIntervalMs);
    EXPECT_EQ(timer.intervalMs(), TickTimer::idleIntervalMs);
    const int before = ticks;
    QTest::qWait(10 * TickTimer::idleIntervalMs);
    EXPECT_GE(ticks - before, 3) << "the tick still runs while idle";
    EXPECT_LE(ticks - before, 12);

    nothingDue = false;
    QTest::qWait(2 * TickTimer::idleIntervalMs);
    EXPECT_EQ(timer.intervalMs(), TickTimer::busyIntervalMs) << "a job came due while idle";
}

TEST_F(TickTimerTest, InputAndQueuedCallsBringTheFullPaceBackAtOnce) {
    QWidget widget;
    const std::vector<std::pair<const char*, std::function<void()>>> wakers = {
        {"key press",
         [&] {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QCoreApplication::sendEvent(&widget, &press);
         }},
        {"queued call from another thread's kind of message",
         [&] {
             QMetaObject::invokeMethod(
                 &widget, [] {}, Qt::QueuedConnection);
             QCoreApplication::processEvents();
         }},
    };
    timer.start();
    for (const auto& [name, wake] : wakers) {
        QTest::qWait(pastQuietMs);
        ASSERT_EQ(timer.intervalMs(), TickTimer::idleIntervalMs) << name;
        wake();
        EXPECT_EQ(timer.intervalMs(), TickTimer::busyIntervalMs) << name;
    }
}

TEST_F(TickTimerTest, OtherTimersAndRepaintsKeepItIdle) {
    QWidget widget;
    widget.show();
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, &widget, [&] { widget.update(); });
    other.start(5);
    timer.start();
    QTest::qWait(pastQuietMs + 2 * TickTimer::idleIntervalMs);
    EXPECT_EQ(timer.intervalMs(), TickTimer::idleIntervalMs);
}

} // namespace
