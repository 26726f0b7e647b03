/*
 * Converts field text between bytes and UTF-8. isValidUtf8 decides whether stored bytes are kept
 * as they are; otherwise decodeFieldText rebuilds each byte as a Windows-1252 character in UTF-8.
 * The two cut routines shorten UTF-8 without splitting a character.
 */
#include "engine/TextCodec.h"

#include <cstdint>

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes, which decode as U+FFFD.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes; its only inputs here are single bytes and table entries, all below
// 0x10000.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

bool isValidUtf8(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        char32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so that index must lie inside the string.
        if (i + extra >= bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (!isContinuation(next)) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, values past the Unicode range, and surrogates. For example, C0
        // 80 decodes to 0, which is below the two-byte minimum of 0x80.
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (value < minimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string cutToBytes(const std::string& utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) {
        return utf8;
    }
    std::size_t end = maxBytes;
    // utf8[maxBytes] exists because the text is longer. Backing off past continuation bytes cuts
    // before a character that would not fit whole. Example: a one-byte character followed by a
    // two-byte one, with maxBytes 2: index 2 is a continuation, so one byte is kept.
    while (end > 0 && isContinuation(static_cast<unsigned char>(utf8[end]))) {
        --end;
    }
    return utf8.substr(0, end);
}

std::string cutToChars(const std::string& utf8, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // chars counts lead bytes, and the lead byte of character maxChars + 1 is where the cut
        // falls. So maxChars 2 over abc keeps ab, and maxChars 0 gives an empty string.
        if (!isContinuation(static_cast<unsigned char>(utf8[i])) && chars++ == maxChars) {
            return utf8.substr(0, i);
        }
    }
    return utf8;
}

std::string decodeFieldText(const std::string& bytes) {
    if (isValidUtf8(bytes)) {
        return bytes;
    }
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes from 0xA0 up keep their own code point, where Windows-1252 and Latin-1 agree.
        if (c >= 0x80 && c < 0xA0) {
            const char16_t mapped = cp1252High[c - 0x80];
            appendUtf8(out, mapped ? mapped : 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}
