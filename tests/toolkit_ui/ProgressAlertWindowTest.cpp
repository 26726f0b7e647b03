/*
 * Drives the progress alert window through its ProgressAlert front end: it is shown once, refuses
 * the user's close, follows title and bar changes and sizes itself for its caption. A second test
 * calls the alert from worker threads and pumps the GUI event loop until the window catches up. A
 * third blends a 32 × 32 icon with alpha over a background colour and rejects bytes of the wrong
 * length.
 */
#include "crashreport/toolkit/ui/ProgressAlertWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Wraps a window that lives on the test's stack in a shared_ptr whose deleter does nothing, so the
// alert can hold and drop the view without deleting it.
std::shared_ptr<ProgressAlertView> viewOf(ProgressAlertWindow& window) {
    return {&window, [](ProgressAlertView*) {}};
}

} // namespace

TEST(ProgressAlertWindow, ShowsTheDefaultAreaOnceAndRefusesTheUsersClose) {
    ProgressAlertWindow window;
    ProgressAlert alert("Bug report", "", viewOf(window));
    ASSERT_TRUE(alert.show(true));
    EXPECT_FALSE(alert.show(true)) << "already shown";
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Bug report");
    EXPECT_EQ(window.text(), "Please wait...");
    EXPECT_GE(window.width(), 220 + 22);
    // With only the default area, position 500 shows as 500, the bar counting in thousandths of
    // the whole.
    alert.setPosition(500);
    EXPECT_EQ(window.overallShown(), 500);

    EXPECT_FALSE(window.QWidget::close()) << "Alt+F4 and the close box leave it open";
    EXPECT_TRUE(window.isVisible());
    alert.setTitle("Sending");
    EXPECT_EQ(window.windowTitle(), "Sending");
    alert.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(alert.show(false)) << "shown again after a close";
    alert.close();

    ProgressAlertWindow sending;
    ProgressAlert titled("Sending bug report...", "", viewOf(sending));
    ASSERT_TRUE(titled.show(true));
    EXPECT_GE(sending.width(), TitleRoomWidth("Sending bug report...")) << "the caption fits";
    EXPECT_GT(TitleRoomWidth("Sending bug report..."), TitleRoomWidth("Sending"));
    titled.close();
}

TEST(ProgressAlertWindow, OtherThreadsUpdateAndCloseIt) {
    ProgressAlertWindow window;
    ProgressAlert alert("t", "", viewOf(window));
    alert.addArea("Collecting", 1000);
    alert.addArea("Compressing attachments and a text long enough to wrap over more than one "
                  "line of the alert so that the window is sized for it from the start",
                  1000);
    alert.addArea("", 2000);
    ASSERT_TRUE(alert.show(false));
    const QSize size = window.size();
    // The worker moves to the second area and half way through it: (1000 + 500) / 4000 = 375
    // thousandths.
    std::thread worker([&] {
        alert.nextArea();
        alert.setPosition(500);
    });
    worker.join();
    QElapsedTimer waited;
    waited.start();
    // Calls from other threads reach the window only through its event loop, so events are pumped
    // until the bar shows 375, with a 30-second cap.
    while (window.overallShown() != 375 && waited.elapsed() < 30000) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(window.overallShown(), 375);
    EXPECT_TRUE(window.text().startsWith("Compressing"));
    EXPECT_EQ(window.size(), size) << "sized for the later areas at once";

    std::thread second([&] {
        // Areas count from 0, so 3 is one past the third and last area.
        alert.setArea(3);
        alert.close();
    });
    second.join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.overallShown() == 1000 && !window.isVisible(); }, 30000));
    EXPECT_EQ(window.overallShown(), 1000) << "one past the last area fills the bar";
    EXPECT_TRUE(window.text().startsWith("Compressing")) << "the last area repeats its text";
    EXPECT_FALSE(window.isVisible());
}

TEST(ProgressAlertWindow, IconOfTheRightSizeOnly) {
    std::string icon(40 + 32 * 32 * 4, '\0');
    // A half-transparent red pixel at the bottom-left of a bottom-up picture.
    icon[40] = 0;
    icon[41] = 0;
    icon[42] = char(255);
    icon[43] = char(127);
    const QImage image = ProgressIconImage(icon, QColor(100, 100, 100));
    ASSERT_FALSE(image.isNull());
    // a = 128: (100 × 128 + 255 × 128) / 256 for red, (100 × 128) / 256 for the others.
    EXPECT_EQ(image.pixel(0, 31), qRgb(177, 50, 50));
    // Alpha 0 counts as 1, leaving 255/256 of the background: 100 × 255 / 256 = 99.6, which
    // truncates to 99.
    EXPECT_EQ(image.pixel(0, 0), qRgb(99, 99, 99)) << "alpha 0 still weighs 1/256";
    // A single extra byte beyond the exact length gives a null image.
    EXPECT_TRUE(ProgressIconImage(icon + "x", Qt::gray).isNull());
}
