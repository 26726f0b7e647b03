/*
 * Checks when each deferred job kind becomes due and that takeDue hands a due job out only once.
 * Scheduled for 100, Refresh, UsedColors and LayerList can be taken at 100, while TilePreview and
 * TileBackground need 101. Scheduling again replaces a job's due time, and one job never affects
 * another.
 */
#include "engine/DeferredJobs.h"

#include <gtest/gtest.h>

// The tile jobs run once the clock has passed their due time, the others once it reaches it;
// the tick's wake-up time follows the same rule.
TEST(DeferredJobsTest, EachJobRunsOnceFromItsFirstDueMillisecond) {
    struct Case {
        DeferredJob job;
        std::int64_t firstRun;
    };
    for (const Case c : {Case{DeferredJob::Refresh, 100}, Case{DeferredJob::UsedColors, 100},
                         Case{DeferredJob::LayerList, 100}, Case{DeferredJob::TilePreview, 101},
                         Case{DeferredJob::TileBackground, 101}}) {
        DeferredJobs jobs;
        // Before any schedule, nextDue gives an empty result.
        EXPECT_FALSE(jobs.nextDue(c.job));
        jobs.schedule(c.job, 100);
        EXPECT_EQ(jobs.dueMs(c.job), 100);
        EXPECT_EQ(jobs.nextDue(c.job), c.firstRun);
        // One millisecond early is refused, and the job stays pending for a later tick.
        EXPECT_FALSE(jobs.takeDue(c.job, c.firstRun - 1));
        EXPECT_TRUE(jobs.pending(c.job));
        EXPECT_TRUE(jobs.takeDue(c.job, c.firstRun));
        EXPECT_FALSE(jobs.pending(c.job));
        EXPECT_FALSE(jobs.takeDue(c.job, c.firstRun + 1)) << "handed out once";
    }
}

TEST(DeferredJobsTest, SchedulingAgainMovesTheDueTimeAndJobsStayApart) {
    DeferredJobs jobs;
    jobs.schedule(DeferredJob::Refresh, 100);
    jobs.schedule(DeferredJob::LayerList, 50);
    // The second schedule replaces 100 by 300, so at 200 Refresh is not yet due while LayerList,
    // due at 50, is.
    jobs.schedule(DeferredJob::Refresh, 300);
    EXPECT_FALSE(jobs.takeDue(DeferredJob::Refresh, 200));
    EXPECT_TRUE(jobs.takeDue(DeferredJob::LayerList, 200));
    jobs.cancel(DeferredJob::Refresh);
    EXPECT_FALSE(jobs.takeDue(DeferredJob::Refresh, 300));
}
