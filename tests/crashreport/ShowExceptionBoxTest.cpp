/*
 * Checks how an exception's settings become the box the crash UI shows, and what the box's buttons
 * and assistants then do. The box services hand out a RecordingHost in place of a real window. The
 * events queued on the host stand for the user's clicks, and an empty queue answers Closed, so
 * every box a test shows comes to an end. ShowBoxTest builds one exception from a ReportFixture
 * that has plugins and thread listing off. Each test calls setters on that exception before
 * BoxContentFor, ShowException or ShowExceptionBox. BoxAssistants installs the box with assistants
 * that record each request and return a preset answer, and it saves reports into a temporary
 * folder.
 */
#include "crashreport/box/ShowExceptionBox.h"

#include "ReportFixture.h"
#include "TestTools.h"
#include "crashreport/ReporterServices.h"
#include "crashreport/box/AssistantBridge.h"
#include "crashreport/box/BoxActions.h"
#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/box/HelperBoxHost.h"
#include "crashreport/flow/ExceptionHandlers.h"
#include "crashreport/settings/QEFields.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/forms/ReportTabs.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

namespace {

// Builds an Action event that carries the given code; every other field keeps TBoxEvent's default.
TBoxEvent actionEvent(int code) {
    TBoxEvent event;
    event.kind = TBoxEvent::Kind::Action;
    event.code = code;
    return event;
}

// A Closed event. With details true it stands for a close that asks for the report details, which
// ShowExceptionBox answers by opening the box again (see DetailsComeBackInABoxWithoutCountdown).
TBoxEvent closedEvent(bool details = false) {
    TBoxEvent event;
    event.kind = TBoxEvent::Kind::Closed;
    event.details = details;
    return event;
}

// A box that records what it was asked to show and answers with the events queued for it.
class RecordingHost : public IExceptionBoxHost {
public:
    // Keeps every content it is asked to open, in call order, so a test can count the boxes and
    // inspect each one; it always reports success.
    bool open(const ExceptionBoxContent& content) override {
        opened.push_back(content);
        return true;
    }
    // Only the sections are kept and the first argument is ignored; each call replaces the
    // sections from the call before.
    void setReport(const std::string&, const std::vector<ReportSection>& parts) override {
        lastParts = parts;
    }
    // Hands out queued events from the front. An empty queue gives a plain Closed, so a box ends
    // even when a test queued nothing or fewer events than the box loop reads.
    TBoxEvent nextEvent() override {
        if (events.empty()) {
            return closedEvent();
        }
        TBoxEvent event = events.front();
        events.pop_front();
        return event;
    }
    // Records each finished action together with whether the box was told to go on.
    void actionDone(int code, bool proceed) override { done.emplace_back(code, proceed); }
    void close() override {}
    void showDetails() override {}
    void leaveTopmost() override {}
    void showError(const std::string& text) override { errors.push_back(text); }
    // Counts every request for a file, and how many of those said the save appends. It returns
    // saveAs whatever the other arguments are.
    std::string chooseSaveFile(const std::string&, const std::string&, bool appends) override {
        ++choices;
        appendingChoices += appends ? 1 : 0;
        return saveAs;
    }
    void copyToClipboard(const std::string& text) override { clipboard = text; }

    std::vector<ExceptionBoxContent> opened;
    // Consumed by nextEvent; a test fills it before the call that shows the box.
    std::deque<TBoxEvent> events;
    std::vector<std::pair<int, bool>> done;
    std::vector<ReportSection> lastParts;
    std::string clipboard;
    std::vector<std::string> errors;
    int choices = 0;
    int appendingChoices = 0; // asked for a file that the save appends to
    // The path chooseSaveFile hands back; it stays empty unless a test sets it.
    std::string saveAs;
};

class ShowBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so each call returns the current host_. It must be set before
        // anything shows a box.
        services_.box.boxHost.Set([this] { return host_; });
        exception_ = TIQEException::Create(*fixture_.settings_, fixture_.Request());
    }

    ReporterServices services_;
    // Declared after services_ because members are built in declaration order, and the fixture
    // needs services_.flow.report to exist. The settings turn plugins and the thread list off.
    ReportFixture fixture_{SettingsStream().Short("Plugins", "").Bool("ListThreads", false),
                           services_.flow.report};
    std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
    std::shared_ptr<TIQEException> exception_;
};

// "1" or "0" per button, send to close.
std::string visibleOf(const ExceptionBoxContent& content) {
    // Example: all seven buttons visible except Show (index 3) gives "1110111".
    std::string shown;
    for (const bool visible : content.visible) {
        shown += visible ? '1' : '0';
    }
    return shown;
}

// The fixture's request marked as one the program can go on from, so the Continue button stays
// enabled.
TExceptionRequest continuable(const ReportFixture& fixture) {
    TExceptionRequest request = fixture.Request();
    request.canContinue = true;
    return request;
}

} // namespace

TEST_F(ShowBoxTest, ButtonsCaptionsAndFocusFollowTheSettings) {
    struct Case {
        const char* name;
        std::function<void(TIQEException&)> set;
        std::string visible;
        int focused;
        int autoButton;
    };
    // The baseline that every case builds on: all seven buttons visible and Save (index 1)
    // focused.
    const auto allVisible = [](TIQEException& e) {
        e.SetSendBtnVis(true);
        e.SetSaveBtnVis(true);
        e.SetPrintBtnVis(true);
        e.SetShowBtnVis(true);
        e.SetContinueBtnVis(true);
        e.SetRestartBtnVis(true);
        e.SetCloseBtnVis(true);
        e.SetFocusedBtn(1);
    };
    // Each case gives a name, the settings, the expected visibility string, the focused index and
    // the index the box presses by itself (-1 for none). Auto close moves focus to Close (6) and
    // presses it. Auto restart with its button hidden keeps focus 1 and presses nothing. Auto
    // continue focuses and presses Continue (4).
    const std::vector<Case> cases = {
        {"as configured", allVisible, "1111111", 1, -1},
        {"auto close focuses and presses close",
         [&](TIQEException& e) {
             allVisible(e);
             e.SetAutoClose(1);
         },
         "1111111", 6, 6},
        {"auto restart without its button: no focus, no press",
         [&](TIQEException& e) {
             allVisible(e);
             e.SetRestartBtnVis(false);
             e.SetAutoRestart(1);
         },
         "1111101", 1, -1},
        {"auto continue",
         [&](TIQEException& e) {
             allVisible(e);
             e.SetAutoContinue(true);
         },
         "1111111", 4, 4},
        {"report shown at once hides the show button",
         [&](TIQEException& e) {
             allVisible(e);
             e.SetAutoShowBugRep(true);
         },
         "1110111", 1, -1},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case, so one case's setters never carry into the next.
        exception_ = TIQEException::Create(*fixture_.settings_, continuable(fixture_));
        c.set(*exception_);
        // BoxContentFor also writes its focus choice back to the exception, which the
        // GetFocusedBtn check below relies on.
        const ExceptionBoxContent content = BoxContentFor(*exception_, 0, true, services_.box);
        EXPECT_EQ(visibleOf(content), c.visible) << c.name;
        EXPECT_EQ(content.focused, c.focused) << c.name;
        EXPECT_EQ(exception_->GetFocusedBtn(), c.focused) << c.name;
        EXPECT_EQ(content.autoButton, c.autoButton) << c.name;
        EXPECT_EQ(content.captions[0], exception_->GetSendBtnTxt());
        EXPECT_EQ(content.captions[6], exception_->GetCloseBtnTxt());
        // The title is the %appname% placeholder filled in with the test program's name.
        EXPECT_EQ(content.title, "crashreport_tests") << "%appname%";
    }
}

// A failure that cannot continue, where Continue is the only way out: the button stays enabled and
// takes the Close caption, so the user still has one button to leave by.
TEST_F(ShowBoxTest, ContinueAloneForAFailureThatCannotGoOnSaysClose) {
    exception_->SetCanContinue(false);
    exception_->SetContinueBtnVis(true);
    exception_->SetRestartBtnVis(false);
    exception_->SetCloseBtnVis(false);
    const ExceptionBoxContent content = BoxContentFor(*exception_, 0, false, services_.box);
    EXPECT_FALSE(content.continueDisabled());
    EXPECT_EQ(content.captions[4], exception_->GetCloseBtnTxt());
}

// Show settings 0 and 1 both open mode 0, because 1 asks for an assistant and NoSuchAssistant does
// not exist. Settings 2 and 3 open modes 2 and 3. Setting 4 opens no box at all, so its beep flag
// is never checked.
TEST_F(ShowBoxTest, ShowSettingPicksTheBox) {
    struct Case {
        std::uint8_t setting;
        std::vector<int> modes;
        bool beep;
    };
    const std::vector<Case> cases = {
        {0, {0}, true}, {1, {0}, true}, {2, {2}, true}, {3, {3}, true}, {4, {}, false}};
    for (const Case& c : cases) {
        // Cleared for each case because opened accumulates over calls.
        host_->opened.clear();
        exception_->SetShowSetting(c.setting);
        exception_->SetAssistantName("NoSuchAssistant");
        ShowException(*exception_, services_.box);
        std::vector<int> modes;
        for (const ExceptionBoxContent& content : host_->opened) {
            modes.push_back(content.mode);
            EXPECT_EQ(content.beep, c.beep);
        }
        EXPECT_EQ(modes, c.modes) << int(c.setting);
    }
    // Mode 3 is a plain message box: only OK, which sits in the Continue slot (index 4) and is
    // focused, with the exception's message as its text.
    exception_->SetShowSetting(3);
    ShowException(*exception_, services_.box);
    const ExceptionBoxContent& simple = host_->opened.back();
    EXPECT_EQ(visibleOf(simple), "0000100") << "only OK";
    EXPECT_EQ(simple.captions[4], "&OK");
    EXPECT_EQ(simple.focused, 4);
    EXPECT_EQ(simple.text, "first line\r\nsecond  line") << "the message, as a message box";
}

// Auto close presses Close (action 6) and the host acknowledges it with proceed true. A Closed
// event asking for details then reopens the box once, in mode 0, with no beep, details open, no
// countdown and no Show button. AutoClose is cleared on the exception so the countdown cannot fire
// again.
TEST_F(ShowBoxTest, DetailsComeBackInABoxWithoutCountdown) {
    exception_->SetAutoClose(1);
    exception_->SetShowBtnVis(true);
    host_->events = {actionEvent(6), closedEvent(true)};
    EXPECT_TRUE(ShowExceptionBox(2, true, *exception_, services_.box));
    ASSERT_EQ(host_->opened.size(), 2u);
    EXPECT_EQ(host_->done, (std::vector<std::pair<int, bool>>{{6, true}}));
    const ExceptionBoxContent& again = host_->opened[1];
    EXPECT_EQ(again.mode, 0);
    EXPECT_FALSE(again.beep);
    EXPECT_TRUE(again.details);
    EXPECT_EQ(again.autoButton, -1);
    EXPECT_FALSE(again.shows(BoxButton::Show));
    EXPECT_EQ(exception_->GetAutoClose(), 0);
}

// The box's Restart and Close end the process the way the handling's rules do.
TEST_F(ShowBoxTest, RestartAndCloseGoThroughTheFlowsEnds) {
    // Each end is replaced by a recorder, so nothing really finishes or restarts the process;
    // steps lists the calls in order.
    std::vector<std::string> steps;
    TFlowEnds ends;
    ends.finish = [&](TIQEException&, bool wait) { steps.push_back(wait ? "finish1" : "finish0"); };
    ends.restart = [&](TIQEException&) { steps.push_back("restart"); };
    ends.endProcess = [&](int code) { steps.push_back("end" + std::to_string(code)); };
    services_.flow.ends.Set(ends);
    // Action 9 finishes with waiting, restarts and ends with code 2. Action 10 finishes with
    // waiting and ends with code 1.
    for (const auto& [code, expected] :
         {std::pair{9, std::vector<std::string>{"finish1", "restart", "end2"}},
          std::pair{10, std::vector<std::string>{"finish1", "end1"}}}) {
        steps.clear();
        // Only the action is queued; the Closed that the empty queue gives afterwards ends the box
        // loop.
        host_->events = {actionEvent(code)};
        EXPECT_TRUE(ShowExceptionBox(0, false, *exception_, services_.box));
        EXPECT_EQ(steps, expected) << code;
    }
}

TEST_F(ShowBoxTest, ReportPartsMakeTheTabs) {
    // The bug report is made first so the box has sections to pass to setReport.
    exception_->BugReport(true);
    ShowExceptionBox(0, false, *exception_, services_.box);
    const std::vector<ReportSection>& parts = host_->lastParts;
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0].name, "general");
    EXPECT_NE(parts[0].text.find("exception message"), std::string::npos);
    // ReportTabsOf groups the sections into tabs that begin with general and then call stacks.
    const std::vector<ReportTab> tabs = ReportTabsOf(parts);
    ASSERT_GE(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].name, "general");
    EXPECT_EQ(tabs[1].name, "call stacks");
    // The general tab parses as a table whose first column is headed description. One row must
    // give the exception class as std::runtime_error.
    const auto general = ReportTableOf(tabs[0], parts);
    ASSERT_TRUE(general);
    EXPECT_EQ(general->columns[0].head, "description");
    bool found = false;
    for (const auto& row : general->rows) {
        found = found || (row[0] == "exception class" && row[1] == "std::runtime_error");
    }
    EXPECT_TRUE(found);
}

TEST_F(ShowBoxTest, TheClipboardIsTheCrashUiProcesses) {
    // CopyToClipboard on the box services goes to whichever host boxHost returns.
    services_.box.CopyToClipboard("report text");
    EXPECT_EQ(host_->clipboard, "report text");
}

TEST(ReportTabs, TablesFromTheReportsColumns) {
    const std::vector<ReportSection> parts = {
        {"general", "a : b"},
        {"processes", "id    file name        priority\r\n1     init             0\r\n"
                      "2345  tamberly  editor 10"},
        {"hardware", "Some line of text\r\nAnother one"},
        {"bars", "^id| size|name\r\n1|20|x"},
        {"stack dump", ">> will be calculated soon"},
        // Sections without a head line: their first line is data, never column heads.
        {"stack dump", "00007ffe1c2d3e40  01 00 00 00 00 00 00 00  ........\r\n"
                       "00007ffe1c2d3e48  40 10 40 00 00 00 00 00  @.@....."},
        {"hardware", "+ Ethernet controller\r\n  - Intel Corporation 82540EM (driver 7.3)\r\n"
                     "+ VGA compatible controller\r\n  - Device 1234:1111"}};
    // Here each section gets a tab of its own, seven from seven, even where two sections share a
    // name such as hardware.
    const auto tabs = ReportTabsOf(parts);
    ASSERT_EQ(tabs.size(), 7u);
    EXPECT_FALSE(ReportTableOf(tabs[5], parts)) << "stack dump lines are text";
    EXPECT_FALSE(ReportTableOf(tabs[6], parts)) << "the device tree is text";
    // The processes cell keeps its inner double space as one value, so a run of spaces inside a
    // column does not split it.
    const auto processes = ReportTableOf(tabs[1], parts);
    ASSERT_TRUE(processes);
    ASSERT_EQ(processes->columns.size(), 3u);
    EXPECT_EQ(processes->columns[1].head, "file name");
    EXPECT_EQ(processes->rows[1], (std::vector<std::string>{"2345", "tamberly  editor", "10"}));
    EXPECT_FALSE(ReportTableOf(tabs[2], parts)) << "free text";
    // The ^ before id marks the first column, the space before size right-aligns the second, and |
    // separates the columns.
    const auto bars = ReportTableOf(tabs[3], parts);
    ASSERT_TRUE(bars);
    EXPECT_TRUE(bars->columns[0].marked);
    EXPECT_EQ(bars->columns[0].head, "id");
    EXPECT_TRUE(bars->columns[1].rightAligned);
    EXPECT_EQ(bars->columns[1].head, "size");
    // A section still being calculated gives no table.
    EXPECT_FALSE(ReportTableOf(tabs[4], parts)) << "still calculated";
}

// The box's assistants as the crash-UI process's start installs them, shown nowhere: each
// request is recorded and answered as a user left the pages.
class BoxAssistants : public TempFolderTest {
protected:
    // The settings make SaveAssistant the save button's assistant, define it with two pages, turn
    // on automatic saving and point the automatic report file into the temporary folder. The base
    // SetUp runs first because root_ must exist before the settings use it.
    void SetUp() override {
        TempFolderTest::SetUp();
        fixture_ = std::make_unique<ReportFixture>(
            SettingsStream()
                .Short("Plugins", "")
                .Bool("ListThreads", false)
                .Short("SaveAssis", "SaveAssistant")
                .Short("Assistant1", "SaveAssistant|Save Assistant|ContactForm|DetailsForm")
                .Bool("AutoSave", true)
                .Bool("AutoSaveIfNotSent", false)
                .Short("BugRepFile", root_ + "/bugreport.txt"),
            services_.flow.report);
        InstallExceptionBox(services_.box, nullptr);
        // Replaces whatever InstallExceptionBox set for assistants. Every assistant run lands here
        // whatever its name: the request is recorded and the current answer is returned.
        services_.box.assistants.Set({[this](const AssistantRequest& request, AssistantException*) {
            requests.push_back(request);
            return answer;
        }});
        exception_ = TIQEException::Create(*fixture_->settings_, fixture_->Request());
    }
    void TearDown() override {
        // Exception first, then the fixture it was made from, then the folder.
        exception_.reset();
        fixture_.reset();
        TempFolderTest::TearDown();
    }

    ReporterServices services_;
    std::unique_ptr<ReportFixture> fixture_;
    std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
    std::shared_ptr<TIQEException> exception_;
    std::vector<AssistantRequest> requests;
    AssistantAnswer answer;
};

// A completed run with two ContactForm fields, one DetailsForm field and one field from a page the
// user skipped. MemCheck carries "-" with its fourth flag set, and the saved report prints it as
// no. DetailsMemo, with its last flag set, becomes a section of its own that is shown as typed
// text.
const AssistantAnswer finished{
    NVResultContinue,
    {{"ContactForm", NVResultContinue, "NameEdit", false, "Pat Doe", "contact name", false},
     {"ContactForm", NVResultContinue, "MemCheck", true, "-", "remember me", false},
     {"DetailsForm", NVResultContinue, "DetailsMemo", false, "it broke", "error details", true},
     {"ExtraForm", NVResultSkip, "ExtraEdit", false, "skipped", "extra", false}}};

TEST_F(BoxAssistants, SaveRunsItsAssistantFirstAndTheReportTakesWhatThePagesLeft) {
    answer = {NVResultCancel, {}};
    // Action 1 is Save. A Cancel answer stops the save before any file is chosen.
    EXPECT_FALSE(RunBoxAction(*exception_, 1, host_, services_.box)) << "Cancel stops the save";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save Assistant");
    EXPECT_EQ(host_->choices, 0);

    answer = finished;
    host_->saveAs = root_ + "/chosen.txt";
    EXPECT_TRUE(RunBoxAction(*exception_, 1, host_, services_.box));
    EXPECT_EQ(host_->choices, 1);
    // Whether the choice was made for appending follows the exception's AppendBugReps setting.
    EXPECT_EQ(host_->appendingChoices, exception_->GetAppendBugReps() ? 1 : 0);
    const std::string saved = ReadFile(root_ + "/chosen.txt");
    EXPECT_NE(saved.find("contact name      : Pat Doe\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("remember me       : no\r\n"), std::string::npos);
    // The memo is written after a blank line, under its caption, rather than as a padded "caption
    // : value" line.
    EXPECT_NE(saved.find("\r\n\r\nerror details:\r\nit broke"), std::string::npos);
    const std::vector<ReportSection> parts = BoxReportParts(*exception_);
    const auto details = std::find_if(parts.begin(), parts.end(), [](const ReportSection& part) {
        return part.name == "error details";
    });
    ASSERT_NE(details, parts.end());
    EXPECT_TRUE(details->typed) << "the box shows the user's text as text";
    EXPECT_EQ(saved.find("skipped"), std::string::npos) << "a skipped page gives nothing";

    // A third save: its request (the third overall) starts from the three values the finished run
    // kept, in page order. The skipped page's ExtraEdit is not among them.
    EXPECT_TRUE(RunBoxAction(*exception_, 1, host_, services_.box));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].values,
              (AssistantItemValues{
                  {"NameEdit", "Pat Doe"}, {"MemCheck", "-"}, {"DetailsMemo", "it broke"}}))
        << "the next assistant opens with what the last one left";
}

TEST_F(BoxAssistants, TheAutomaticSaveRunsNoAssistant) {
    answer = {NVResultCancel, {}};
    // The automatic save writes straight to BugRepFile, so no assistant is asked and the Cancel
    // answer has no effect.
    AutoSaveBugReport(*exception_, true);
    EXPECT_TRUE(requests.empty());
    EXPECT_NE(ReadFile(root_ + "/bugreport.txt").find("exception message"), std::string::npos);
}

// A report that could not go where it was meant (a file that is not the user's private one
// gets a new one beside it) is named where the user looks: over the box after the save button,
// in a message of its own after the automatic save. A save where it was meant says nothing.
TEST_F(BoxAssistants, RedirectedSaveTellsWhereTheReportWent) {
    answer = finished;
    const std::string pid = std::to_string(getpid());
    // Matches, for example, "... could not be saved to <root>/chosen.txt; it was saved to
    // <root>/chosen-<pid>-<ten letters or digits>.txt." with an optional line break. The \1 makes
    // the new name start with the old file's stem.
    const std::regex besideAndTold(".*could not be saved to " + root_ +
                                   "/(\\w+)\\.txt; it was saved to " + root_ + "/\\1-" + pid +
                                   "-[A-Za-z0-9]{10}\\.txt\\.\\n?");
    host_->saveAs = root_ + "/chosen.txt";
    // The first save creates chosen.txt as the user's own file, so no error is shown.
    EXPECT_TRUE(RunBoxAction(*exception_, 1, host_, services_.box));
    EXPECT_TRUE(host_->errors.empty()) << host_->errors[0];
    // Once others can read the file it is no longer private, so the next save goes to a new file
    // beside it and the host is told where.
    std::filesystem::permissions(host_->saveAs, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(RunBoxAction(*exception_, 1, host_, services_.box));
    ASSERT_EQ(host_->errors.size(), 1u);
    EXPECT_TRUE(std::regex_match(host_->errors[0], besideAndTold)) << host_->errors[0];

    // A report file that others can read is planted at the automatic path. The automatic save
    // leaves it untouched, writes beside it and says so on stderr.
    std::ofstream(root_ + "/bugreport.txt") << "planted";
    ::chmod((root_ + "/bugreport.txt").c_str(), 0644);
    testing::internal::CaptureStderr();
    AutoSaveBugReport(*exception_, true);
    const std::string told = testing::internal::GetCapturedStderr();
    const std::size_t message = told.find("qelExcept: ");
    ASSERT_NE(message, std::string::npos) << told;
    // 11 is the length of "qelExcept: ", so the rest of the output starts at the message itself.
    EXPECT_TRUE(std::regex_match(told.substr(message + 11), besideAndTold)) << told;
    EXPECT_EQ(ReadFile(root_ + "/bugreport.txt"), "planted");
}

// Show setting 1: the named assistant in place of the box, its values kept like any other.
TEST_F(BoxAssistants, ShowSettingOneShowsTheAssistantAndKeepsItsValues) {
    // The box host is set only in this test, so any box opened here is recorded.
    services_.box.boxHost.Set([this] { return host_; });
    exception_->SetShowSetting(1);
    exception_->SetAssistantName("SaveAssistant");
    answer = finished;
    // Setting 1 with an existing assistant runs the assistant and opens no box. Its values are
    // stored in the exception's fields under their captions, for example contact name.
    ShowException(*exception_, services_.box);
    EXPECT_TRUE(host_->opened.empty()) << "no box";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(exception_->Fields()->GetContent("contact name"), "Pat Doe");
    // Running the assistant again passes the kept values in as its starting ones.
    ASSERT_TRUE(
        RunExceptionAssistant(*exception_, "SaveAssistant", services_.box.assistants.Get()));
    EXPECT_EQ(requests[1].values.front(),
              (std::pair<std::string, std::string>{"NameEdit", "Pat Doe"}));

    exception_->SetAssistantName("NoSuchAssistant");
    ShowException(*exception_, services_.box);
    EXPECT_EQ(host_->opened.size(), 1u) << "the box when there is no such assistant";
}
