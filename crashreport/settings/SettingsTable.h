#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SettingKind : std::uint8_t { String = 0, Integer = 1, Boolean = 2 };

// One key of a module's settings. Only the value of its kind is set; the others stay zero, and
// a reader of another kind sees that zero.
struct SettingEntry {
    std::string name;
    SettingKind kind = SettingKind::String;
    bool boolValue = false;
    std::int32_t intValue = 0;
    std::string stringValue;
};

// A module's keys in the order they were read. The capacity starts at 131 and grows by 20
// when an entry is added to a full table.
class SettingsTable {
public:
    static constexpr int initialCapacity = 131;
    static constexpr int capacityGrowth = 20;

    SettingsTable() { entries_.reserve(initialCapacity); }

    int Capacity() const { return capacity_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    void Append(SettingEntry entry);
    // Exact, case-sensitive name; the first match wins. -1 when absent.
    int FindSettingIndex(std::string_view name) const;
    // Sets the value of the entry's name, appending it when missing; false when the name is
    // there with another kind.
    bool Store(const SettingEntry& value);
    const SettingEntry& At(int index) const { return entries_[static_cast<std::size_t>(index)]; }
    SettingEntry& At(int index) { return entries_[static_cast<std::size_t>(index)]; }

private:
    int capacity_ = initialCapacity;
    std::vector<SettingEntry> entries_;
};

// Reads a settings form stream: the 25-byte header, then the properties up to a zero length
// byte. A wrong header gives an empty table. An unknown value type or a cut-off stream ends the
// reading with an error text; the entries read so far stay.
struct SettingsReadResult {
    SettingsTable table;
    std::string error;
};
SettingsReadResult ReadSettingsResource(std::string_view stream);
