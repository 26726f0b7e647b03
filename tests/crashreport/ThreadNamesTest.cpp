/*
 * Tests the thread name table. It covers the titles GetThreadName builds for named, unnamed,
 * creator-known and internal threads, and the kernel name that NameThread also sets. It also
 * covers the removal of ended threads, the refusal of ids from other processes, the time limit
 * while the table is locked, and the thread list. ParkedThread gives each test live threads whose
 * kernel ids are known and which stay alive until they are ended.
 */
#include "crashreport/capture/ThreadNames.h"

#include "../toolkit/OutsideTools.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// A thread that waits until it is told to end; knows its kernel id.
class ParkedThread {
public:
    ParkedThread() {
        // The new thread publishes its id, wakes the constructor and then sleeps until stop_ is
        // set.
        thread_ = std::thread([this] {
            id_ = CurrentThreadId();
            std::unique_lock lock(mutex_);
            cv_.notify_all();
            cv_.wait(lock, [this] { return stop_; });
        });
        std::unique_lock lock(mutex_);
        // Waits until the id is stored, so Id() never returns 0 once construction is done.
        cv_.wait(lock, [this] { return id_ != 0; });
    }
    ~ParkedThread() { End(); }
    // The destructor calls End again; the joinable check makes that second call skip the join.
    void End() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    TThreadId Id() const { return id_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Atomic because the constructor's wait predicate reads it while the new thread writes it.
    std::atomic<TThreadId> id_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

std::string hex(TThreadId id) {
    // The id in hex, in the form the titles show it.
    return CardToHexFill(id, 0, ' ');
}

// An unnamed thread's title is "thread <hex>" and a named one's is "name (<hex>)". An unnamed
// thread with a known creator shows "thread <hex> (creator)", and the creator's id and address
// come back through TThreadCreator in both cases.
TEST(ThreadNames, TitlesOfNamedUnnamedAndInternalThreads) {
    ParkedThread worker;
    ParkedThread internal;
    const TThreadId id = worker.Id();
    EXPECT_EQ(GetThreadName(id, false), "thread " + hex(id));

    NameThread(id, "main thread");
    EXPECT_EQ(GetThreadName(id, false), "main thread (" + hex(id) + ")");

    SetThreadInfo(id, {}, "", {"TPreviewWorker.Create", 7, 0x401000});
    TThreadCreator creator;
    EXPECT_EQ(GetThreadName(id, false, &creator), "main thread (" + hex(id) + ")");
    EXPECT_EQ(creator.threadId, 7u);
    EXPECT_EQ(creator.address, 0x401000u);
    NameThread(id, "");
    EXPECT_EQ(GetThreadName(id, false), "thread " + hex(id));

    SetThreadInfo(id, {}, "", {"TPreviewWorker.Create", 7, 0x401000});
    EXPECT_EQ(GetThreadName(id, false), "thread " + hex(id) + " (TPreviewWorker.Create)");

    // The names -, AntiFreezeThread and HandleExceptionThread hide the thread unless internal
    // threads are asked for (second argument true). Then - counts as no name.
    for (const char* name : {"-", "AntiFreezeThread", "HandleExceptionThread"}) {
        NameThread(internal.Id(), name);
        EXPECT_EQ(GetThreadName(internal.Id(), false), "") << name;
    }
    EXPECT_EQ(GetThreadName(internal.Id(), true),
              "HandleExceptionThread (" + hex(internal.Id()) + ")");
    NameThread(internal.Id(), "-");
    EXPECT_EQ(GetThreadName(internal.Id(), true), "thread " + hex(internal.Id()));
}

// The table keeps the whole name, while the kernel's comm entry holds only the first 15 bytes
// followed by a newline.
TEST(ThreadNames, SystemNameIsCutTheTableKeepsTheWholeName) {
    ParkedThread worker;
    const std::string name = "Statistics uploader \xc3\xa4";
    NameThread(worker.Id(), name);
    EXPECT_EQ(GetThreadName(worker.Id(), false), name + " (" + hex(worker.Id()) + ")");
    const std::string comm =
        runTool("cat", {QString("/proc/%1/task/%2/comm").arg(::getpid()).arg(worker.Id())});
    EXPECT_EQ(comm, "Statistics uplo\n");

    const std::string own = "Reporter \xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4";
    NameThread(CurrentThreadId(), own); // 15 bytes would split the last "ä"
    const std::string ownComm =
        runTool("cat", {QString("/proc/%1/task/%2/comm").arg(::getpid()).arg(CurrentThreadId())});
    EXPECT_EQ(ownComm, "Reporter \xc3\xa4\xc3\xa4\xc3\xa4\n");
    NameThread(CurrentThreadId(), "");
}

// An ended thread is detected through a handle opened while it ran; its table entry goes away on a
// later NameThread call.
TEST(ThreadNames, EndedThreadsLeaveTheTableAndIdsOfOtherProcessesAreRefused) {
    auto worker = std::make_unique<ParkedThread>();
    const TThreadId id = worker->Id();
    NameThread(id, "short-lived");
    const TThreadHandle handle = OpenThreadHandle(id);
    ASSERT_TRUE(handle.Valid());
    EXPECT_FALSE(ThreadHandleEnded(handle));
    worker.reset();
    // A joined thread's /proc entry goes a moment after the join returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ThreadHandleEnded(handle) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ThreadHandleEnded(handle));
    NameThread(CurrentThreadId(), "-"); // any call drops one ended thread
    EXPECT_EQ(GetThreadName(id, false), "thread " + hex(id));
    NameThread(CurrentThreadId(), "");

    // Id 1 is refused both as a handle and as a name, so its title stays the unnamed form.
    EXPECT_FALSE(OpenThreadHandle(1).Valid()); // init is not one of ours
    NameThread(1, "not ours");
    EXPECT_EQ(GetThreadName(1, false), "thread $1");
}

// While this thread holds the table lock, GetThreadName on another thread gives up after about 50
// ms (accepted here as 45 to 500 ms). It then returns the unnamed title and leaves the creator
// empty.
TEST(ThreadNames, BusyTableAnswersWithinFiftyMilliseconds) {
    ParkedThread worker;
    NameThread(worker.Id(), "named");
    std::unique_lock hold(ThreadNameTableLock());
    std::string title;
    TThreadCreator creator{"x", 1, 2};
    const auto start = std::chrono::steady_clock::now();
    std::thread([&] { title = GetThreadName(worker.Id(), false, &creator); }).join();
    const auto waited = std::chrono::steady_clock::now() - start;
    hold.unlock();
    EXPECT_EQ(title, "thread " + hex(worker.Id()));
    EXPECT_FALSE(creator.Given());
    EXPECT_GE(waited, std::chrono::milliseconds(45));
    EXPECT_LT(waited, std::chrono::milliseconds(500));
}

// EnumProcessThreads lists this process's kernel thread ids in sorted order; the ps output is
// sorted before comparing.
TEST(ThreadNames, ThreadListEqualsWhatPsShows) {
    ParkedThread a;
    ParkedThread b;
    const std::vector<TThreadId> ours = EnumProcessThreads();
    std::istringstream ps(runTool("ps", {"-T", "-o", "spid=", "-p", QString::number(::getpid())}));
    std::vector<TThreadId> listed;
    for (TThreadId id = 0; ps >> id;) {
        listed.push_back(id);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(ours, listed);
    EXPECT_NE(std::find(ours.begin(), ours.end(), a.Id()), ours.end());
    EXPECT_NE(std::find(ours.begin(), ours.end(), CurrentThreadId()), ours.end());
}

} // namespace
