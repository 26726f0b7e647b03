/*
 * Reads and writes the binary settings file: a 4-byte little-endian record size, one fixed-size
 * settings record, then any number of fixed-size layout records. Each offset table is walked by
 * FieldWriter to encode and by FieldReader to decode, so a field's place is stated once for both
 * directions. Loading accepts short, long or damaged files. It reads at most one record, fills
 * missing bytes from the current values, resets out-of-range values to defaults, and reports
 * whether the file differs from what saving writes.
 */
#include "engine/SettingsFile.h"

#include "engine/SafeFile.h"
#include "engine/TextCodec.h"
#include "engine/Vars.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::size_t textFieldBytes = 255;
constexpr std::size_t sizeFieldBytes = 4;

// The one list of the record's offsets, walked by the writer and by the reader.
template <class Record, class Visit> void visitSettingsFields(Record& s, Visit&& field) {
    // A text field is one length byte plus up to 255 bytes, which is why the field after the one
    // at 0 starts at 256.
    field(0, s.mainFormName);
    field(256, s.windowLeft);
    field(260, s.windowTop);
    field(264, s.windowWidth);
    field(268, s.windowHeight);
    field(272, s.windowState);
    field(276, s.zoomLevel);
    field(280, s.primaryColor);
    field(284, s.secondaryColor);
    field(288, s.updateOnStart);
    field(289, s.updateEvery10Min);
    field(290, s.boardScrollX);
    field(294, s.boardScrollY);
    field(300, s.alphaColor);
    field(304, s.brushSize);
    field(308, s.showGrid);
    field(312, s.gridColor);
    field(316, s.brushAfterColorSelect);
    field(317, s.alphaOnRightClick);
    field(318, s.filterOnlyCurrentColor);
    field(320, s.mixerColor1);
    field(324, s.mixerColor2);
    field(328, s.showTipsOnStart);
    field(332, s.mixerSteps);
    field(336, s.useLayersForIcon);
    field(337, s.hideHints);
    field(338, s.defaultCursorOnly);
    field(339, s.fileTypeLinked);
    field(340, s.animBackground);
    field(344, s.lastOpenPath);
    field(600, s.lastSaveAsPath);
    field(856, s.gradeRange);
    field(860, s.gradeTwoByTwo);
    field(861, s.createSampleLayers);
    field(862, s.lastSeenVersion);
    field(1118, s.lastIconImportPath);
    field(1374, s.lastIconExportPath);
    field(1630, s.lastImageImportPath);
    field(1886, s.lastImageExportPath);
    field(2142, s.attachWindows);
    field(2144, s.reserved);
    field(2148, s.webUserName);
    field(2404, s.webPassword);
    field(2660, s.imageMode);
    field(2661, s.hideTileBackground);
    field(2664, s.statsTotalTime);
    field(2668, s.showWorkTime);
    field(2669, s.statsId);
    field(2925, s.statsHash);
}

template <class Record, class Visit> void visitLayoutFields(Record& r, Visit&& field) {
    field(0, r.left);
    field(4, r.top);
    field(8, r.width);
    field(12, r.height);
    field(16, r.floatingX);
    field(20, r.floatingY);
    field(24, r.floating);
    field(25, r.dockName);
    field(281, r.name);
    field(540, r.dockPosition);
    field(544, r.dockRow);
    field(548, r.visible);
    field(552, r.floatingWidth);
    field(556, r.clientHeight);
    field(560, r.clientWidth);
    field(564, r.activePage);
}

// Writes into zeroed bytes, so untouched bytes stay zero.
class FieldWriter {
public:
    explicit FieldWriter(std::span<std::uint8_t> out) : out_(out) {}

    void operator()(std::size_t at, std::uint32_t value) const {
        // Four bytes, least significant first, whatever the machine's byte order.
        qToLittleEndian(value, out_.data() + at);
    }
    void operator()(std::size_t at, std::int32_t value) const {
        qToLittleEndian(value, out_.data() + at);
    }
    void operator()(std::size_t at, std::uint8_t value) const { out_[at] = value; }
    void operator()(std::size_t at, bool value) const { out_[at] = value ? 1 : 0; }
    void operator()(std::size_t at, const std::string& text) const {
        // Text longer than 255 bytes is cut before it is stored, so the length fits the single
        // length byte.
        const std::string bytes = cutToBytes(text, textFieldBytes);
        out_[at] = std::uint8_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), out_.begin() + std::ptrdiff_t(at + 1));
    }

private:
    std::span<std::uint8_t> out_;
};

class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> in) : in_(in) {}

    void operator()(std::size_t at, std::uint32_t& value) const {
        value = qFromLittleEndian<std::uint32_t>(in_.data() + at);
    }
    void operator()(std::size_t at, std::int32_t& value) const {
        value = qFromLittleEndian<std::int32_t>(in_.data() + at);
    }
    void operator()(std::size_t at, std::uint8_t& value) const { value = in_[at]; }
    void operator()(std::size_t at, bool& value) const { value = in_[at] != 0; }
    void operator()(std::size_t at, std::string& text) const {
        const auto* first = reinterpret_cast<const char*>(in_.data() + at + 1);
        // The stored length byte decides how many bytes are read. A length of 255 still ends
        // inside the field's 256 bytes.
        text = decodeFieldText(std::string(first, in_[at]));
    }

private:
    std::span<const std::uint8_t> in_;
};

} // namespace

std::string settingsFilePath() {
    return vars().services.programFolder + settingsFileName;
}

SettingsRecordBytes encodeSettingsRecord(const TAppSettings& settings) {
    SettingsRecordBytes bytes{};
    visitSettingsFields(settings, FieldWriter(bytes));
    return bytes;
}

void decodeSettingsRecord(std::span<const std::uint8_t> bytes, TAppSettings& settings) {
    // The current settings are encoded first and the given bytes laid over them. A record shorter
    // than the full size then leaves every field past its end at its current value rather than
    // zero.
    SettingsRecordBytes whole = encodeSettingsRecord(settings);
    // Bytes beyond the record size are ignored.
    std::copy_n(bytes.begin(), std::min(bytes.size(), whole.size()), whole.begin());
    visitSettingsFields(settings, FieldReader(whole));
}

LayoutRecordBytes encodeLayoutRecord(const TLayoutRecord& layout) {
    LayoutRecordBytes bytes{};
    visitLayoutFields(layout, FieldWriter(bytes));
    return bytes;
}

TLayoutRecord decodeLayoutRecord(const LayoutRecordBytes& bytes) {
    TLayoutRecord layout;
    visitLayoutFields(layout, FieldReader(bytes));
    return layout;
}

namespace {

struct IntRange {
    std::int32_t TAppSettings::*field;
    std::int32_t min;
    std::int32_t max;
};

// The ranges of the controls and views that use these values, and of the display.
constexpr IntRange checkedRanges[] = {
    {&TAppSettings::zoomLevel, 1, 20},
    {&TAppSettings::brushSize, 1, 5},
    {&TAppSettings::mixerSteps, 2, 19},
    {&TAppSettings::gradeRange, 0, 100},
    {&TAppSettings::animBackground, 0, INT32_MAX},
    {&TAppSettings::windowLeft, windowCoordinateMin, windowCoordinateMax},
    {&TAppSettings::windowTop, windowCoordinateMin, windowCoordinateMax},
    {&TAppSettings::windowWidth, 0, windowCoordinateMax},
    {&TAppSettings::windowHeight, 0, windowCoordinateMax},
};

constexpr TColor TAppSettings::*checkedColors[] = {
    &TAppSettings::primaryColor, &TAppSettings::secondaryColor, &TAppSettings::alphaColor,
    &TAppSettings::gridColor,    &TAppSettings::mixerColor1,    &TAppSettings::mixerColor2,
};

constexpr std::uint8_t maxWindowState = 2;
constexpr std::uint8_t maxImageMode = imCustom;
// A colour value above this limit falls back to the default.
constexpr TColor maxPlainColor = 0xFFFFFF;

// Answers `valid`.
template <class T> bool fallBackUnless(bool valid, T& value, const T& fallback) {
    if (!valid) {
        value = fallback;
    }
    return valid;
}

std::runtime_error readError(const std::string& fileName, const QFileDevice& file) {
    return std::runtime_error("cannot read " + fileName + ": " + file.errorString().toStdString());
}

QByteArray readUpTo(QFile& file, qint64 count, const std::string& fileName) {
    QByteArray bytes(static_cast<qsizetype>(count), '\0');
    // A short read, at end of file, is not an error: the array is cut to what arrived. Every
    // caller passes a bounded count, so the upfront allocation stays small.
    const qint64 got = file.read(bytes.data(), count);
    if (got < 0) {
        throw readError(fileName, file);
    }
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

std::span<const std::uint8_t> asBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Whole records from `start` to `end`; a partial last one is dropped.
std::vector<TLayoutRecord> readLayoutRecords(QFile& file, qint64 start, qint64 end,
                                             const std::string& fileName) {
    std::vector<TLayoutRecord> layouts;
    if (start >= end || !file.seek(start)) {
        return layouts;
    }
    // A record is read only while it fits before `end`. With one and a half records left, one is
    // read and the half is dropped.
    while (end - file.pos() >= qint64(layoutRecordSize)) {
        const QByteArray bytes = readUpTo(file, layoutRecordSize, fileName);
        if (bytes.size() != qsizetype(layoutRecordSize)) {
            break;
        }
        LayoutRecordBytes block;
        std::copy(bytes.begin(), bytes.end(), block.begin());
        layouts.push_back(decodeLayoutRecord(block));
    }
    return layouts;
}

const TAppSettings& settingsDefaults() {
    // The defaults are built once, on first use, and shared by every check after that.
    static const TAppSettings defaults = [] {
        TAppSettings s;
        setSettingsDefaults(s, "");
        return s;
    }();
    return defaults;
}

} // namespace

bool checkLoadedSettings(TAppSettings& settings) {
    const TAppSettings& defaults = settingsDefaults();
    bool allValid = true;
    for (const IntRange& r : checkedRanges) {
        std::int32_t& value = settings.*r.field;
        // `&=` always evaluates its right side, so every out-of-range value is reset, not just the
        // first one found. For example, a zoomLevel of 0 becomes the default zoom and the function
        // returns false.
        allValid &= fallBackUnless(value >= r.min && value <= r.max, value, defaults.*r.field);
    }
    for (const auto color : checkedColors) {
        allValid &=
            fallBackUnless(settings.*color <= maxPlainColor, settings.*color, defaults.*color);
    }
    allValid &= fallBackUnless(settings.windowState <= maxWindowState, settings.windowState,
                               defaults.windowState);
    allValid &=
        fallBackUnless(settings.imageMode <= maxImageMode, settings.imageMode, defaults.imageMode);
    return allValid;
}

void saveSettingsFile(const std::string& fileName, const TAppSettings& settings,
                      const std::vector<TLayoutRecord>& layouts) {
    // The size field always holds the current record size, which a reader uses to find where the
    // layout records start.
    QByteArray bytes(qsizetype(sizeFieldBytes), '\0');
    qToLittleEndian(std::int32_t(settingsRecordSize), bytes.data());
    const auto append = [&bytes](const auto& block) {
        bytes.append(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
    };
    append(encodeSettingsRecord(settings));
    for (const TLayoutRecord& layout : layouts) {
        append(encodeLayoutRecord(layout));
    }

    // OwnerOnly, because the record holds webPassword.
    writeFileReplacing(fileName, bytes, FileAccess::OwnerOnly);
}

SettingsFileRead loadSettingsFile(const std::string& fileName, TAppSettings& settings,
                                  std::vector<TLayoutRecord>& layouts) {
    // The layout list is cleared first. A missing file, or an exception, leaves it empty while
    // `settings` stays as it was.
    layouts.clear();
    QFile file;
    if (!openRegularFile(file, fileName)) {
        return {};
    }

    // A size other than the record's comes from another version or a damaged file: never read
    // past the record, and look for the layout records where the declared size puts them.
    const QByteArray sizeField = readUpTo(file, sizeFieldBytes, fileName);
    // A file shorter than the size field gives 0, so no record bytes are read.
    const std::int32_t declared = sizeField.size() == qsizetype(sizeFieldBytes)
                                      ? qFromLittleEndian<std::int32_t>(sizeField.constData())
                                      : 0;
    // Decoding into a copy means a read error thrown below leaves the caller's settings unchanged.
    TAppSettings loaded = settings;
    // The clamp keeps a negative size from reading anything and an oversized one from reading past
    // the record.
    const qint64 recordBytes = std::clamp<qint64>(declared, 0, settingsRecordSize);
    const QByteArray record = readUpTo(file, recordBytes, fileName);
    decodeSettingsRecord(asBytes(record), loaded);
    const bool valuesValid = checkLoadedSettings(loaded);
    // Nothing past what any version writes is read: the rest of a larger file is no settings.
    const qint64 fileSize = file.size();
    std::vector<TLayoutRecord> blocks;
    // A negative size puts the layouts nowhere, so none are read.
    if (declared >= 0) {
        blocks = readLayoutRecords(file, qint64(sizeFieldBytes) + declared,
                                   std::min<qint64>(fileSize, settingsFileMaxBytes), fileName);
    }
    // For a file written by saveSettingsFile this is the layouts' total size. For example, four
    // bytes, one record and two layouts leave exactly two layouts' worth.
    const qint64 layoutBytes = fileSize - qint64(sizeFieldBytes) - declared;
    const bool asWritten = fileSize <= settingsFileMaxBytes &&
                           declared == qint32(settingsRecordSize) &&
                           record.size() == qsizetype(settingsRecordSize) && layoutBytes >= 0 &&
                           layoutBytes % qint64(layoutRecordSize) == 0 && valuesValid;

    settings = std::move(loaded);
    layouts = std::move(blocks);
    // The second member is true whenever the size, length, layout tail or any value differs from
    // what saving writes.
    return {true, !asWritten};
}

std::string settingsBackupPath(const std::string& fileName) {
    return fileName + ".bak";
}

void backUpSettingsFile(const std::string& fileName) {
    QFile file;
    if (!openRegularFile(file, fileName)) {
        throw std::runtime_error("cannot read " + fileName + ": no such file");
    }
    // A file too large to be settings is moved aside whole: copying it could fill the disk.
    if (file.size() > settingsFileMaxBytes) {
        file.close();
        renameOver(fileName, settingsBackupPath(fileName));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw readError(fileName, file);
    }
    // The copy goes out through an owner-only replacing write, so an existing backup or a link at
    // its name is replaced rather than written through.
    writePrivateFileOver(settingsBackupPath(fileName), bytes);
}
