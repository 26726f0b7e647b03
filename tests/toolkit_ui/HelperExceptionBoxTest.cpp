/*
 * Starts the crash UI helper from a worker and drives an exception box through the channel. The
 * box's own events and the replies to another thread's progress requests share one socket. The
 * test checks that each reaches its waiter, then covers a cancelled close, a details request,
 * closing on command and content that cannot be read as a box.
 */
#include "CrashUiStart.h"
#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/forms/ExceptionBoxContent.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Shows send, show, continue and close, with a 1 s countdown on close, so with no input the box
// asks for close's code 10 after a second.
ExceptionBoxContent boxWithCountdown() {
    ExceptionBoxContent content;
    content.title = "box";
    content.text = "An error occurred in the application.";
    content.captions = {"send", "save", "print", "show", "continue", "restart", "close"};
    content.visible = {true, false, false, true, true, false, true};
    content.autoButton = int(BoxButton::Close);
    content.autoDelay = 1;
    return content;
}

// The next event of the box, skipping nothing: its type and first field.
std::pair<CrashUiMessage, std::string> nextOf(CrashUiHelper& helper) {
    const auto event = helper.nextEvent();
    if (!event) {
        return {CrashUiMessage::Ready, "gone"};
    }
    return {event->type, event->fields.empty() ? "" : event->fields.front()};
}

} // namespace

// The box's events and the answers to requests of other threads share the socket: each
// reaches the one who waits for it.
TEST(HelperExceptionBox, EventsAndRepliesReachTheirWaiters) {
    std::string why;
    auto helper = startFromWorker(CRASH_UI_HELPER, why);
    ASSERT_TRUE(helper) << why;
    ASSERT_TRUE(helper->send({CrashUiMessage::BoxShow, BoxContentToFields(boxWithCountdown())}));

    std::vector<std::string> shown;
    // Twenty request and close pairs run alongside the countdown; each reply's first field must be
    // "1", and a missing or empty reply records "none".
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            const auto reply =
                helper->request({CrashUiMessage::ProgressShow, {"wait", "1", "", "text"}});
            shown.push_back(reply && !reply->empty() ? reply->front() : "none");
            helper->send({CrashUiMessage::ProgressClose, {}});
        }
    });
    // The countdown of one second presses close by itself.
    EXPECT_EQ(nextOf(*helper), std::pair(CrashUiMessage::BoxAction, std::string("10")));
    other.join();
    EXPECT_EQ(shown, std::vector<std::string>(20, "1"));

    // "0" cancels the close and keeps the box; BoxDetails then makes it ask for show's code 6.
    helper->send({CrashUiMessage::BoxActionDone, {"10", "0"}});
    helper->send({CrashUiMessage::BoxDetails, {}});
    EXPECT_EQ(nextOf(*helper), std::pair(CrashUiMessage::BoxAction, std::string("6")))
        << "a cancelled close keeps the box";
    // A successful show ends with BoxClosed carrying "1".
    helper->send({CrashUiMessage::BoxActionDone, {"6", "1"}});
    EXPECT_EQ(nextOf(*helper), std::pair(CrashUiMessage::BoxClosed, std::string("1")));

    ExceptionBoxContent plain = boxWithCountdown();
    // With no countdown the box stays until BoxClose, which reports "0".
    plain.autoButton = -1;
    helper->send({CrashUiMessage::BoxShow, BoxContentToFields(plain)});
    helper->send({CrashUiMessage::BoxClose, {}});
    EXPECT_EQ(nextOf(*helper), std::pair(CrashUiMessage::BoxClosed, std::string("0")));
    // Fields that do not describe a box make it close at once with "0".
    helper->send({CrashUiMessage::BoxShow, {"not", "a", "box"}});
    EXPECT_EQ(nextOf(*helper), std::pair(CrashUiMessage::BoxClosed, std::string("0")))
        << "a box it cannot read is closed at once";
}
