/*
 * Checks the crash-report assistant's form values. FillAssistantPages fills edits and check boxes
 * by name and moves focus to Continue only when a page is complete. Requests and answers must
 * cross the channel unchanged through their encoders and decoders. A RemoteAssistantException must
 * forward each call as a list of strings to a callback. Here that callback serves the call on a
 * recording exception directly, and a callback that returns nothing stands for a peer that has
 * gone.
 */
#include "crashreport/toolkit/forms/AssistantValues.h"

#include "FormStream.h"
#include "RecordingAssistantException.h"
#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/forms/RemoteAssistantException.h"

#include <gtest/gtest.h>

namespace {

// A page of a name edit, a required mail edit and a check box.
std::string contactLikePage(bool continueEnabled) {
    // The form is built as a byte stream and loaded through addForm below.
    FormStream s;
    s.object("TQEForm", "Page").end();
    s.object("INVButton", "ContinueBtn").flag("Enabled", continueEnabled).end().end();
    s.object("INVEdit", "NameEdit").flag("Optional", true).end().end();
    s.object("INVEdit", "MailEdit").end().end();
    s.object("INVCheckBox", "MemCheck").flag("Checked", true).end().end();
    // A label takes no value, so no row names it and it still does not block focus on Continue.
    s.object("INVLabel", "Label").str("Caption", "not filled").end().end();
    s.end().end();
    return s.bytes;
}

// A page opens on Continue only when every edit and check box got a value and Continue can
// be pressed.
TEST(AssistantValues, FillingFocusesContinueOnlyOnACompletePage) {
    const struct {
        const char* what;
        AssistantItemValues values;
        bool continueEnabled;
        const char* focus;
    } rows[] = {
        {"complete",
         {{"nameedit", "Pat"}, {"MailEdit", "p@x.org"}, {"MemCheck", "-"}},
         true,
         "ContinueBtn"},
        {"one missing", {{"NameEdit", "Pat"}, {"MemCheck", "-"}}, true, ""},
        {"none", {{"Other", "x"}}, true, ""},
        {"Continue off",
         {{"NameEdit", "Pat"}, {"MailEdit", "p@x.org"}, {"MemCheck", "+"}},
         false,
         ""},
        {"empty required edit",
         {{"NameEdit", "Pat"}, {"MailEdit", ""}, {"MemCheck", "+"}},
         true,
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        NVAssistant assistant("A");
        NVForm& page = assistant.addForm("Page", contactLikePage(row.continueEnabled));
        std::vector<std::string> events;
        // Records the names of the items that raise action events while the page is filled.
        assistant.setOnAction([&](NVForm&, int action, NVItem* item, AssistantException*) {
            if (action == NVActionEvent && item) {
                events.push_back(item->name());
            }
        });
        FillAssistantPages(assistant, row.values);
        EXPECT_EQ(page.activeControl(), row.focus);
        // Only rows that supply all three values are checked for the filled contents; "+" checks
        // the box and "-" clears it.
        if (row.values.size() == 3) {
            EXPECT_EQ(page.itemByName<NVEdit>("NameEdit")->text(), "Pat");
            EXPECT_EQ(page.itemByName<NVCheckBox>("MemCheck")->checked(),
                      row.values[2].second == "+");
            EXPECT_EQ(events, (std::vector<std::string>{"NameEdit", "MailEdit"}))
                << "edits are filled through their text, so their handlers check them";
        }
    }
}

TEST(AssistantValues, RequestAndAnswerCrossTheChannel) {
    // The "|" inside a value must survive encoding.
    const AssistantRequest request{"Send", {"ContactForm", "ScrShotForm"}, {{"NameEdit", "P|a"}}};
    bool withException = false;
    // The true passed to the encoder comes back out through withException.
    const auto decoded =
        DecodeAssistantRequest(EncodeAssistantRequest(request, true), withException);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(withException);
    EXPECT_EQ(decoded->title, "Send");
    EXPECT_EQ(decoded->forms, request.forms);
    EXPECT_EQ(decoded->values, request.values);
    // Each of these malformed field lists must be rejected rather than partly decoded.
    for (const std::vector<std::string>& broken : std::vector<std::vector<std::string>>{
             {}, {"T", "1"}, {"T", "5", "F", "0"}, {"T", "0", "1", "odd"}}) {
        EXPECT_FALSE(DecodeAssistantRequest(broken, withException));
    }

    // The second item's value has a line break, which must come back intact along with its output
    // name and own-section flag.
    const AssistantAnswer answer{
        1,
        {{"ContactForm", 1, "MemCheck", true, "+", "", false},
         {"DetailsForm", 2, "DetailsMemo", false, "a\r\nb", "error details", true}}};
    const AssistantAnswer back = DecodeAssistantAnswer(EncodeAssistantAnswer(answer));
    EXPECT_EQ(back.modalResult, 1);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_TRUE(back.items[0].checkBox);
    EXPECT_EQ(back.items[1].pageResult, 2);
    EXPECT_EQ(back.items[1].value, "a\r\nb");
    EXPECT_EQ(back.items[1].outputName, "error details");
    EXPECT_TRUE(back.items[1].ownSection);
}

// Every call of the handlers arrives at the exception on the other side as it was made.
TEST(AssistantValues, RemoteExceptionCallsArriveWhole) {
    RecordingAssistantException far;
    // Each call is served on far at once, and its reply is returned; this stands in for the
    // channel.
    RemoteAssistantException near([&](const std::vector<std::string>& call) {
        return std::optional(ServeAssistantExceptionCall(far, call));
    });
    // far has no screenshot yet, so the remote call returns none.
    EXPECT_EQ(near.Screenshot(), nullptr);
    far.screenshot = NVBitmap::create(3, 2);
    far.screenshot->setRgb(2, 1, 0x123456);
    const INVBitmap copy = near.Screenshot();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->rgb(2, 1), 0x123456u);

    // Sending the changed picture back updates far's picture.
    copy->setRgb(0, 0, 0xABCDEF);
    near.SetScreenshot(copy);
    EXPECT_EQ(far.screenshot->rgb(0, 0), 0xABCDEFu);
    // A call whose picture cannot be read leaves far's picture as it was.
    ServeAssistantExceptionCall(far, {"SetScreenshot", "not a picture"});
    EXPECT_EQ(far.screenshot->rgb(0, 0), 0xABCDEFu) << "a picture that does not read is ignored";

    near.SetAttachScreenshot(false);
    EXPECT_FALSE(far.attach);
    EXPECT_FALSE(near.AttachScreenshot());
    // The leading space and angle brackets pass through unchanged.
    near.SetMailFrom(" <a@b.cd>");
    EXPECT_EQ(far.mailFrom, " <a@b.cd>");

    // A callback that gives no reply makes the getters fall back to null and false.
    RemoteAssistantException gone([](const std::vector<std::string>&) { return std::nullopt; });
    EXPECT_EQ(gone.Screenshot(), nullptr);
    EXPECT_FALSE(gone.AttachScreenshot());
}

} // namespace
