/*
 * Checks the byte-string helpers against fixed cases and checks the case-folding table against an
 * oracle table built by a Python child process. Most tests are tables of rows, and each row is
 * traced through one routine; the streamed message names the row that fails. Positions are 1-based
 * and 0 means not found, except for SearchChars, which gives a 0-based position or -1. TextEnd
 * stands for the end of the text in from/to pairs, and a from greater than to searches backwards.
 */
#include "crashreport/toolkit/text/StringToolkit.h"

#include "OutsideTools.h"

#include <gtest/gtest.h>

TEST(StringToolkit, FoldingTableIsWindows1252LowerCasing) {
    // The script lower-cases each byte through cp1252. It keeps the byte unchanged when decoding
    // fails or when the result is not one byte long, so it always writes exactly 256 bytes.
    const std::string oracle = runPython(R"(
import sys
out = bytearray()
for b in range(256):
    try:
        low = bytes([b]).decode('cp1252').lower().encode('cp1252')
        out.append(low[0] if len(low) == 1 else b)
    except UnicodeError:
        out.append(b)
sys.stdout.buffer.write(bytes(out))
)");
    // Asserted fatally, because a short oracle would make oracle[b] read past its end.
    ASSERT_EQ(oracle.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        // Both sides go through unsigned char, so bytes above 0x7F compare as 128..255 and not as
        // negative chars.
        EXPECT_EQ(static_cast<unsigned char>(LowCaseChar(static_cast<char>(b))),
                  static_cast<unsigned char>(oracle[b]))
            << "byte " << b;
    }
}

TEST(StringToolkit, CaseRoutinesAreAsymmetric) {
    // Upper-casing leaves 0xE9 and 0xFF unchanged, and lowering on the next line leaves 0xC9 and
    // 0x8A unchanged. Folded comparison still equates 0xC9 with 0xE9, so neither routine is the
    // other's inverse.
    EXPECT_EQ(UpperText("abz\xE4\xF6\xFC\xE9\xFF"), "ABZ\xC4\xD6\xDC\xE9\xFF");
    EXPECT_EQ(LowerText("ABZ\xC4\xD6\xDC\xC9\x8A"), "abz\xE4\xF6\xFC\xC9\x8A");
    // The literal is split after \xDF because a following 'e' would otherwise be read as another
    // hex digit of the escape.
    EXPECT_TRUE(SameTextFolded("\xC0\xC9\xDE Stra\xDF"
                               "e",
                               "\xE0\xE9\xFE sTRA\xDF"
                               "E"));
    // These two bytes differ by 0x20, as a case pair would, yet folding must keep them apart.
    EXPECT_FALSE(SameTextFolded("\xD7", "\xF7")); // multiplication and division sign
    EXPECT_TRUE(SameTextFolded("", ""));
    EXPECT_FALSE(SameTextFolded("ab", "abc"));
    // The result is the difference of the first differing folded bytes: "ABC" folds to "abc",
    // giving 'c' - 'd' = -1.
    EXPECT_EQ(CompareTextFolded("ABC", "abd"), 'c' - 'd');
    EXPECT_EQ(CompareTextFolded("\xFF", "a"), 0xFF - 'a'); // unsigned bytes
    // After an equal prefix, a longer first string gives 1 here and not a byte difference.
    EXPECT_EQ(CompareTextFolded("abc", "AB"), 1);
    EXPECT_EQ(BoolToSign(true) + BoolToSign(false), "+-");
}

TEST(StringToolkit, TrimAndRemove) {
    // Leading and trailing bytes from NUL through 0x1F and the space are cut, but 0xA0 is kept.
    // The three-argument constructor keeps the embedded NUL.
    const std::pair<std::string, std::string> trims[] = {
        {"  \t", ""}, {" a b ", "a b"}, {std::string("\0x\x1f", 3), "x"}, {"\xA0z", "\xA0z"}};
    for (const auto& [text, expected] : trims) {
        EXPECT_EQ(TrimmedText(text), expected);
    }
    std::string s = "a-b-c";
    // The return value reports whether anything was removed, so the second call gives false.
    EXPECT_TRUE(RemoveChar(s, '-'));
    EXPECT_EQ(s, "abc");
    EXPECT_FALSE(RemoveChar(s, '-'));
    EXPECT_TRUE(RemoveChars(s, TCharSet::of("ac")));
    EXPECT_EQ(s, "b");
}

TEST(StringToolkit, ReplaceAllOnEveryPath) {
    struct Case {
        std::string text, search, replacement;
        bool resume, fold;
        std::string expected;
        bool found;
    };
    // Without resume, scanning continues after the inserted text: "aaaa" becomes "aa". With
    // resume, it restarts where the replacement began, so "aaaa" goes to "aaa", then "aa", then
    // "a". Likewise "xxab" matches again at position 3 and gives "xxxxa". An empty search string
    // reports false and leaves the text alone.
    const Case cases[] = {
        {"a.b.c", ".", "::", false, false, "a::b::c", true}, // grows
        {"a::b::c", "::", ".", false, false, "a.b.c", true}, // shrinks
        {"a::b", "::", "", false, false, "ab", true},        // empty replacement
        {"xyz", "q", "r", false, false, "xyz", false},
        {"abc", "", "r", false, false, "abc", false},
        {"aaaa", "aa", "a", false, false, "aa", true},
        {"aaaa", "aa", "a", true, false, "a", true}, // resumes on the replacement
        {"abb", "ab", "xxa", false, false, "xxab", true},
        {"abb", "ab", "xxa", true, false, "xxxxa", true}, // resumes inside the replacement
        {"((x))", "(x)", "x", true, false, "(x)", true},
        {"a  b   c", "  ", " ", true, false, "a b c", true},
        {"AbAB", "ab", "-", false, true, "--", true},
        {"\xC4Q\xE4q", "\xE4q", "!", false, true, "!!", true},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        const bool found = c.fold ? ReplaceAllText(text, c.search, c.replacement, c.resume)
                                  : ReplaceAll(text, c.search, c.replacement, c.resume);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.search;
        EXPECT_EQ(found, c.found) << c.text << " / " << c.search;
    }
}

TEST(StringToolkit, CutRoutinesClamp) {
    // DeletedCopy removes count bytes starting at a 1-based index: deleting 3 from position 2 of
    // "abcdef" leaves "aef". A count past the end is clamped, while index 0, an index past the end
    // or a negative count leave the text unchanged.
    EXPECT_EQ(DeletedCopy("abcdef", 2, 3), "aef");
    EXPECT_EQ(DeletedCopy("abcdef", 5, 100), "abcd");
    EXPECT_EQ(DeletedCopy("abc", 0, 2), "abc");
    EXPECT_EQ(DeletedCopy("abc", 4, 1), "abc");
    EXPECT_EQ(DeletedCopy("abc", 1, -1), "abc");
    // KeepRange raises an index below 1 to 1 without shortening count, so (-5,2) keeps "ab". An
    // index past the end or a negative count yields "".
    const std::tuple<int, int, std::string> keeps[] = {{2, 3, "bcd"}, {0, 2, "ab"}, {-5, 2, "ab"},
                                                       {5, 9, "ef"},  {7, 1, ""},   {2, -1, ""}};
    for (const auto& [index, count, expected] : keeps) {
        std::string s = "abcdef";
        KeepRange(s, index, count);
        EXPECT_EQ(s, expected) << index << "," << count;
    }
    EXPECT_EQ(RightChars("abcdef", 2), "ef");
    EXPECT_EQ(RightChars("ab", 5), "ab");
    EXPECT_EQ(RightChars("ab", -1), "");
}

TEST(StringToolkit, SearchesForwardsAndBackwards) {
    struct Case {
        std::string pattern, text;
        int from, to;
        bool fold;
        int expected;
    };
    // Backwards from 5 finds the start 4, but backwards from 3 finds 2. The bound limits match
    // starts, which is why (1,2) still finds 2 even though that match ends at 3. A from of 0, an
    // empty pattern or a pattern longer than the text gives 0.
    const Case cases[] = {
        {"ab", "xabab", 1, TextEnd, false, 2},
        {"ab", "xabab", 3, TextEnd, false, 4},
        {"ab", "xabab", 5, 1, false, 4}, // backwards from past the last start
        {"ab", "xabab", 3, 1, false, 2},
        {"ab", "xabab", 0, 5, false, 0},
        {"ab", "xabab", 5, 0, false, 0},
        {"ab", "xabab", 1, 2, false, 2}, // "to" bounds the start, not the end
        {"ab", "xabab", 1, 1, false, 0},
        {"AB", "xabab", 1, TextEnd, false, 0},
        {"AB", "xabab", TextEnd, 1, true, 4},
        {"", "abc", 1, TextEnd, false, 0},
        {"abcd", "abc", 1, TextEnd, false, 0},
        {"c", "abc", 3, 3, false, 3},
        {"b", std::string("a\0b", 3), 1, TextEnd, false, 3}, // lengths, not terminators
    };
    for (const Case& c : cases) {
        const int pos = c.fold ? PosTextInRange(c.pattern, c.text, c.from, c.to)
                               : PosInRange(c.pattern, c.text, c.from, c.to);
        EXPECT_EQ(pos, c.expected)
            << c.pattern << " in " << c.text << " " << c.from << ".." << c.to;
    }
    // "lo" begins at index 3 of "hello" counting from 0, and a null pattern gives -1.
    EXPECT_EQ(SearchChars("lo", "hello", 0, TextEnd, 0, false, 0), 3);
    EXPECT_EQ(SearchChars(nullptr, "hello", 2, TextEnd, 0, false, 5), -1);
    EXPECT_EQ(StrLenZ("abc"), 3);
    EXPECT_EQ(StrLenZ(nullptr), 0);
}

TEST(StringToolkit, StartsWith) {
    // The first argument is the prefix. An empty prefix always matches, and a prefix longer than
    // the text never does.
    EXPECT_TRUE(StartsWith("", "abc"));
    EXPECT_TRUE(StartsWith("ab", "abc"));
    EXPECT_TRUE(StartsWith("abc", "abc"));
    EXPECT_FALSE(StartsWith("abcd", "abc"));
    EXPECT_FALSE(StartsWith("bc", "abc"));
    EXPECT_FALSE(StartsWith("AB", "abc"));
    EXPECT_TRUE(StartsWithText("AB", "abc"));
    EXPECT_TRUE(StartsWithText("ABC", "abc"));
}

TEST(StringToolkit, FindCharOfSet) {
    const TCharSet digits = TCharSet::range('0', '9');
    // For "a1b2", searching backwards from the end to 1 finds the digit at 4, and (3,1) finds 2.
    // (5,9) and (9,5) lie wholly past the text and give 0, and (1,1) checks only 'a'.
    const std::tuple<std::string, int, int, int> cases[] = {
        {"a1b2", 1, TextEnd, 2}, {"a1b2", 3, TextEnd, 4}, {"a1b2", TextEnd, 1, 4},
        {"a1b2", 3, 1, 2},       {"a1b2", 5, 9, 0},       {"a1b2", 9, 5, 0},
        {"abcd", 1, TextEnd, 0}, {"a1b2", 1, 1, 0},
    };
    for (const auto& [text, from, to, expected] : cases) {
        EXPECT_EQ(FindCharOfSet(digits, text, from, to), expected) << from << ".." << to;
    }
}

TEST(StringToolkit, SeparatedLists) {
    // Whitespace around each item is trimmed and empty items are dropped. Inner blanks stay, and
    // ';' is not a separator, so " b ;" becomes "b ;".
    const std::pair<std::string, std::string> cleans[] = {
        {" a , ,b ;", "a,b ;"},   {" \t ", ""}, {",,a,,", "a"}, {"a b , c", "a b,c"},
        {"x,\ty ,\n,z", "x,y,z"}, {"", ""}};
    for (const auto& [list, expected] : cleans) {
        std::string s = list;
        CleanSeparatedList(s, ',');
        EXPECT_EQ(s, expected) << list;
    }
    // An empty string holds 0 items, and otherwise the count is separators plus one, so "a,,"
    // counts 3.
    EXPECT_EQ(CountItems("", ','), 0);
    EXPECT_EQ(CountItems("a", ','), 1);
    EXPECT_EQ(CountItems("a,,", ','), 3);
    // The index is 1-based. Index 0 or one past the count gives "", and items are returned
    // untrimmed.
    EXPECT_EQ(GetListItem("a,b,c", 2, ','), "b");
    EXPECT_EQ(GetListItem("a,b,c", 3, ','), "c");
    EXPECT_EQ(GetListItem("a,b,c", 4, ','), "");
    EXPECT_EQ(GetListItem("a,b,c", 0, ','), "");
    EXPECT_EQ(GetListItem("a, b ,c", 2, ','), " b ");

    // Only whole items match, so "bc" is not found inside "abc". An empty item is not found even
    // where the list holds one, and the match is case-sensitive unless the Text variant is used.
    EXPECT_TRUE(ListHasItem("ab,b", "b", ','));
    EXPECT_TRUE(ListHasItem("ab,b,c", "ab", ','));
    EXPECT_FALSE(ListHasItem("abc,bcd", "bc", ','));
    EXPECT_FALSE(ListHasItem("a,,b", "", ','));
    EXPECT_FALSE(ListHasItem("Ab,B", "b", ','));
    EXPECT_TRUE(ListHasItemText("Ab,B", "b", ','));
}

TEST(StringToolkit, ByteConversions) {
    const std::string bytes = "A\xE9\xFF";
    // Each byte widens to one char16_t of equal value (0xE9 stays 0xE9), and passing true adds one
    // more element.
    const std::u16string wide = AnsiToWideBytes(bytes, false);
    EXPECT_EQ(wide, (std::u16string{u'A', 0xE9, 0xFF}));
    EXPECT_EQ(AnsiToWideBytes(bytes, true).size(), 4u);
    EXPECT_EQ(WideToAnsiBytes(wide.c_str()), bytes);
    const char16_t high[] = {0x0141, u'x', 0};
    // Narrowing keeps the low byte, so 0x0141 becomes 0x41.
    EXPECT_EQ(WideToAnsiBytes(high), "\x41x");
    EXPECT_EQ(WideToAnsiBytes(nullptr), "");
    // DescrambleString undoes itself and changes its input.
    EXPECT_EQ(DescrambleString(DescrambleString("kernel")), "kernel");
    EXPECT_NE(DescrambleString("kernel"), "kernel");
}
