/*
 * Holds a module's settings as a growable list of named, typed entries, and fills one from a
 * binary form stream. ReadSettingsResource checks the fixed header, then repeats one cycle: it
 * reads a length byte, the name, a type byte and that type's value, and appends the entry. A zero
 * length byte ends the list. StreamReader bounds every read by the stream's end, so a short stream
 * ends the loop with an "end of data" error instead of reading past it.
 */
#include "crashreport/settings/SettingsTable.h"

#include "crashreport/toolkit/text/NumberText.h"

#include <cstring>

void SettingsTable::Append(SettingEntry entry) {
    // The capacity counter grows only when the table is full. For example, adding the 132nd entry
    // raises it from 131 to 151.
    if (Count() == capacity_) {
        capacity_ += capacityGrowth;
        entries_.reserve(static_cast<std::size_t>(capacity_));
    }
    entries_.push_back(std::move(entry));
}

int SettingsTable::FindSettingIndex(std::string_view name) const {
    // This is a linear scan, so duplicate names are possible through Append, and only the first
    // one is ever found.
    for (int i = 0; i < Count(); ++i) {
        if (At(i).name == name) {
            return i;
        }
    }
    return -1;
}

bool SettingsTable::Store(const SettingEntry& value) {
    const int index = FindSettingIndex(value.name);
    if (index < 0) {
        Append(value);
        return true;
    }
    // On a kind mismatch the table is left unchanged.
    if (At(index).kind != value.kind) {
        return false;
    }
    // The whole entry is replaced, so fields of other kinds take the new entry's zeros.
    At(index) = value;
    return true;
}

namespace {

// The length is given explicitly because the header is compared byte for byte.
constexpr std::string_view streamHeader{"TPF0\x0ATQelExcept\x09qelExcept", 25};

enum ValueType : std::uint8_t {
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    ShortString = 6,
    False = 8,
    True = 9,
    LongString = 12,
    WideString = 18,
    Utf8String = 20,
};

// Reads little-endian fields and counted texts, never past the end of the stream.
class StreamReader {
public:
    explicit StreamReader(std::string_view stream) : stream_(stream) {}

    bool Byte(std::uint8_t& value) {
        if (position_ >= stream_.size()) {
            return false;
        }
        value = static_cast<std::uint8_t>(stream_[position_++]);
        return true;
    }
    bool Number(int bytes, std::uint32_t& value) {
        // Bytes are little-endian: 0x34 then 0x12 give 0x1234.
        if (stream_.size() - position_ < static_cast<std::size_t>(bytes)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(stream_[position_++]))
                     << (8 * i);
        }
        return true;
    }
    bool Text(std::size_t length, std::string& text) {
        if (stream_.size() - position_ < length) {
            return false;
        }
        text.assign(stream_.substr(position_, length));
        position_ += length;
        return true;
    }
    // Used only right after the header has been matched, so the skipped bytes are known to exist.
    void Skip(std::size_t count) { position_ += count; }

private:
    std::string_view stream_;
    std::size_t position_ = 0;
};

// For example, U+00E9 becomes 0xC3 0xA9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Texts are UTF-8 in this program; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes) {
    std::string out;
    // An odd trailing byte is ignored.
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                     static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 &&
            unitAt(i + 1) <= 0xDFFF) {
            // A high and low surrogate pair combine, e.g. 0xD83D 0xDE00 gives 0x10000 + (0x3D<<10)
            // + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string invalidResourceText(const std::string& what) {
    return "Internal error: Invalid settings resource (" + what + ").";
}

enum class ValueRead { Done, UnknownType, EndOfData };

// Reads the value that follows a property name.
ValueRead ReadValue(StreamReader& reader, std::uint8_t type, SettingEntry& entry) {
    std::uint32_t number = 0;
    bool complete = true;
    switch (type) {
    case Int8:
    case Int16:
    case Int32: {
        // Shifting the value up to bit 31 and arithmetically back sign-extends it: Int16 bytes
        // 0xFF 0xFE give 0xFEFF, then 0xFEFF0000 as int32, and >>16 gives -257.
        const int bytes = type == Int8 ? 1 : type == Int16 ? 2 : 4;
        complete = reader.Number(bytes, number);
        const int shift = 32 - 8 * bytes;
        entry.kind = SettingKind::Integer;
        entry.intValue = static_cast<std::int32_t>(number << shift) >> shift;
        break;
    }
    case False:
    case True:
        entry.kind = SettingKind::Boolean;
        entry.boolValue = type == True;
        break;
    // String types leave kind at its default String.
    case ShortString:
        complete = reader.Number(1, number) && reader.Text(number, entry.stringValue);
        break;
    case LongString:
    case Utf8String:
        complete = reader.Number(4, number) && reader.Text(number, entry.stringValue);
        break;
    case WideString: {
        std::string units;
        // The limit keeps number * 2 within 32 bits before the byte count is formed.
        complete = reader.Number(4, number) && number <= UINT32_MAX / 2 &&
                   reader.Text(std::size_t{number} * 2, units);
        entry.stringValue = Utf16ToUtf8(units);
        break;
    }
    default:
        return ValueRead::UnknownType;
    }
    return complete ? ValueRead::Done : ValueRead::EndOfData;
}

} // namespace

SettingsReadResult ReadSettingsResource(std::string_view stream) {
    SettingsReadResult result;
    // A stream shorter than the header gives a shorter view, which never matches, so the result is
    // an empty table with no error.
    if (stream.substr(0, streamHeader.size()) != streamHeader) {
        return result;
    }
    StreamReader reader(stream);
    reader.Skip(streamHeader.size());
    for (;;) {
        std::uint8_t nameLength = 0;
        SettingEntry entry;
        std::uint8_t type = 0;
        if (!reader.Byte(nameLength)) {
            result.error = invalidResourceText("end of data");
            return result;
        }
        // A zero length byte is the normal end of the list; the error stays empty.
        if (nameLength == 0) {
            return result;
        }
        if (!reader.Text(nameLength, entry.name) || !reader.Byte(type)) {
            result.error = invalidResourceText("end of data");
            return result;
        }
        const ValueRead read = ReadValue(reader, type, entry);
        if (read != ValueRead::Done) {
            // For an unknown type, the error text names the type byte as formatted by
            // CardToHexFill.
            result.error =
                invalidResourceText(read == ValueRead::UnknownType ? CardToHexFill(type, 0, ' ')
                                                                   : std::string("end of data"));
            return result;
        }
        result.table.Append(std::move(entry));
    }
}
