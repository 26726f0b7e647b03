#pragma once

#include "crashreport/toolkit/text/QelTypes.h"

#include <climits>
#include <string>

// Byte-string routines of the crash reporter. Text is 8-bit throughout; case folding goes
// through a fixed Latin-1 table, never through the C library's locale, and is meant for ASCII
// patterns (a non-ASCII pattern may match part of a UTF-8 sequence).
//
// Positions are 1-based; TextEnd stands for "the end of the text" wherever a position is asked.
inline constexpr int TextEnd = INT_MAX;

// Trimming, removing, replacing and sub-strings. Characters #0..#32 count as blanks.
void TrimText(std::string& text);
std::string TrimmedText(const std::string& text);
bool RemoveChar(std::string& text, char c);
bool RemoveChars(std::string& text, TCharSet set);
// Replaces every occurrence of search by replacement; true when at least one was found. With
// resume set, the search goes on inside the replacement (from its second character when the
// text grows, from its first otherwise), so a replacement must not match again there.
bool ReplaceAll(std::string& text, const std::string& search, const std::string& replacement,
                bool resume);
bool ReplaceAllText(std::string& text, const std::string& search, const std::string& replacement,
                    bool resume);
// The three cut routines clamp index and count to the text instead of failing.
std::string DeletedCopy(const std::string& text, int index, int count);
void KeepRange(std::string& text, int index, int count);
std::string RightChars(const std::string& text, int n);

// Case and comparison. Upper-casing knows a..z and the three umlauts only; LowerText is its
// mirror image; LowCaseChar and the *Folded / *Text routines use the full folding table.
char UpCaseChar(char c);
std::string UpperText(const std::string& text);
char LowCaseChar(char c);
std::string LowerText(const std::string& text);
std::string BoolToSign(bool value);
bool SameTextFolded(const std::string& a, const std::string& b);
int CompareTextFolded(const std::string& a, const std::string& b);

// Searching. SearchChars returns the 0-based start of the match or -1; a length of 0 means the
// buffer is zero-terminated. It runs forwards when firstStart <= lastStart, else backwards.
int SearchChars(const char* pattern, const char* text, int patternLength, int lastStart,
                int firstStart, bool fold, int textLength);
int StrLenZ(const char* text);
// 1-based position between from and to (backwards when from > to); 0 when absent.
int PosInRange(const std::string& pattern, const std::string& text, int from, int to);
int PosTextInRange(const std::string& pattern, const std::string& text, int from, int to);
bool StartsWith(const std::string& prefix, const std::string& text);
bool StartsWithText(const std::string& prefix, const std::string& text);
int FindCharOfSet(TCharSet set, const std::string& text, int from, int to);

// Lists separated by one character.
void CleanSeparatedList(std::string& list, char separator);
int CountItems(const std::string& list, char separator);
std::string GetListItem(const std::string& list, int index, char separator);
bool ListHasItem(const std::string& list, const std::string& item, char separator);
bool ListHasItemText(const std::string& list, const std::string& item, char separator);

// Our own texts are stored plain; this undoes the library's one-byte XOR for stored data.
std::string DescrambleString(const std::string& stored);
// Byte-wise widening and narrowing, without any code-page conversion.
std::u16string AnsiToWideBytes(const std::string& text, bool terminator);
std::string WideToAnsiBytes(const char16_t* text);
