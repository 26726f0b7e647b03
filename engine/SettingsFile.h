#pragma once

#include "engine/AppSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// "settings.dat": an Int32 record size, the settings record, then one layout record per saved
// component to the end of the file. The online settings store exchanges the same bytes, so the
// layout below is fixed byte for byte.
inline constexpr std::size_t settingsRecordSize = 3184;
inline constexpr std::size_t layoutRecordSize = 820;
inline constexpr const char* settingsFileName = "settings.dat";
// This version writes tens of kB; a later one with a larger record and more windows stays far
// below. A larger file is damaged, and no more of it is read.
inline constexpr std::int64_t settingsFileMaxBytes = 1 << 20;

// Placement of one dock, toolbar, tool window or tabbed notebook of the main window.
struct TLayoutRecord {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t floatingX = 0;
    std::int32_t floatingY = 0;
    bool floating = false;
    std::string dockName{}; // empty when floating
    std::string name{};     // the component's name: the key on loading
    std::int32_t dockPosition = 0;
    std::int32_t dockRow = 0;
    bool visible = false;
    std::int32_t floatingWidth = 0; // toolbars
    std::int32_t clientHeight = 0;  // tool windows
    std::int32_t clientWidth = 0;   // tool windows
    std::string activePage{};       // tabbed notebooks

    friend bool operator==(const TLayoutRecord&, const TLayoutRecord&) = default;
};

// The settings file in the program folder.
std::string settingsFilePath();

using SettingsRecordBytes = std::array<std::uint8_t, settingsRecordSize>;
using LayoutRecordBytes = std::array<std::uint8_t, layoutRecordSize>;

// Field by field, little endian; padding and the bytes after a text are zero.
SettingsRecordBytes encodeSettingsRecord(const TAppSettings& settings);
// Lays `bytes` (at most a whole record) over the record's own encoding, so the fields a short
// record does not reach keep their values.
void decodeSettingsRecord(std::span<const std::uint8_t> bytes, TAppSettings& settings);
LayoutRecordBytes encodeLayoutRecord(const TLayoutRecord& layout);
TLayoutRecord decodeLayoutRecord(const LayoutRecordBytes& bytes);

// Puts every value that is outside what the program can use back to its default; the file also
// arrives from the network. False when it had to.
bool checkLoadedSettings(TAppSettings& settings);

// Writes through a temporary file that replaces `fileName` only when complete; the file is
// readable by its owner only, as it holds the web password. Throws std::runtime_error.
void saveSettingsFile(const std::string& fileName, const TAppSettings& settings,
                      const std::vector<TLayoutRecord>& layouts);
struct SettingsFileRead {
    bool existed = false;
    // Not as this version writes it: damaged, cut short, or from a version with a larger record.
    // Replacing it would lose what this version did not read.
    bool damaged = false;
    explicit operator bool() const { return existed; }
};

// Empties `layouts`; nothing existed when the file does not exist, and the record keeps its
// values. Otherwise the record is replaced by what the file holds, checked, and `layouts` gets
// its whole layout records. A damaged file is read as far as it makes sense. Throws
// std::runtime_error when the file exists but is not a regular file or cannot be read.
SettingsFileRead loadSettingsFile(const std::string& fileName, TAppSettings& settings,
                                  std::vector<TLayoutRecord>& layouts);
// The name of the one backup kept of a settings file before it is replaced.
std::string settingsBackupPath(const std::string& fileName);
// Copies the file beside itself under the backup name, into a new file readable by its owner
// only that replaces whatever has that name; a file larger than any settings is renamed to it
// instead. Throws std::runtime_error.
void backUpSettingsFile(const std::string& fileName);
