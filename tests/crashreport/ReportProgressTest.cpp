/*
 * Tests the progress alert a report shows while its slow parts are being calculated. A recording
 * view replaces the alert window: the report services get a factory that hands out one shared
 * RecordingView, which logs each call as a line of text under a mutex, so the test thread can read
 * the log while the calculation thread writes to it. Plug-ins registered for one test's lifetime
 * supply the slow parts. SlowPlugin uses two gates so a test can hold the calculation open, check
 * the log, and then let it finish.
 */
#include "ReportFixture.h"
#include "crashreport/report/BugReportPlugins.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Every call the alert makes on its window, in order.
class RecordingView : public ProgressAlertView {
public:
    // Logs the title, a " centred" mark and each text joined by " | ", so a whole show call
    // compares as one string. Returning true lets the caller go on as if the window opened.
    bool show(const std::string& title, const std::vector<std::string>& texts, bool centred,
              const std::string&) override {
        std::string entry = "show " + title + (centred ? " centred" : "");
        for (const std::string& text : texts) {
            entry += " | " + text;
        }
        add(entry);
        return true;
    }
    void setTitle(const std::string& title) override { add("title " + title); }
    void setText(const std::string& text) override { add("text " + text); }
    void setOverall(int overall) override { add("overall " + std::to_string(overall)); }
    void processMessages() override { add("process"); }
    void close() override { add("close"); }

    // Returns a copy taken under the lock, so callers can walk it while another thread keeps
    // adding calls.
    std::vector<std::string> calls() const {
        const std::lock_guard guard(lock_);
        return calls_;
    }
    // The calls starting with a prefix, without it.
    std::vector<std::string> callsOf(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : calls()) {
            // rfind from position 0 can only match at the start, so this is a starts-with test.
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call.substr(prefix.size()));
            }
        }
        return found;
    }
    // Needs the whole logged line to match exactly, unlike callsOf.
    bool called(const std::string& call) const {
        const auto all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

private:
    void add(std::string call) {
        const std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }
    // Declared mutable so the const readers can lock it.
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// Reports made while it lives show their alert on one recording view.
struct RecordedAlerts {
    // Each time a report asks the services for a progress view, the factory counts the request in
    // made and returns the same shared view, so the alerts of all reports land in one log.
    explicit RecordedAlerts(TReportServices& services) {
        services.progressView.Set([this] {
            ++made;
            return view;
        });
    }

    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::atomic<int> made = 0;
};

// An own-section plug-in for the life of the test.
struct ScopedPlugin {
    ScopedPlugin(std::string name, std::function<void(std::string&)> run) : name_(std::move(name)) {
        RegisterBugReportPlugin(name_, "", std::move(run), true);
    }
    // Unregistering by name here keeps the plug-in from reaching later tests.
    ~ScopedPlugin() { UnregisterBugReportPlugin(name_); }
    std::string name_;
};

// The plug-in "slow", which holds the calculation until the test releases it.
struct SlowPlugin {
    // The gates are declared before plugin, so they exist before the plug-in can run and are
    // destroyed only after it has been unregistered.
    Gate inside;
    Gate release;
    const ScopedPlugin plugin{"slow", [this](std::string& text) {
                                  // Opening inside first tells the test that the calculation has
                                  // reached the plug-in. It then blocks on release, so the report
                                  // stays incomplete until the test opens that gate.
                                  inside.Open();
                                  release.Wait();
                                  text = "late";
                              }};
};

// Plugins is a '|'-separated list of plug-in names. ListThreads off keeps other threads out of the
// report, so the number of slow parts stays fixed. PlWaitBox turns the alert on or off, and the
// last two settings give its title and text.
SettingsStream waitSettings(const std::string& plugins, bool waitBox) {
    return SettingsStream()
        .Short("Plugins", plugins)
        .Bool("ListThreads", false)
        .Bool("PlWaitBox", waitBox)
        .Short("PlWaitTitle", "Moment")
        .Short("PlWaitText", "Collecting...");
}

} // namespace

// With registers given and calculateAtOnce set, Create calculates the whole report before it
// returns, and the alert is shown during that work.
TEST(ReportProgress, CalculationHereShowsOneAreaPerSlowPartUntilTheEnd) {
    ReportFixture fixture(waitSettings("first|second", true));
    RecordedAlerts alerts(*fixture.services_);
    // Set from inside the first plug-in. It is true only if the alert had been shown and not yet
    // closed while the plug-in ran.
    bool shownWhileCalculating = false;
    const ScopedPlugin first("first", [&](std::string& text) {
        shownWhileCalculating =
            !alerts.view->callsOf("show").empty() && alerts.view->callsOf("close").empty();
        text = "1";
    });
    const ScopedPlugin second("second", [](std::string& text) { text = "2"; });
    TExceptionRequest request = fixture.Request();
    request.context = TThreadRegisters{};
    request.calculateAtOnce = true;

    // crashed stack, registers, stack dump and the two plug-ins
    const auto exception = TIQEException::Create(*fixture.settings_, request);
    ASSERT_TRUE(exception->ReportComplete());
    EXPECT_TRUE(shownWhileCalculating);
    const RecordingView& view = *alerts.view;
    // There is one "Collecting..." per slow part: five texts for the five parts named above.
    EXPECT_EQ(view.calls().front(), "show Moment centred | Collecting... | Collecting... | "
                                    "Collecting... | Collecting... | Collecting...");
    // The overall value runs from 0 to 1000 in equal steps, one per finished part: 1000 / 5 = 200,
    // which gives six values.
    EXPECT_EQ(view.callsOf("overall "),
              (std::vector<std::string>{"0", "200", "400", "600", "800", "1000"}));
    EXPECT_EQ(view.callsOf("text "), std::vector<std::string>(5, "Collecting..."));
    EXPECT_EQ(view.calls().back(), "close");
    EXPECT_EQ(view.callsOf("close").size(), 1u);
    EXPECT_EQ(alerts.made, 1);

    // Waiting on a report that is already complete must not open another alert.
    exception->BugReport(true);
    EXPECT_EQ(view.callsOf("show").size(), 1u) << "a finished report shows nothing more";
}

TEST(ReportProgress, WaitingForTheReportShowsTheAlertAndKeepsItResponsive) {
    ReportFixture fixture(waitSettings("slow", true));
    RecordedAlerts alerts(*fixture.services_);
    SlowPlugin slow;
    const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
    // StartReport runs the calculation off this thread. No alert appears until a caller waits for
    // the complete report.
    exception->StartReport();
    slow.inside.Wait();
    EXPECT_TRUE(alerts.view->calls().empty()) << "nobody waits yet";

    // BugReport(true) blocks until the report is complete, so it runs on another thread while this
    // one watches the view.
    auto waiting = std::async(std::launch::async, [&] { return exception->BugReport(true); });
    const RecordingView& view = *alerts.view;
    // Polls for up to 3000 × 10 ms = 30 s until the waiting call has pumped messages at least
    // three times. This shows the alert keeps handling messages while the report is held.
    for (int i = 0; i < 3000 && view.callsOf("process").size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(view.callsOf("process").size(), 3u);
    // Only the slow plug-in is still missing, so the alert lists one text.
    EXPECT_EQ(view.calls().front(), "show Moment centred | Collecting...");
    EXPECT_FALSE(view.called("close"));

    slow.release.Open();
    const std::string report = waiting.get();
    EXPECT_TRUE(exception->ReportComplete());
    // The plug-in's section appears as its name, a colon, CRLF and the text it set after release.
    EXPECT_NE(report.find("slow:\r\nlate"), std::string::npos);
    EXPECT_EQ(view.callsOf("overall ").back(), "1000");
    EXPECT_EQ(view.calls().back(), "close");
}

// Neither a report calculated at once nor one that is waited on uses the view when PlWaitBox is
// off.
TEST(ReportProgress, PlWaitBoxOffShowsNothing) {
    ReportFixture fixture(waitSettings("", false));
    RecordedAlerts alerts(*fixture.services_);
    TExceptionRequest request = fixture.Request();
    request.context = TThreadRegisters{};
    request.calculateAtOnce = true;
    EXPECT_TRUE(TIQEException::Create(*fixture.settings_, request)->ReportComplete());

    const auto waited = TIQEException::Create(*fixture.settings_, fixture.Request());
    waited->BugReport(true);
    EXPECT_TRUE(waited->ReportComplete());
    EXPECT_TRUE(alerts.view->calls().empty());
}

TEST(ReportProgress, DroppingTheObjectDuringTheCalculationLeavesTheAlertAlone) {
    ReportFixture fixture(waitSettings("slow", true));
    RecordedAlerts alerts(*fixture.services_);
    SlowPlugin slow;
    std::weak_ptr<TIQEException> watch;
    {
        const auto exception = TIQEException::Create(*fixture.settings_, fixture.Request());
        exception->StartReport();
        watch = exception;
        slow.inside.Wait();
    }
    slow.release.Open();
    for (int i = 0; i < 3000 && !watch.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(watch.expired());
    // No one waited on this report, so no alert was ever shown.
    EXPECT_TRUE(alerts.view->calls().empty());
}
