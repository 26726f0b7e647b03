/*
 * Checks SplitDelimited's rules for quotes, blanks and empty parts. Also checks that commaText
 * quotes each item that would otherwise split differently, so that joining and splitting
 * round-trip.
 */
#include "engine/DelimitedText.h"

#include <gtest/gtest.h>

TEST(DelimitedText, SplitRules) {
    using Parts = std::vector<std::string>;
    struct Case {
        char delimiter;
        std::string text;
        Parts expected;
    };
    const Case cases[] = {
        {'@', "#2.1@250", {"#2.1", "250"}},
        {'.', "2.1", {"2", "1"}},
        {',', "", {}},
        {',', "a,,b", {"a", "", "b"}},
        {',', "a,b,", {"a", "b", ""}},
        {',', "  a , b  ", {"a", "b"}},
        {',', "a b,c", {"a", "b", "c"}}, // a blank also ends a part
        {',', "\"a b\",c", {"a b", "c"}},
        {',', "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {',', "\"open", {"open"}},
        {',', std::string("a,b\0,c", 6), {"a", "b"}},
        {'|', "x|\ty", {"x", "y"}},
    };
    for (const Case& c : cases) {
        // The output starts non-empty to show that the split replaces its contents rather than
        // appending to them.
        Parts parts{"stale"};
        SplitDelimited(c.delimiter, c.text, parts);
        EXPECT_EQ(parts, c.expected) << c.text;
    }
}

TEST(DelimitedTextTest, CommaTextQuotesWhatSplittingWouldBreak) {
    using Parts = std::vector<std::string>;
    // Items with a blank, tab, quote or comma, and the empty item, need quotes; the first item has
    // none of these and is written bare.
    const Parts list = {"#0.0@100", "a b", "", "say \"hi\"", "x,y", "tab\there"};
    const std::string text = commaText(list);
    EXPECT_EQ(text, "#0.0@100,\"a b\",\"\",\"say \"\"hi\"\"\",\"x,y\",\"tab\there\"");
    Parts back;
    SplitDelimited(',', text, back);
    EXPECT_EQ(back, list);
    EXPECT_EQ(commaText({}), "");
}
