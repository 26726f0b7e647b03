/*
 * Drives ProgressAlert through a fake view that records what the alert sends it. The tests cover
 * how the overall bar value is spread over areas of different weight, and how empty area texts and
 * out-of-range area numbers are handled. They also check that clearing the areas, directly or from
 * inside the view's message pump, leaves later calls without effect instead of reading the removed
 * areas.
 */
#include "crashreport/toolkit/forms/ProgressAlert.h"

#include <gtest/gtest.h>

namespace {

// Shows nothing; it keeps the last texts, current text and overall value so the tests can read
// them.
struct RecordingView : ProgressAlertView {
    std::vector<std::string> shownTexts;
    std::string text;
    int overall = -1;
    bool show(const std::string&, const std::vector<std::string>& texts, bool,
              const std::string&) override {
        shownTexts = texts;
        text = texts.front();
        // Returning true reports the window as shown, which the alert's show passes on.
        return true;
    }
    void setTitle(const std::string&) override {}
    void setText(const std::string& t) override { text = t; }
    void setOverall(int o) override { overall = o; }
    void processMessages() override {}
    void close() override {}
};

} // namespace

TEST(ProgressAlert, OverallPositionOverWeightedAreas) {
    struct Case {
        std::vector<std::int64_t> weights;
        int area;
        int position;
        int overall;
    };
    // The values fit a start weight plus the area's weight times position over 1000, both
    // truncated, scaled to 1000 of the total: with weights summing to 4000, area 1 at 500 gives
    // (1000 + 500) * 1000 / 4000 = 375. With weights 1, 1, 2, area 1 at 999 gives 1 * 999 / 1000 =
    // 0 inside the area, so the bar stays at 250.
    const Case cases[] = {
        {{1000, 1000, 2000}, 1, 500, 375},
        {{1000, 1000, 2000}, 2, 1000, 1000},
        {{1000, 1000, 2000}, 0, 0, 0},
        // Small weights truncate inside an area: the bar moves only at its boundaries.
        {{1, 1, 2}, 1, 999, 250},
        {{1, 1, 2}, 2, 499, 500},
        {{1, 1, 2}, 2, 1000, 1000},
    };
    for (const Case& c : cases) {
        auto view = std::make_shared<RecordingView>();
        ProgressAlert alert("t", "", view);
        for (const auto w : c.weights) {
            alert.addArea("a", w);
        }
        alert.show(true);
        alert.setArea(c.area);
        alert.setPosition(c.position);
        // Only the first weight goes into the message, enough to tell the two weight sets apart.
        EXPECT_EQ(view->overall, c.overall) << c.weights[0] << " " << c.area << " " << c.position;
    }
}

TEST(ProgressAlert, AreaTextsAndTheirEdges) {
    auto view = std::make_shared<RecordingView>();
    ProgressAlert alert("t", "", view);
    alert.addArea("first", 10);
    alert.addArea("", 10);
    alert.addArea("third", 10);
    ASSERT_TRUE(alert.show(true));
    // The empty second text is filled from the area before it when the texts are shown.
    EXPECT_EQ(view->shownTexts, (std::vector<std::string>{"first", "first", "third"}));
    alert.nextArea();
    EXPECT_EQ(view->text, "first") << "an empty text repeats the previous area's";
    // Both -1 and 4 are ignored, so the area set by nextArea, 1, remains.
    alert.setArea(-1);
    alert.setArea(4);
    EXPECT_EQ(alert.area(), 1) << "out of range";
    // 3, one past the last index, is taken as the last area and puts the bar at 1000.
    alert.setArea(3);
    EXPECT_EQ(alert.area(), 2);
    EXPECT_EQ(view->overall, 1000);
    EXPECT_EQ(view->text, "third");

    // A position that races a clearing of the areas changes nothing and divides by nothing.
    alert.clearAreas();
    const int before = view->overall;
    alert.setPosition(500);
    alert.setArea(0);
    alert.nextArea();
    // The view keeps its last value, while the alert itself reports 0 with no areas.
    EXPECT_EQ(view->overall, before);
    EXPECT_EQ(alert.overall(), 0);
    EXPECT_EQ(alert.position(), 500) << "clearing keeps the position";
}

TEST(ProgressAlert, AreasClearedWhileTheWindowPumpsAreNotRead) {
    // A view whose message pump runs code that clears the areas, as a window's own handlers may.
    struct ClearingView : RecordingView {
        ProgressAlert* alert = nullptr;
        int textCalls = 0;
        void setText(const std::string& t) override {
            ++textCalls;
            RecordingView::setText(t);
        }
        // Each pump empties the areas, as a window handler could do in the middle of an alert
        // call.
        void processMessages() override {
            if (alert) {
                alert->clearAreas();
            }
        }
    };
    auto view = std::make_shared<ClearingView>();
    ProgressAlert alert("t", "", view);
    // Texts too long for the string's own buffer, so a read after the clear touches freed memory.
    alert.addArea("collecting the details of the failure ...", 10);
    alert.addArea("compressing the attachments of the report ...", 10);
    ASSERT_TRUE(alert.show(true));
    view->alert = &alert;
    // nextArea pumps messages before it reads the new area's text; since the areas are gone by
    // then, no text reaches the view and the area stays 0.
    alert.nextArea();
    EXPECT_EQ(view->textCalls, 0);
    EXPECT_EQ(alert.area(), 0);
    view->alert = nullptr;
    alert.addArea("sending", 10);
    alert.addArea("done", 10);
    // With two areas added again and the area still 0, nextArea moves to area 1 and shows "done".
    alert.nextArea();
    EXPECT_EQ(view->text, "done");
}
