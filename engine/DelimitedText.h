#pragma once

#include <string>
#include <vector>

// Splits `text` into `list` (cleared first) with the rules of delimited text: a part that starts
// with a double quote runs to its closing quote (a doubled quote is one quote character); blanks
// and control characters also end a part and are skipped around delimiters; two delimiters in a
// row give an empty part, and so does a delimiter at the very end.
void SplitDelimited(char delimiter, const std::string& text, std::vector<std::string>& list);
// The same rules; the name the GIF export uses.
void splitString(char delimiter, const std::string& text, std::vector<std::string>& list);

// The list as one comma-separated text that SplitDelimited reads back: a part that is empty or
// holds a blank, a control character, a quote or a comma is quoted, its quotes doubled.
std::string commaText(const std::vector<std::string>& list);
