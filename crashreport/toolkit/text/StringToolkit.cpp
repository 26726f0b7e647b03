/*
 * Implements the 8-bit string routines on std::string, with 1-based positions at the public
 * interface and 0-based offsets inside. Every search, including the replacers, PosInRange,
 * StartsWith and the list lookups, ends in SearchChars. SearchChars scans forwards or backwards
 * and compares either byte for byte or through the constant folding table. Each case-insensitive
 * routine differs from its plain twin only by the fold flag it passes to the shared helpers in the
 * anonymous namespace. lengthOf caps sizes at INT_MAX so the int-based interface never receives a
 * larger length.
 */
#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

namespace {

// Latin-1 lower-case table: A..Z, 0xC0..0xDE without 0xD7, and the three letters of
// 0x8A..0x9F that have a lower-case partner.
constexpr std::array<unsigned char, 256> makeFoldingTable() {
    // The table starts as the identity, so every byte not named below folds to itself.
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        table[c] = static_cast<unsigned char>(c);
    }
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
        table[c] = static_cast<unsigned char>(c + 32);
    }
    for (unsigned c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) {
            table[c] = static_cast<unsigned char>(c + 32);
        }
    }
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
    return table;
}

// Built at compile time, so folding needs no start-up work and gives the same result under every C
// locale.
constexpr std::array<unsigned char, 256> foldingTable = makeFoldingTable();

// Key of the library's stored scrambled texts.
constexpr char scrambleKey = 0x5A;

inline unsigned char folded(char c) {
    return foldingTable[static_cast<unsigned char>(c)];
}

inline bool isBlank(char c) {
    // The cast makes bytes 128..255 unsigned, so only control characters and the space count as
    // blanks.
    return static_cast<unsigned char>(c) <= 32;
}

int lengthOf(const std::string& text) {
    return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

// The caller guarantees that start + patternLength lies inside text; without folding this is a
// single memcmp.
bool matchesAt(const char* pattern, const char* text, int patternLength, int start, bool fold) {
    if (!fold) {
        return std::memcmp(text + start, pattern, static_cast<std::size_t>(patternLength)) == 0;
    }
    for (int i = 0; i < patternLength; ++i) {
        if (folded(text[start + i]) != folded(pattern[i])) {
            return false;
        }
    }
    return true;
}

// 0-based start of the first occurrence at or after start, or -1.
int findFrom(const std::string& text, const std::string& pattern, int start, bool fold) {
    // TextEnd as lastStart searches forwards to the last start where the pattern fits. An empty
    // pattern gives -1, because SearchChars sees length 0 and a zero first byte.
    return SearchChars(pattern.data(), text.data(), lengthOf(pattern), TextEnd, start, fold,
                       lengthOf(text));
}

bool replaceAll(std::string& text, const std::string& search, const std::string& replacement,
                bool resume, bool fold) {
    int found = findFrom(text, search, 0, fold);
    if (found < 0) {
        return false;
    }
    const int ls = lengthOf(search);
    const int lr = lengthOf(replacement);
    // Matches are looked up in the unchanged original after each match, so a replacement is never
    // searched again. For example, "aaa" with "a" replaced by "aa" gives "aaaaaa" in one pass.
    if (!resume) {
        std::string result;
        result.reserve(text.size());
        int copied = 0;
        while (found >= 0) {
            result.append(text, copied, found - copied).append(replacement);
            copied = found + ls;
            found = findFrom(text, search, copied, fold);
        }
        text = result.append(text, copied);
        return true;
    }
    while (found >= 0) {
        text.replace(found, ls, replacement);
        // When the text grows, resuming one past the match start skips the first character of the
        // replacement. In "a" with "a" replaced by "ab", the search resumes at 1 and ends;
        // resuming at 0 would match the new "a" again and again.
        const int resumeAt = lr > ls ? found + 1 : found;
        found = findFrom(text, search, resumeAt, fold);
        // A text that does not shrink and matches again where the search resumes never ends.
        assert(lr < ls || found != resumeAt);
    }
    return true;
}

// The 1-based from/to become the 0-based first/last start, and -1 plus one becomes 0 for "absent".
// For example, PosInRange("b", "abcb", 4, 1) searches backwards from offset 3, finds "b" there and
// returns 4.
int searchInRange(const std::string& pattern, const std::string& text, int from, int to,
                  bool fold) {
    if (from < 1 || to < 1) {
        return 0;
    }
    return SearchChars(pattern.data(), text.data(), lengthOf(pattern), to - 1, from - 1, fold,
                       lengthOf(text)) +
           1;
}

bool startsWith(const std::string& prefix, const std::string& text, bool fold) {
    if (prefix.size() > text.size()) {
        return false;
    }
    if (prefix.empty()) {
        return true;
    }
    // When the lengths are equal, the whole texts are compared. Otherwise first and last start are
    // both 0, so SearchChars tests only offset 0.
    if (prefix.size() == text.size()) {
        return fold ? SameTextFolded(prefix, text) : prefix == text;
    }
    return SearchChars(prefix.data(), text.data(), lengthOf(prefix), 0, 0, fold, lengthOf(text)) ==
           0;
}

bool listHasItem(const std::string& list, const std::string& item, char separator, bool fold) {
    if (item.empty()) {
        return false;
    }
    const int length = lengthOf(list);
    const int itemLength = lengthOf(item);
    // Each occurrence is checked for separators or text edges on both sides. In "ab,b" with item
    // "b", the hit at 1 is rejected because 'a' comes before it, and the hit at 3 is accepted.
    for (int found = findFrom(list, item, 0, fold); found >= 0;
         found = findFrom(list, item, found + 1, fold)) {
        const int end = found + itemLength;
        const bool startsItem = found == 0 || list[found - 1] == separator;
        const bool endsItem = end == length || list[end] == separator;
        if (startsItem && endsItem) {
            return true;
        }
    }
    return false;
}

} // namespace

void TrimText(std::string& text) {
    // The tail is erased before the head so that the iterator first, which lies before last, stays
    // valid.
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    if (first == text.end()) {
        text.clear();
        return;
    }
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    text.erase(last, text.end());
    text.erase(text.begin(), first);
}

std::string TrimmedText(const std::string& text) {
    std::string copy = text;
    TrimText(copy);
    return copy;
}

bool RemoveChar(std::string& text, char c) {
    return std::erase(text, c) > 0;
}

bool RemoveChars(std::string& text, TCharSet set) {
    return std::erase_if(text, [&](char c) { return set.contains(c); }) > 0;
}

bool ReplaceAll(std::string& text, const std::string& search, const std::string& replacement,
                bool resume) {
    return replaceAll(text, search, replacement, resume, false);
}

bool ReplaceAllText(std::string& text, const std::string& search, const std::string& replacement,
                    bool resume) {
    return replaceAll(text, search, replacement, resume, true);
}

std::string DeletedCopy(const std::string& text, int index, int count) {
    std::string copy = text;
    // An index outside 1..length or a count of 0 or less leaves the copy unchanged. erase clamps a
    // long count, so DeletedCopy("hello", 2, 100) gives "h".
    if (index >= 1 && index <= lengthOf(text) && count > 0) {
        copy.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
    }
    return copy;
}

void KeepRange(std::string& text, int index, int count) {
    // An index below 1 counts as 1 without shortening count: KeepRange("hello", 0, 2) leaves "he".
    // substr clamps the count at the end of the text.
    const std::size_t start = index < 1 ? 0 : static_cast<std::size_t>(index - 1);
    if (start >= text.size() || count <= 0) {
        text.clear();
        return;
    }
    text = text.substr(start, static_cast<std::size_t>(count));
}

std::string RightChars(const std::string& text, int n) {
    if (n <= 0) {
        return {};
    }
    // RightChars("hello", 3) gives "llo"; an n beyond the length gives the whole text.
    const std::size_t keep = std::min(text.size(), static_cast<std::size_t>(n));
    return text.substr(text.size() - keep);
}

char UpCaseChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Subtracting 32 maps a..z and the three umlauts to their capitals. Other Latin-1 lower-case
    // letters stay as they are, unlike in the folding table.
    if ((u >= 'a' && u <= 'z') || u == 0xE4 || u == 0xF6 || u == 0xFC) {
        return static_cast<char>(u - 32);
    }
    return c;
}

std::string UpperText(const std::string& text) {
    std::string result = text;
    std::transform(result.begin(), result.end(), result.begin(), UpCaseChar);
    return result;
}

char LowCaseChar(char c) {
    return static_cast<char>(folded(c));
}

std::string LowerText(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || u == 0xC4 || u == 0xD6 || u == 0xDC) {
            c = static_cast<char>(u + 32);
        }
    }
    return result;
}

std::string BoolToSign(bool value) {
    return value ? "+" : "-";
}

bool SameTextFolded(const std::string& a, const std::string& b) {
    // The size check comes first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return folded(x) == folded(y);
           });
}

int CompareTextFolded(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (folded(a[i]) != folded(b[i])) {
            // The result is the difference of the first differing folded bytes; otherwise it is
            // the difference of the lengths. For example, "abc" against "ABD" gives -1, and "ab"
            // against "ABC" also gives -1.
            return int(folded(a[i])) - int(folded(b[i]));
        }
    }
    return lengthOf(a) - lengthOf(b);
}

int StrLenZ(const char* text) {
    // A null pointer counts as length 0, and strnlen stops at INT_MAX so the cast cannot overflow.
    return text ? static_cast<int>(strnlen(text, INT_MAX)) : 0;
}

int SearchChars(const char* pattern, const char* text, int patternLength, int lastStart,
                int firstStart, bool fold, int textLength) {
    if (!pattern || !text || patternLength < 0 || textLength < 0) {
        return -1;
    }
    // A zero length over an empty zero-terminated buffer is rejected here, before the lengths are
    // taken from the terminator.
    if ((patternLength == 0 && *pattern == 0) || (textLength == 0 && *text == 0)) {
        return -1;
    }
    if (patternLength == 0) {
        patternLength = StrLenZ(pattern);
    }
    if (textLength == 0) {
        textLength = StrLenZ(text);
    }
    if (patternLength > textLength) {
        return -1;
    }
    // last is the highest start offset at which the pattern still fits.
    const int last = textLength - patternLength;
    if (firstStart <= lastStart) {
        firstStart = std::max(firstStart, 0);
        if (last < firstStart) {
            return -1;
        }
        const int end = std::min(lastStart, last);
        if (!fold) {
            // The window covers every start from firstStart to end plus the pattern's length. With
            // textLength 10, patternLength 3 and firstStart 2, end is 7 and the window is bytes
            // 2..9.
            const std::string_view window(text + firstStart,
                                          static_cast<std::size_t>(end - firstStart) +
                                              static_cast<std::size_t>(patternLength));
            const std::size_t at =
                window.find(std::string_view(pattern, static_cast<std::size_t>(patternLength)));
            return at == std::string_view::npos ? -1 : firstStart + static_cast<int>(at);
        }
        for (int start = firstStart; start <= end; ++start) {
            if (matchesAt(pattern, text, patternLength, start, fold)) {
                return start;
            }
        }
        return -1;
    }
    // In the backward branch lastStart is the lower bound and firstStart is the upper one.
    lastStart = std::max(lastStart, 0);
    if (last < lastStart) {
        return -1;
    }
    for (int start = std::min(last, firstStart); start >= lastStart; --start) {
        if (matchesAt(pattern, text, patternLength, start, fold)) {
            return start;
        }
    }
    return -1;
}

int PosInRange(const std::string& pattern, const std::string& text, int from, int to) {
    return searchInRange(pattern, text, from, to, false);
}

int PosTextInRange(const std::string& pattern, const std::string& text, int from, int to) {
    return searchInRange(pattern, text, from, to, true);
}

bool StartsWith(const std::string& prefix, const std::string& text) {
    return startsWith(prefix, text, false);
}

bool StartsWithText(const std::string& prefix, const std::string& text) {
    return startsWith(prefix, text, true);
}

int FindCharOfSet(TCharSet set, const std::string& text, int from, int to) {
    // from and to are 1-based and inclusive, and the scan runs backwards when from > to. For
    // example, "a,b,c" with the set {','} from TextEnd to 1 returns 4; 0 means no character of the
    // set was found.
    const int length = lengthOf(text);
    if (from <= to) {
        from = std::max(from, 1);
        to = std::min(to, length);
        for (int pos = from; pos <= to; ++pos) {
            if (set.contains(text[pos - 1])) {
                return pos;
            }
        }
        return 0;
    }
    if (length < to) {
        return 0;
    }
    to = std::max(to, 1);
    for (int pos = std::min(length, from); pos >= to; --pos) {
        if (set.contains(text[pos - 1])) {
            return pos;
        }
    }
    return 0;
}

void CleanSeparatedList(std::string& list, char separator) {
    std::string result;
    result.reserve(list.size());
    std::size_t start = 0;
    // The <= also visits the item after a trailing separator. Blank items are trimmed away and
    // dropped, so " a, ,b ," becomes "a,b".
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string item = TrimmedText(list.substr(start, end - start));
        if (!item.empty()) {
            if (!result.empty()) {
                result += separator;
            }
            result += item;
        }
        start = end + 1;
    }
    list = std::move(result);
}

int CountItems(const std::string& list, char separator) {
    if (list.empty()) {
        return 0;
    }
    // Every separator adds an item, empty ones included: "a,,b" counts 3.
    return static_cast<int>(std::count(list.begin(), list.end(), separator)) + 1;
}

std::string GetListItem(const std::string& list, int index, char separator) {
    if (index < 1) {
        return {};
    }
    std::size_t start = 0;
    // The loop skips index - 1 separators, and too few separators give an empty item. npos - start
    // as the count is clamped by substr, so the last item runs to the end: "a,b,c" with index 3
    // gives "c".
    for (int i = 1; i < index; ++i) {
        start = list.find(separator, start);
        if (start == std::string::npos) {
            return {};
        }
        ++start;
    }
    return list.substr(start, list.find(separator, start) - start);
}

bool ListHasItem(const std::string& list, const std::string& item, char separator) {
    return listHasItem(list, item, separator, false);
}

bool ListHasItemText(const std::string& list, const std::string& item, char separator) {
    return listHasItem(list, item, separator, true);
}

std::string DescrambleString(const std::string& stored) {
    std::string plain = stored;
    for (char& c : plain) {
        c ^= scrambleKey;
    }
    return plain;
}

std::u16string AnsiToWideBytes(const std::string& text, bool terminator) {
    std::u16string wide;
    wide.reserve(text.size() + 1);
    for (const char c : text) {
        // Each byte is widened through unsigned char, so 0x80..0xFF become U+0080..U+00FF instead
        // of sign-extended values.
        wide.push_back(static_cast<unsigned char>(c));
    }
    if (terminator) {
        // The terminator is stored inside the string, so size() counts it.
        wide.push_back(u'\0');
    }
    return wide;
}

std::string WideToAnsiBytes(const char16_t* text) {
    std::string narrow;
    // The loop stops at the first zero character, a null pointer gives an empty string, and each
    // high byte is dropped.
    for (; text && *text; ++text) {
        narrow.push_back(static_cast<char>(*text & 0xFF));
    }
    return narrow;
}
