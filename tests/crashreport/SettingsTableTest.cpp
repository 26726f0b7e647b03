/*
 * Checks how ReadSettingsResource turns streams made with SettingsStream into a SettingsTable, and
 * how the table stores and finds entries. A foreign header gives an empty table without error,
 * while an unknown type or a stream that ends early stops reading with an error message and keeps
 * the entries already read. Lookups compare names exactly, and the first of two equal names wins.
 */
#include "crashreport/settings/SettingsTable.h"

#include "SettingsStream.h"

#include <gtest/gtest.h>

namespace {

// A missing name fails the test but still returns entry 0, so the caller never indexes with -1.
const SettingEntry& entryOf(const SettingsTable& table, const std::string& name) {
    const int index = table.FindSettingIndex(name);
    EXPECT_GE(index, 0) << name;
    return table.At(index < 0 ? 0 : index);
}

TEST(SettingsResource, WrongHeaderGivesAnEmptyTableWithoutError) {
    const std::string body = SettingsStream("").Bool("Enabled", true).End();
    // Each header differs from the default: empty, only the first four bytes, one letter changed
    // in case, a shortened second name whose length byte matches it, and a changed fourth byte.
    for (const std::string& header :
         {std::string(), std::string("TPF0"), std::string("TPF0\x0ATQelExcepT\x09qelExcept", 25),
          std::string("TPF0\x0ATQelExcept\x08qelExcep", 24),
          std::string("TPF1\x0ATQelExcept\x09qelExcept", 25)}) {
        const SettingsReadResult result = ReadSettingsResource(header + body);
        EXPECT_EQ(result.table.Count(), 0) << header;
        EXPECT_EQ(result.error, "");
    }
}

TEST(SettingsResource, EveryValueTypeBecomesItsKind) {
    const std::string stream = SettingsStream()
                                   .Int8("Small", -2)
                                   .Int16("Medium", -300)
                                   .Int32("Large", 500000)
                                   .Short("Short", "bugreport.txt")
                                   .Long("Long", std::string(300, 'x'))
                                   .Bool("Off", false)
                                   .Bool("On", true)
                                   .Wide("Wide", u"caf\u00e9 \U0001F600")
                                   .Long("Utf8", "gr\xc3\xbc\xc3\x9f", 20)
                                   .Short("Empty", "")
                                   .End();
    // The Wide value holds a surrogate pair, which must come out as four UTF-8 bytes, and the Utf8
    // value, stored with type 20, must come out unchanged.
    const SettingsReadResult result = ReadSettingsResource(stream);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.table.Count(), 10);
    EXPECT_EQ(entryOf(result.table, "Small").intValue, -2);
    EXPECT_EQ(entryOf(result.table, "Small").kind, SettingKind::Integer);
    EXPECT_EQ(entryOf(result.table, "Medium").intValue, -300);
    EXPECT_EQ(entryOf(result.table, "Large").intValue, 500000);
    EXPECT_EQ(entryOf(result.table, "Short").stringValue, "bugreport.txt");
    EXPECT_EQ(entryOf(result.table, "Long").stringValue, std::string(300, 'x'));
    EXPECT_EQ(entryOf(result.table, "Off").kind, SettingKind::Boolean);
    EXPECT_FALSE(entryOf(result.table, "Off").boolValue);
    EXPECT_TRUE(entryOf(result.table, "On").boolValue);
    EXPECT_EQ(entryOf(result.table, "Wide").stringValue, "caf\xc3\xa9 \xf0\x9f\x98\x80");
    EXPECT_EQ(entryOf(result.table, "Utf8").stringValue, "gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(entryOf(result.table, "Empty").kind, SettingKind::String);
    EXPECT_EQ(entryOf(result.table, "Empty").stringValue, "");
    // A reader of another kind sees zero.
    EXPECT_FALSE(entryOf(result.table, "Large").boolValue);
    EXPECT_EQ(entryOf(result.table, "On").intValue, 0);
}

TEST(SettingsResource, UnknownTypeOrCutStreamEndsReadingAndKeepsEarlierEntries) {
    struct Case {
        std::string stream;
        std::string error;
    };
    // Each case copies this stream, so every case starts with the same two entries that must
    // survive the error.
    const SettingsStream before = SettingsStream().Bool("A", true).Int8("B", 7);
    // Type bytes 7 and 0x21 are reported in hex after a dollar sign; Cut gives an Int32 only two
    // of its four bytes; Huge and HugeWide declare counts far beyond the remaining data; the last
    // case lacks only the closing zero byte.
    const Case cases[] = {
        {SettingsStream(before)
             .Raw("Ident", 7,
                  "\x03"
                  "abc")
             .Bool("C", true)
             .End(),
         "Internal error: Invalid settings resource ($7)."},
        {SettingsStream(before).Raw("Set", 0x21, "").End(),
         "Internal error: Invalid settings resource ($21)."},
        {SettingsStream(before).Raw("Cut", 4, "\x01\x02").Unfinished(),
         "Internal error: Invalid settings resource (end of data)."},
        {SettingsStream(before)
             .Raw("Huge", 12,
                  "\xff\xff\xff\x7f"
                  "abc")
             .End(),
         "Internal error: Invalid settings resource (end of data)."},
        {SettingsStream(before).Raw("HugeWide", 18, "\xff\xff\xff\xff").End(),
         "Internal error: Invalid settings resource (end of data)."},
        {before.Unfinished(), "Internal error: Invalid settings resource (end of data)."},
    };
    for (const Case& c : cases) {
        const SettingsReadResult result = ReadSettingsResource(c.stream);
        EXPECT_EQ(result.error, c.error);
        ASSERT_EQ(result.table.Count(), 2) << c.error;
        EXPECT_TRUE(entryOf(result.table, "A").boolValue);
        EXPECT_EQ(entryOf(result.table, "B").intValue, 7);
    }
}

TEST(SettingsResource, TableGrowsByTwentyAndTheFirstOfTwoNamesWins) {
    SettingsStream stream;
    for (int i = 0; i < 131; ++i) {
        stream.Int16("Key" + std::to_string(i), static_cast<std::int16_t>(i));
    }
    // After 131 entries the capacity is exactly 131; one more entry raises it by twenty to 151.
    EXPECT_EQ(ReadSettingsResource(stream.End()).table.Capacity(), 131);
    stream.Int16("Key0", 999);
    const SettingsReadResult result = ReadSettingsResource(stream.End());
    // The repeated Key0 is still counted, but lookup returns the first one, and a name differing
    // only in case is not found.
    EXPECT_EQ(result.table.Count(), 132);
    EXPECT_EQ(result.table.Capacity(), 151);
    EXPECT_EQ(entryOf(result.table, "Key0").intValue, 0);
    EXPECT_EQ(result.table.FindSettingIndex("key0"), -1);
}

TEST(SettingsTable, StoreRefusesAnotherKind) {
    SettingsTable table;
    EXPECT_TRUE(table.Store({"Port", SettingKind::Integer, false, 25, {}}));
    // Storing a known name with another kind is refused; the same kind replaces the value in
    // place, so the count stays 1.
    EXPECT_FALSE(table.Store({"Port", SettingKind::Boolean, true, 0, {}}));
    EXPECT_TRUE(table.Store({"Port", SettingKind::Integer, false, 587, {}}));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.At(0).intValue, 587);
}

} // namespace
