/*
 * Tests the per-thread registry of message handlers. Handlers are added under an id, automatic ids
 * starting at 1024, and a dispatch runs every handler registered under the message's id and
 * returns the sum of what they add to the result. Posted messages run only when the owning thread
 * processes its messages. A thread's window goes away once its last handler is removed, or when
 * the thread ends. The shared counting handler records what it sees in atomics, and the fixture
 * resets the count and removes both shared handlers so that each test starts fresh.
 */
#include "crashreport/toolkit/stack/ThreadMsgHandlers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Atomic because countingProc runs on worker threads in the posting tests while the main thread
// reads these values.
std::atomic<int> calls = 0;
std::atomic<std::uint32_t> lastMessage = 0;

// Adds 1 to the result, so a summed dispatch result shows whether this handler ran.
void countingProc(TMsgWindow, std::uint32_t message, std::uintptr_t, std::intptr_t,
                  std::intptr_t& result) {
    ++calls;
    lastMessage = message;
    result += 1;
}

void otherProc(TMsgWindow, std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t& result) {
    result += 10;
}

// The object-bound form of handler: the third TMsgHandler field is handed back as the object, and
// wParam is stored there so the test can check it arrived.
void methodOf(void* object, TMsgWindow, std::uint32_t, std::uintptr_t wParam, std::intptr_t,
              std::intptr_t& result) {
    *static_cast<std::uintptr_t*>(object) = wParam;
    result += 100;
}

const TMsgHandler counting{countingProc, nullptr, nullptr};
const TMsgHandler other{otherProc, nullptr, nullptr};

class MsgHandlers : public ::testing::Test {
protected:
    void SetUp() override { calls = 0; }
    // Removes by handler alone, so handlers registered under several ids by a test are expected to
    // be gone before the next test expects id 1024 to be free again.
    void TearDown() override {
        RemoveThreadMsgHandler(counting);
        RemoveThreadMsgHandler(other);
    }
};

// Trace: the first automatic id is 1024 and the next is 1025. Freeing 1024 lets it be handed out
// again. An explicit id is returned as given. The same handler under the same id a second time
// returns 0, while a different handler may share the id.
TEST_F(MsgHandlers, IdsFromOneThousandTwentyFourAndDuplicates) {
    EXPECT_EQ(AddThreadMsgHandler(counting), 1024u);
    EXPECT_EQ(AddThreadMsgHandler(other), 1025u);
    RemoveThreadMsgHandler(counting, 1024);
    EXPECT_EQ(AddThreadMsgHandler(counting), 1024u);
    EXPECT_EQ(AddThreadMsgHandler(counting, 0x500), 0x500u);
    EXPECT_EQ(AddThreadMsgHandler(counting, 0x500), 0u);
    EXPECT_EQ(AddThreadMsgHandler(other, 0x500), 0x500u);
}

TEST_F(MsgHandlers, DispatchFilterAndHandlerOrder) {
    const TMsgWindow window = GetThreadMsgWindow();
    ASSERT_NE(window, 0u);
    // counting is registered under four ids, but the expected calls count of 2 shows that dispatch
    // reached it only for 0x1C and 0x218.
    for (std::uint32_t id : {0x1Cu, 0x0Fu, 0x200u, 0x218u}) {
        AddThreadMsgHandler(counting, id);
    }
    AddThreadMsgHandler(other, 0x218);
    std::uintptr_t seen = 0;
    const TMsgHandler method{nullptr, methodOf, &seen};
    AddThreadMsgHandler(method, 0x218);
    // A result of 1 means counting ran. The two dispatches that follow return 0 although counting
    // is registered under their ids.
    EXPECT_EQ(DispatchThreadMessage(window, 0x1C, 0, 0), 1);
    EXPECT_EQ(DispatchThreadMessage(window, 0x0F, 0, 0), 0);
    EXPECT_EQ(DispatchThreadMessage(window, 0x200, 0, 0), 0);
    // 111 is 1 from counting, 10 from other and 100 from the method handler, which also receives
    // wParam 42.
    EXPECT_EQ(DispatchThreadMessage(window, 0x218, 42, 0), 111);
    EXPECT_EQ(seen, 42u);
    EXPECT_EQ(calls, 2);
    RemoveThreadMsgHandler(method);
}

TEST_F(MsgHandlers, PostedMessagesRunOnTheOwningThread) {
    std::atomic<std::uint32_t> id = 0;
    std::atomic<TMsgWindow> window = 0;
    std::thread owner([&] {
        id = AddThreadMsgHandler(counting);
        window = GetThreadMsgWindow();
        // A posted message runs only when the owner processes its queue, so the owner keeps
        // pumping until the counting handler has run once.
        while (calls == 0) {
            ProcessThreadMessages();
            std::this_thread::yield();
        }
        RemoveThreadMsgHandler(counting);
    });
    // Waits until the owner has published its window, since the id is stored before the window.
    while (window == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(PostThreadMsg(window, id.load()));
    owner.join();
    EXPECT_EQ(lastMessage, id);
    // The owner removed its only handler before it was joined, so posting to that window must now
    // fail.
    EXPECT_FALSE(PostThreadMsg(window, id.load())) << "the window is gone with its last handler";
}

// The window outlives a removal made by another thread. It is still found before the owner
// processes its messages and is gone afterwards.
TEST_F(MsgHandlers, RemovalFromAnotherThreadClosesOnTheOwner) {
    std::atomic<TThreadId> ownerId = 0;
    std::atomic<TMsgWindow> window = 0;
    std::atomic<bool> removed = false;
    std::atomic<bool> stillThereBeforeProcessing = false;
    std::thread owner([&] {
        AddThreadMsgHandler(counting);
        ownerId = CurrentThreadId();
        window = GetThreadMsgWindow();
        while (!removed) {
            std::this_thread::yield();
        }
        stillThereBeforeProcessing = GetThreadMsgWindow(ownerId) == window;
        ProcessThreadMessages();
    });
    while (window == 0) {
        std::this_thread::yield();
    }
    // The third argument names the owning thread, so the registration removed is the worker's, not
    // the caller's.
    RemoveThreadMsgHandler(counting, 0, ownerId);
    removed = true;
    owner.join();
    EXPECT_TRUE(stillThereBeforeProcessing);
    EXPECT_EQ(GetThreadMsgWindow(ownerId), 0u);
}

// A thread that ends with a handler still registered leaves neither a window nor a usable post
// target.
TEST_F(MsgHandlers, ThreadEndingWithHandlersLeavesNoEntry) {
    TThreadId ownerId = 0;
    TMsgWindow window = 0;
    std::thread([&] {
        AddThreadMsgHandler(counting);
        window = GetThreadMsgWindow();
        ownerId = CurrentThreadId();
    }).join();
    EXPECT_EQ(GetThreadMsgWindow(ownerId), 0u);
    EXPECT_FALSE(PostThreadMsg(window, 1024));
    // Asking about a thread that is not the caller's does not create a window for it.
    EXPECT_EQ(GetThreadMsgWindow(12345678), 0u) << "no window is made for another thread";
}

} // namespace
