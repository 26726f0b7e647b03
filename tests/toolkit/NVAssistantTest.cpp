/*
 * Tests how NVForm reads a page from a binary form stream built with FormStream, and how
 * NVAssistant runs its pages. Each test writes objects and properties into a Stream, builds an
 * NVForm or adds the bytes to an NVAssistant, and then checks the items, buttons, page settings
 * and readError text that result. Modal runs go through FakeRunner, which finishes each page with
 * a scripted result instead of showing it, so showModal's page order, skipping and handler calls
 * can be checked without a window.
 */
#include "crashreport/toolkit/forms/NVAssistant.h"

#include "FormStream.h"

#include <gtest/gtest.h>

namespace {

using Stream = FormStream;

// Records each page it is asked to run and finishes it with the front scripted result, removing
// that result so later pages take the ones after it; once the list is empty, every page finishes
// with NVResultContinue.
struct FakeRunner : NVPageRunner {
    std::vector<int> results;
    // Names of pages in the order runPage received them, compared by the tests with the expected
    // page sequence.
    std::vector<std::string> shown;
    void runPage(NVForm& form) override {
        shown.push_back(form.name());
        const int result = results.empty() ? NVResultContinue : results.front();
        if (!results.empty()) {
            results.erase(results.begin());
        }
        form.finish(result);
    }
};

} // namespace

// Each case is a raw property value written after the name Text: the first number selects the
// value type and the rest is its payload, and the edit's text must read as the given string.
// Multi-byte payloads are low byte first, as {3, 0x34, 0x12} giving 4660 (0x1234) shows.
TEST(NVFormReader, ValueTypesReachThePropertiesAsText) {
    struct Case {
        std::vector<int> value;
        std::string text;
    };
    const Case cases[] = {
        {{2, 0xFE}, "-2"},
        {{3, 0x34, 0x12}, "4660"},
        {{3, 0xFF, 0xFF}, "-1"},
        {{4, 0x78, 0x56, 0x34, 0x12}, "305419896"},
        {{4, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {{6, 3, 'a', 'b', 'c'}, "abc"},
        {{7, 2, 'i', 'd'}, "id"},
        {{8}, "0"},
        {{9}, "1"},
        {{12, 2, 0, 0, 0, 'x', 'y'}, "xy"},
    };
    for (const Case& c : cases) {
        Stream s;
        s.object("TQEForm", "Page").end();
        // The raw bytes written below become the value of the property named here.
        s.object("TNVEdit", "Memo").name("Text");
        for (const int v : c.value) {
            s.raw({v});
        }
        // These end() calls close the memo and then the page, so the stream is complete.
        s.end().end().end();
        NVForm form(nullptr, "Page", s.bytes);
        EXPECT_EQ(form.readError(), "");
        // Four items: the three buttons plus the memo.
        ASSERT_EQ(form.itemCount(), 4);
        // The value's type is printed on failure, so the failing case can be found.
        EXPECT_EQ(form.itemByName<NVEdit>("Memo")->text(), c.text) << c.value[0];
    }
}

// A value type the reader does not know stops reading at that point; everything read before it
// stays, including Label2's Caption, but Label3, which comes after it, is never created.
TEST(NVFormReader, UnknownTypeStopsButKeepsWhatWasRead) {
    Stream s;
    s.object("TQEForm", "Page").str("Message", "Headline").end();
    s.object("INVLabel", "Label1").str("Caption", "first").end().end();
    // Spacing uses type 0x0B, which the error text reports in hexadecimal as $b.
    s.object("INVLabel", "Label2").str("Caption", "second").name("Spacing").raw({0x0B, 1});
    s.object("INVLabel", "Label3").end().end().end();
    // With an empty page name, the form takes the name of the root object.
    NVForm form(nullptr, "", s.bytes);
    EXPECT_EQ(form.readError(), "Internal error: Invalid assistant resource ($b).");
    EXPECT_EQ(form.name(), "Page") << "the root's name for a page without one";
    EXPECT_EQ(form.message(), "Headline");
    // Five items: the three buttons, Label1 and Label2.
    ASSERT_EQ(form.itemCount(), 5);
    EXPECT_EQ(form.itemByName<NVLabel>("Label2")->caption(), "second");
    EXPECT_FALSE(form.itemByName<NVLabel>("Label3"));
}

// A stream cut off inside a value reports the generic error without a type code, yet the memo read
// before the cut is still counted (3 buttons + memo = 4). The empty stream, "TPF1xyz" and "TPF"
// give no error at all, only the three buttons with their default captions.
TEST(NVFormReader, TruncatedOrMissingStreamsGiveTheDefaultButtons) {
    Stream s;
    s.object("TQEForm", "Page").end();
    s.object("TNVEdit", "Memo").name("Text").raw({12, 0xFF, 0xFF, 0, 0, 'x'});
    NVForm truncated(nullptr, "Page", s.bytes);
    EXPECT_EQ(truncated.readError(), "Internal error: Invalid assistant resource.");
    EXPECT_EQ(truncated.itemCount(), 4);

    for (const std::string& stream : {std::string(), std::string("TPF1xyz"), std::string("TPF")}) {
        NVForm form(nullptr, "Missing", stream);
        EXPECT_EQ(form.readError(), "");
        ASSERT_EQ(form.itemCount(), 3);
        EXPECT_EQ(form.continueButton().caption(), "Next >");
        EXPECT_EQ(form.skipButton().caption(), "Skip");
        EXPECT_EQ(form.cancelButton().caption(), "Cancel");
    }
}

// Page properties such as Timer set the form. AbortBtn, ContinueBtn and SkipBtn configure the
// cancel, continue and skip buttons. Edit, check box and image classes become items, while an
// object of an unknown class adds no item but its Message still reaches the page.
TEST(NVFormReader, ObjectsMapToButtonsItemsOrThePage) {
    Stream s;
    s.object("TQEForm", "Page").str("Timer", "250").end();
    s.object("INVButton", "AbortBtn").str("Caption", "Stop").flag("Visible", false).end().end();
    s.object("INVButton", "ContinueBtn").str("Enabled", "Yes", 7).end().end();
    // Enabled given as a raw value of type 2 with payload 2 reaches the button as the text "2",
    // which is not accepted as true, so the button ends up disabled.
    s.object("INVButton", "SkipBtn").name("Enabled").raw({2, 2}).end().end();
    s.object("TMystery", "Odd").str("Message", "from an unknown class").end().end();
    // %LF% markers in Text become CRLF line breaks, matched without regard to case.
    s.object("INVEdit", "Memo").str("Text", "one%LF%two%lf%").str("Lines", "3");
    s.str("OutputType", "nvoOwnSection", 7).flag("Colored", false).end().end();
    // OutputType is also compared without regard to case, so NVOOWNSECTION still sets ownSection.
    s.object("INVEdit", "Line").str("OutputType", "NVOOWNSECTION", 7).end().end();
    s.object("INVCheckBox", "Check").flag("Checked", true).str("Text", "t").end().end();
    s.object("INVImage", "Img").str("Width", "12").flag("Clickable", true).end().end();
    s.end().end();
    NVForm form(nullptr, "Page", s.bytes);
    EXPECT_EQ(form.readError(), "");
    EXPECT_EQ(form.timer(), 250);
    EXPECT_EQ(form.message(), "from an unknown class");
    EXPECT_EQ(form.cancelButton().caption(), "Stop");
    EXPECT_TRUE(form.cancelButton().hidden());
    EXPECT_TRUE(form.continueButton().enabled());
    EXPECT_FALSE(form.skipButton().enabled()) << "2 is neither yes, true nor 1";
    // Three buttons plus Memo, Line, Check and Img; Odd adds no item.
    ASSERT_EQ(form.itemCount(), 7);
    const NVEdit* memo = form.itemByName<NVEdit>("Memo");
    EXPECT_EQ(memo->text(), "one\r\ntwo\r\n");
    EXPECT_TRUE(memo->ownSection());
    EXPECT_FALSE(memo->colored());
    EXPECT_TRUE(form.itemByName<NVEdit>("Line")->ownSection());
    EXPECT_TRUE(form.itemByName<NVCheckBox>("Check")->checked());
    EXPECT_EQ(form.itemByName<NVCheckBox>("Check")->caption(), "Check") << "name for no caption";
    EXPECT_EQ(form.itemByName<NVImage>("Img")->width(), 12);
    EXPECT_TRUE(form.itemByName<NVImage>("Img")->clickable());
    EXPECT_FALSE(form.itemByName<NVLabel>("Memo")) << "the first item of that name is an edit";
}

// FormResourceName upper-cases the name and puts TQE in front. NVBoolValue accepts yes, true or 1
// in the cases shown and nothing else, so 01, y and the empty string are false.
TEST(NVFormReader, ResourceNamesAndBooleans) {
    EXPECT_EQ(FormResourceName("ScrShotForm"), "TQESCRSHOTFORM");
    EXPECT_EQ(FormResourceName("contactform"), "TQECONTACTFORM");
    for (const char* yes : {"yes", "YES", "True", "1"}) {
        EXPECT_TRUE(NVBoolValue(yes)) << yes;
    }
    for (const char* no : {"0", "2", "no", "", "01", "y"}) {
        EXPECT_FALSE(NVBoolValue(no)) << no;
    }
}

// A page's OnAction names a handler installed with InstallPageHandler, and the lookup ignores
// case, since QELEXCEPT.handlecontactform finds qelExcept.HandleContactForm. A page that names a
// handler never installed can still be added.
TEST(NVAssistant, PageHandlersComeFromTheProgramsTable) {
    std::vector<std::string> calls;
    InstallPageHandler("qelExcept.HandleContactForm",
                       [&](NVForm& f, int action, NVItem*, AssistantException*) {
                           calls.push_back("page " + f.name() + " " + std::to_string(action));
                       });
    Stream s;
    s.object("TQEForm", "Page").str("OnAction", "QELEXCEPT.handlecontactform").end().end();
    NVAssistant assistant("Title");
    assistant.setOnAction([&](NVForm&, int action, NVItem*, AssistantException*) {
        calls.push_back("assistant " + std::to_string(action));
    });
    NVForm& page = assistant.addForm("Contact", s.bytes);
    // The page takes the assistant's title.
    EXPECT_EQ(page.title(), "Title");
    Stream unknown;
    unknown.object("TQEForm", "Other").str("OnAction", "Unit.SomeProcedure").end().end();
    assistant.addForm("Other", unknown.bytes);
    FakeRunner runner;
    // Only calls made during showModal are compared.
    calls.clear();
    page.showModal(runner);
    // Actions 1 and 2 each reach the page's handler first and the assistant's onAction second.
    EXPECT_EQ(calls, (std::vector<std::string>{"page Contact 1", "assistant 1", "page Contact 2",
                                               "assistant 2"}));
}

// inputAccepted is false while a required edit is empty or marked invalid; an edit with Optional
// set never blocks, even when invalid.
TEST(NVAssistant, RequiredOptionalAndInvalidEdits) {
    Stream s;
    s.object("TQEForm", "Page").end();
    s.object("TNVEdit", "Required").end().end();
    s.object("TNVEdit", "Optional").flag("Optional", true).end().end();
    s.end().end();
    NVForm form(nullptr, "Page", s.bytes);
    NVEdit& required = *form.itemByName<NVEdit>("Required");
    EXPECT_FALSE(form.inputAccepted()) << "an empty required edit";
    required.setText("x");
    EXPECT_TRUE(form.inputAccepted());
    required.setValid(false);
    EXPECT_FALSE(form.inputAccepted()) << "invalid blocks even with text";
    required.setValid(true);
    NVEdit& optional = *form.itemByName<NVEdit>("Optional");
    optional.setValid(false);
    EXPECT_TRUE(form.inputAccepted()) << "an optional edit never blocks";
}

// Each case scripts the results FakeRunner returns page by page. With Skip, the run moves on just
// as with Continue, so A, B and C are all shown and the run ends with Continue; Cancel on any page
// ends the run at once with Cancel, and later pages are not shown.
TEST(NVAssistant, SkipAndCancelAcrossPages) {
    struct Case {
        std::vector<int> results;
        std::vector<std::string> shown;
        int result;
    };
    const Case cases[] = {
        {{NVResultContinue, NVResultSkip, NVResultContinue}, {"A", "B", "C"}, NVResultContinue},
        {{NVResultContinue, NVResultCancel}, {"A", "B"}, NVResultCancel},
        {{NVResultCancel}, {"A"}, NVResultCancel},
    };
    for (const Case& c : cases) {
        NVAssistant assistant("T");
        for (const char* name : {"A", "B", "C"}) {
            // An empty stream gives each page only the default buttons.
            assistant.addForm(name, {});
        }
        FakeRunner runner;
        runner.results = c.results;
        EXPECT_EQ(assistant.showModal(runner), c.result);
        EXPECT_EQ(runner.shown, c.shown);
    }

    // A page whose handler skips it is not shown and counts as skipped.
    NVAssistant assistant("T");
    // A second assistant checks skipping from a handler.
    assistant.addForm("A", {});
    assistant.addForm("B", {});
    // Calling skipPage during the showing action keeps A from reaching the runner, and A's
    // modalResult records Skip.
    assistant.setOnAction([](NVForm& f, int action, NVItem*, AssistantException*) {
        if (action == NVActionShowing && f.name() == "A") {
            f.skipPage();
        }
    });
    FakeRunner runner;
    EXPECT_EQ(assistant.showModal(runner), NVResultContinue);
    EXPECT_EQ(runner.shown, std::vector<std::string>{"B"});
    EXPECT_EQ(assistant.form(0).modalResult(), NVResultSkip);
    // formByName ignores case, and pageNumber counts from 1.
    EXPECT_EQ(assistant.formByName("b"), &assistant.form(1));
    EXPECT_EQ(assistant.form(1).pageNumber(), 2);
}
