/*
 * Splits delimited text into parts, reading quoted parts with doubled quotes, and joins parts into
 * comma text, quoting the parts that need it. An unquoted part ends at the delimiter or at any
 * byte up to space, so blanks between words also separate parts, and text after a closing quote
 * starts a new part.
 */
#include "engine/DelimitedText.h"

#include <algorithm>

namespace {

constexpr char quote = '"';

bool isBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= ' ';
}

bool endsPart(char c, char delimiter) {
    return static_cast<unsigned char>(c) <= ' ' || c == delimiter;
}

// Reads a quoted part starting at the opening quote; an unclosed quote takes the rest.
std::string readQuoted(const std::string& text, std::size_t& p) {
    std::string part;
    ++p;
    while (p < text.size()) {
        if (text[p] == quote) {
            // A doubled quote inside quotes stands for one quote character: "a""b" reads as a"b.
            if (p + 1 < text.size() && text[p + 1] == quote) {
                part += quote;
                p += 2;
                continue;
            }
            ++p;
            return part;
        }
        part += text[p++];
    }
    return part;
}

} // namespace

void SplitDelimited(char delimiter, const std::string& text, std::vector<std::string>& list) {
    list.clear();
    // Text ends at its first NUL, as delimited text always has.
    const std::string value = text.substr(0, text.find('\0'));
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < value.size() && isBlank(value[p])) {
            ++p;
        }
    };
    skipBlanks();
    while (p < value.size()) {
        if (value[p] == quote) {
            list.push_back(readQuoted(value, p));
        } else {
            const std::size_t start = p;
            while (p < value.size() && !endsPart(value[p], delimiter)) {
                ++p;
            }
            list.push_back(value.substr(start, p - start));
        }
        skipBlanks();
        // Only a delimiter that is the last character adds an empty trailing part: "a," gives a
        // and an empty part, while "a, " gives only a. Consecutive delimiters give empty parts
        // through the unquoted branch, whose scan stops at once.
        if (p < value.size() && value[p] == delimiter) {
            if (p + 1 == value.size()) {
                list.emplace_back();
            }
            ++p;
            skipBlanks();
        }
    }
}

void splitString(char delimiter, const std::string& text, std::vector<std::string>& list) {
    SplitDelimited(delimiter, text, list);
}

std::string commaText(const std::vector<std::string>& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& part = list[i];
        // An empty part is quoted because, alone, it would otherwise give empty text that splits
        // into no part; blanks, commas and quotes are quoted so splitting does not cut the part.
        const bool needsQuotes = part.empty() || std::any_of(part.begin(), part.end(), [](char c) {
                                     return endsPart(c, ',') || c == quote;
                                 });
        if (i > 0) {
            text += ',';
        }
        if (!needsQuotes) {
            text += part;
            continue;
        }
        text += quote;
        for (char c : part) {
            text += c;
            if (c == quote) {
                text += quote;
            }
        }
        text += quote;
    }
    return text;
}
