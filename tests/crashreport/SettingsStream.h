/*
 * Builds byte strings in the settings stream layout: a header, then one record per property, each
 * a one-byte name length, the name, a type byte and a value, and finally a zero byte from End.
 * Every method appends to one buffer and returns the stream, so calls chain in the order the
 * properties should appear.
 */
#pragma once

#include <cstdint>
#include <string>

// Builds settings form streams for tests, property by property.
class SettingsStream {
public:
    explicit SettingsStream(std::string header = std::string("TPF0\x0ATQelExcept\x09qelExcept", 25))
        : bytes_(std::move(header)) {}

    SettingsStream& Bool(const std::string& name, bool value) {
        // A boolean writes no value bytes; the type byte alone carries true or false.
        return property(name, value ? 9 : 8);
    }
    SettingsStream& Int8(const std::string& name, std::int8_t value) {
        property(name, 2);
        return number(static_cast<std::uint8_t>(value), 1);
    }
    SettingsStream& Int16(const std::string& name, std::int16_t value) {
        property(name, 3);
        return number(static_cast<std::uint16_t>(value), 2);
    }
    SettingsStream& Int32(const std::string& name, std::int32_t value) {
        property(name, 4);
        return number(static_cast<std::uint32_t>(value), 4);
    }
    SettingsStream& Short(const std::string& name, const std::string& value) {
        property(name, 6);
        // The length prefix is a single byte, so this form covers values of 0 to 255 bytes; Long
        // writes a four-byte count.
        bytes_ += static_cast<char>(value.size());
        bytes_ += value;
        return *this;
    }
    SettingsStream& Long(const std::string& name, const std::string& value,
                         std::uint8_t type = 12) {
        property(name, type);
        number(static_cast<std::uint32_t>(value.size()), 4);
        bytes_ += value;
        return *this;
    }
    SettingsStream& Wide(const std::string& name, const std::u16string& value) {
        property(name, 18);
        // The count is in UTF-16 units, so a character outside the basic plane counts as two.
        number(static_cast<std::uint32_t>(value.size()), 4);
        for (const char16_t unit : value) {
            number(unit, 2);
        }
        return *this;
    }
    // A property of any value type, followed by raw bytes.
    SettingsStream& Raw(const std::string& name, std::uint8_t type, const std::string& value) {
        property(name, type);
        bytes_ += value;
        return *this;
    }
    // End adds the terminating zero byte; Unfinished leaves it off to model a stream that stops
    // early.
    std::string End() const { return bytes_ + '\0'; }
    const std::string& Unfinished() const { return bytes_; }

private:
    SettingsStream& property(const std::string& name, std::uint8_t type) {
        bytes_ += static_cast<char>(name.size());
        bytes_ += name;
        bytes_ += static_cast<char>(type);
        return *this;
    }
    // Writes the low byte first: number(500000, 4) gives 20 A1 07 00, and Int8(-2) arrives here as
    // 254, the single byte FE.
    SettingsStream& number(std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return *this;
    }

    std::string bytes_;
};
