/*
 * Tests the statistics upload, which runs on background threads and tracks how many uploads are
 * still running. `runningCount` reads that count under its lock. `waitForCount` pumps the event
 * loop until the count reaches a value or the time runs out. The tests check the signed forms the
 * service logged and that failures write nothing to the program log.
 */
#include "web/UploadTime.h"

#include "StandInService.h"
#include "web/WebProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

int runningCount() {
    // The count is shared with the upload threads, so it is read only while holding its lock.
    std::lock_guard lock(vars().services.uploadCountLock);
    return vars().services.runningUploadCount;
}

// The count falls on the GUI thread, as it does while the program waits at shutdown.
bool waitForCount(int value, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (runningCount() != value && timer.elapsed() < ms) {
        // Each pass handles pending events for up to 20 ms and then checks the count again, until
        // 30 seconds by default.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return runningCount() == value;
}

} // namespace

class UploadTimeTest : public WebFixture {};

TEST_F(UploadTimeTest, TwoPostsRunAtOnceAndAreSigned) {
    // A 255-character id is used.
    vars().services.appSettings.statsId = std::string(255, 'A');
    vars().services.appSettings.statsTotalTime = 4242;
    startStatisticsPost();
    startStatisticsPost();
    // The count must already be 2 right after the calls return.
    EXPECT_EQ(runningCount(), 2) << "raised before the threads run";
    ASSERT_TRUE(waitForCount(0));

    const auto posts = service.requestsTo("api/runTimes.php");
    ASSERT_EQ(posts.size(), 2u);
    for (const QJsonObject& post : posts) {
        EXPECT_TRUE(post["accepted"].toBool()) << post["problems"].toString().toStdString();
        EXPECT_EQ(partNames(post),
                  (std::vector<std::string>{"time", "projTime", "projID", "checksum"}));
        EXPECT_EQ(part(post, "projTime")["value"].toString(), "4242");
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(UploadTimeTest, UnreachableServiceEndsSilently) {
    // Points the program at port 1 on the loopback address, so the post cannot connect.
    vars().services.service.host = "127.0.0.1:1";
    startStatisticsPost();
    ASSERT_TRUE(waitForCount(0));
    // A failed connection must leave no lines in the program log.
    EXPECT_TRUE(log().empty());
}
