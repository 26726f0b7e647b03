/*
 * Tests the named-field and attachment lists, alone and when got from settings. A fields list
 * matches names without regard to case, trims content, deletes a name whose content is blank, and
 * moves an existing name when it is inserted again. An owner set with SetOwners gets one notice
 * per change, or one at the outermost Unlock. Lists got from settings parse a '|'-separated key
 * and write their whole text back after each change, but only while those settings live. Each
 * SettingsLists test registers its own resource under listModule, and TearDown removes it so no
 * keys carry over.
 */
#include "SettingsStream.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Each fixture test registers its settings resource under this module and removes it in TearDown,
// so every test starts from freshly registered keys.
constexpr std::uintptr_t listModule = 0x47;

class SettingsLists : public ::testing::Test {
protected:
    void TearDown() override { UnregisterSettingsResource(listModule); }

    // Builds settings whose AddFields and AddAttachs keys hold the given texts, then opens a
    // settings object on the same module.
    std::shared_ptr<TIQESettings> settingsWith(const std::string& fields,
                                               const std::string& attachments) {
        RegisterSettingsResource(
            listModule,
            SettingsStream().Short("AddFields", fields).Short("AddAttachs", attachments).End());
        return std::make_shared<TIQESettings>(listModule, true);
    }
};

// Collects the item names in list order, so a whole list can be checked with one expectation.
std::vector<std::string> namesOf(const TIQEFields& fields) {
    std::vector<std::string> names;
    for (int i = 0; i < fields.ItemCount(); ++i) {
        names.push_back(fields.ItemName(i));
    }
    return names;
}

// Stands in for the exception object: counts the notices its gate gives.
class NoticeCounter : public IQEFieldsOwner {
public:
    void BeginFieldsUpdate() override { gate_.Begin(); }
    void EndFieldsUpdate() override { gate_.End(); }
    void FieldsChanged() override { gate_.Changed(); }
    // Read on the test thread after the gate counts, and atomic so the count stays exact.
    std::atomic<int> notices = 0;

private:
    // The gate calls this lambda whenever it decides a notice is due.
    FieldsNoticeGate gate_{[this] { ++notices; }};
};

// Lookup ignores case, and setting a name again takes on the new spelling. Content that trims to
// nothing deletes the item, and an out-of-range index reads as an empty name.
TEST(Fields, ContentIsTrimmedAndBlanksDelete) {
    auto fields = NewFields();
    fields->SetContent("MailFrom", "  me@example.org \t");
    EXPECT_EQ(fields->GetContent("mailfrom"), "me@example.org");
    fields->SetContent("MAILFROM", "me@example.org");
    EXPECT_EQ(namesOf(*fields), std::vector<std::string>{"MAILFROM"}); // the name's case too
    fields->SetContent("Other", "x");
    fields->SetContent("mailFrom", " \r\n ");
    EXPECT_EQ(namesOf(*fields), std::vector<std::string>{"Other"});
    EXPECT_EQ(fields->FindItem("MailFrom"), -1);
    EXPECT_EQ(fields->GetContent("MailFrom"), "");
    EXPECT_EQ(fields->ItemName(5), "");

    // A default-constructed list is not writable, unlike one from NewFields or one with
    // SetWritable(true), so SetContent and Insert leave it empty.
    TIQEFields readOnly;
    readOnly.SetContent("a", "1");
    readOnly.Insert(0, "a", "1");
    EXPECT_EQ(readOnly.ItemCount(), 0);
}

// The index counts positions before an existing name is taken out, and it is clamped to the list.
// For example, "a" at 3 lands just before "d", giving b,c,a,d. 99 clamps to the end, -5 to the
// front, and "b" at 1 stays where it is.
TEST(Fields, InsertMovesAnExistingNameAndKeepsNamesUnique) {
    struct Case {
        int index;
        std::string name;
        std::vector<std::string> result;
    };
    const Case cases[] = {
        {0, "c", {"c", "a", "b", "d"}},           {3, "a", {"b", "c", "a", "d"}},
        {4, "A", {"b", "c", "d", "A"}},           {99, "b", {"a", "c", "d", "b"}},
        {-5, "new", {"new", "a", "b", "c", "d"}}, {1, "b", {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        auto fields = NewFields();
        for (const char* name : {"a", "b", "c", "d"}) {
            fields->SetContent(name, "1");
        }
        fields->Insert(c.index, c.name, "2");
        EXPECT_EQ(namesOf(*fields), c.result) << c.index << " " << c.name;
        EXPECT_EQ(fields->GetContent(c.name), "2");
    }
}

// After SetInsertPosition(1), each new name goes in at the position, which then moves on by one.
// Deleting an item above it moves the position up, so "fourth" lands at 2. Delete(17) is out of
// range and changes nothing.
TEST(Fields, InsertPositionPlacesNewNamesInOrder) {
    auto fields = NewFields();
    fields->SetContent("first", "1");
    fields->SetContent("last", "1");
    fields->SetInsertPosition(1);
    fields->SetContent("second", "1");
    fields->SetContent("third", "1");
    EXPECT_EQ(namesOf(*fields), (std::vector<std::string>{"first", "second", "third", "last"}));
    fields->Delete(0); // the position follows the items that move up
    fields->SetContent("fourth", "1");
    EXPECT_EQ(namesOf(*fields), (std::vector<std::string>{"second", "third", "fourth", "last"}));
    fields->DeleteByName("THIRD");
    fields->Delete(17);
    fields->SetItemName(0, "2nd");
    EXPECT_EQ(namesOf(*fields), (std::vector<std::string>{"2nd", "fourth", "last"}));
}

// The clone takes a copy of the items but none of the owners: writing to it leaves the original's
// count and the owner's notices unchanged.
TEST(Fields, CloneIsWritableAndOwnsNothing) {
    auto exception = std::make_shared<NoticeCounter>();
    TIQEFields owned;
    owned.SetWritable(true);
    owned.SetContent("contact name", "Jane");
    owned.SetOwners(exception, {});
    auto clone = owned.Clone();
    clone->SetContent("contact email", "jane@example.org");
    EXPECT_EQ(namesOf(*clone), (std::vector<std::string>{"contact name", "contact email"}));
    EXPECT_EQ(owned.ItemCount(), 1);
    EXPECT_EQ(exception->notices, 0);
}

// Lock nests like a counter. Three changes made under two locks give a single notice, and only
// when the second Unlock drops the count to zero.
TEST(Fields, ExceptionOwnerIsToldOnceAtTheLastUnlock) {
    auto exception = std::make_shared<NoticeCounter>();
    auto fields = NewFields();
    fields->SetOwners(exception, {});
    fields->SetContent("a", "1");
    EXPECT_EQ(exception->notices, 1);
    fields->SetContent("a", "1"); // no change, no notice
    EXPECT_EQ(exception->notices, 1);

    fields->Lock();
    fields->Lock();
    fields->SetContent("b", "2");
    fields->Insert(0, "c", "3");
    fields->DeleteByName("a");
    fields->Unlock();
    EXPECT_EQ(exception->notices, 1);
    fields->Unlock();
    EXPECT_EQ(exception->notices, 2);
}

// While reading, "contact email=" is dropped because its content is blank, and "bad" is dropped
// because it has no '='. "x=1=2" gives x the content 1. AddFields hands back the same list each
// time.
TEST_F(SettingsLists, FieldsAreReadFromTheKeyAndWrittenBack) {
    auto settings = settingsWith("contact name=Jane Doe|contact email=|bad|x=1=2", "");
    auto fields = settings->AddFields();
    EXPECT_EQ(settings->AddFields(), fields);
    EXPECT_EQ(namesOf(*fields), (std::vector<std::string>{"contact name", "x"}));
    EXPECT_EQ(fields->GetContent("x"), "1");
    // Reading wrote nothing back.
    EXPECT_EQ(settings->GetString("AddFields"), "contact name=Jane Doe|contact email=|bad|x=1=2");
    fields->DeleteByName("x");
    // The first change writes the whole list back, so the entries skipped while reading vanish
    // from the key too.
    EXPECT_EQ(settings->GetString("AddFields"), "contact name=Jane Doe");
    fields->SetContent("MailFrom", "me@example.org");
    // A second settings object on the same module reads the written text, so the write reached the
    // registered resource.
    auto sameModule = std::make_shared<TIQESettings>(listModule, true);
    EXPECT_EQ(sameModule->GetString("AddFields"), "contact name=Jane Doe|MailFrom=me@example.org");

    settings.reset(); // a list held elsewhere stops writing back
    fields->SetContent("MailFrom", "other@example.org");
    EXPECT_EQ(sameModule->GetString("AddFields"), "contact name=Jane Doe|MailFrom=me@example.org");
}

// Each entry is source>send-as>zip>field. A missing send-as name becomes the source's file name
// and a missing field name becomes the send-as name without its extension, as in a.txt giving a.
// An entry with an empty source, like ">skipped", is dropped.
TEST_F(SettingsLists, AttachmentsFillMissingNamesAndWriteBack) {
    auto settings = settingsWith("", "a.txt|/var/log/x.log>log.txt>logs.zip>Log|>skipped");
    auto attachments = settings->AddAttachs();
    ASSERT_EQ(attachments->ItemCount(), 2);
    TQEAttachment item;
    ASSERT_TRUE(attachments->GetItem(0, item));
    EXPECT_EQ(item.sourceFile, "a.txt");
    EXPECT_EQ(item.sendAsName, "a.txt");
    EXPECT_EQ(item.zipName, "");
    EXPECT_EQ(item.fieldName, "a");
    EXPECT_FALSE(attachments->GetItem(2, item));

    attachments->Add("/var/log/trace.log", "", "", "");
    ASSERT_TRUE(attachments->GetItem(2, item));
    EXPECT_EQ(item.sendAsName, "trace.log");
    EXPECT_EQ(item.fieldName, "trace");
    EXPECT_EQ(settings->GetString("AddAttachs"), "a.txt>a.txt>>a|/var/log/x.log>log.txt>logs.zip>"
                                                 "Log|/var/log/trace.log>trace.log>>trace");

    // The name is matched without regard to case. A second delete finds nothing and returns false.
    EXPECT_TRUE(attachments->Delete("A.TXT"));
    EXPECT_FALSE(attachments->Delete("a.txt"));
    // Add ignores an entry whose source is empty, so the key keeps only the two remaining items.
    attachments->Add("", "ignored", "", "");
    EXPECT_EQ(settings->GetString("AddAttachs"),
              "/var/log/x.log>log.txt>logs.zip>Log|/var/log/trace.log>trace.log>>trace");
    auto clone = attachments->Clone();
    attachments->Clear();
    EXPECT_EQ(settings->GetString("AddAttachs"), "");
    EXPECT_EQ(clone->ItemCount(), 2);
    clone->Clear(); // owns nothing: writes nothing
    settings->SetString("AddAttachs", "kept");
    attachments->Clear(); // nothing to clear: no write either
    EXPECT_EQ(settings->GetString("AddAttachs"), "kept");
}

// Lists change on several threads while others read and write the settings they write back
// into: nothing deadlocks and the last text written is the list's final state.
TEST_F(SettingsLists, ConcurrentChangesAndSettingsAccess) {
    // Each thread sets seven names, from i % 7, which gives 4 × 7 = 28 fields. Attachments are not
    // merged by source, so all 800 adds stay.
    auto settings = settingsWith("", "");
    auto fields = settings->AddFields();
    auto attachments = settings->AddAttachs();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string name = "f" + std::to_string(t) + "_" + std::to_string(i % 7);
                fields->Lock();
                fields->SetContent(name, std::to_string(i));
                fields->Unlock();
                attachments->Add("/tmp/" + name, "", "", "");
                settings->SetSmtpPort(i);
                (void)settings->GetString("AddFields");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Rebuilds the expected AddFields text from the list's final items, to show that the last
    // write matches the final state.
    std::string expected;
    for (int i = 0; i < fields->ItemCount(); ++i) {
        const std::string name = fields->ItemName(i);
        expected += (expected.empty() ? "" : "|") + name + "=" + fields->GetContent(name);
    }
    EXPECT_EQ(fields->ItemCount(), 28);
    EXPECT_EQ(settings->GetString("AddFields"), expected);
    EXPECT_EQ(attachments->ItemCount(), 800);
    EXPECT_EQ(CountItems(settings->GetString("AddAttachs"), '|'), 800);
}

} // namespace
