#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TTdsSegments;

// One unit's stretch of code or data; start is absolute once loaded.
struct TMfSegment {
    bool inUse = false;
    bool code = false;
    std::uintptr_t start = 0;
    std::uintptr_t length = 0;
    std::string name;
    bool hasLines = false;
};

struct TMfPublic {
    bool inUse = false;
    bool code = false;
    std::string name;
    std::uintptr_t address = 0;
};

struct TMfLine {
    std::int32_t line = 0;
    std::uintptr_t address = 0;
};

// The debug map of one module: unit segments, public symbols and line numbers, all addresses
// absolute. Filled once by its readers, read-only afterwards. Only the records of a source
// that was read completely are kept, so lookups never need the valid flag.
class TMapFile {
public:
    // With load off the map is empty and invalid. module is an address inside the loaded
    // module (0 for a map read from files only); noTds skips the ".tds" file and the module's
    // own symbol tables.
    TMapFile(bool load, const std::string& fileName, std::uintptr_t module, bool codeOnly,
             bool noTds);
    TMapFile() : TMapFile(false, {}, 0, false, false) {}

    TMfSegment FindSegment(bool code, std::uintptr_t address) const;
    TMfPublic FindPublic(std::uintptr_t address) const;
    // 0 none; -1 when the address lies in a unit that has lines but the table is absent.
    std::int32_t FindLine(std::uintptr_t address, std::uintptr_t& nextAddress) const;
    // The first line of the function that starts at functionStart, the smallest one of its
    // code in its own unit and never above the line of the address; 0 when the address lies
    // in another unit (code of a header put in place) or either has no line.
    std::int32_t FunctionFirstLine(std::uintptr_t functionStart, std::uintptr_t address) const;
    std::uintptr_t FindPublicInUnit(bool code, const std::string& unitName, bool exactCase,
                                    const std::string& publicName) const;

    // The add operations of the readers.
    void addSegment(bool code, bool relative, std::uintptr_t start, std::uintptr_t length,
                    std::string unitName, bool merge, bool ordered, bool hasLines = false);
    void addPublic(bool code, std::string name, std::uintptr_t address, bool relative = true);
    void addLine(std::int32_t line, std::uintptr_t address, bool ordered);
    void sortSegments();
    void compactSegments(bool gapMode);
    // Publics by address (sources are trusted for nothing), lines by address.
    void finishLoading();
    // Room for tables of known sizes, so that a large map is not copied while it grows.
    void reserveTables(std::size_t segments, std::size_t publics, std::size_t lines);

    void setCodeBounds(std::uintptr_t start, std::uintptr_t end) {
        codeStart_ = start;
        codeEnd_ = end;
    }
    void setDataBounds(std::uintptr_t start, std::uintptr_t end) {
        dataStart_ = start;
        dataEnd_ = end;
    }
    void setEntryPoint(std::uintptr_t address) { entryPoint_ = address; }
    void setMinimalId(std::string id) { minimalId_ = std::move(id); }
    void setValid(bool valid) { valid_ = valid; }
    // The first bytes of the GNU build id of the loaded image, 0 when it has none.
    void setBuildId(std::uint64_t id) { buildId_ = id; }

    bool valid() const { return valid_; }
    bool codeOnly() const { return codeOnly_; }
    std::uintptr_t codeStart() const { return codeStart_; }
    std::uintptr_t codeEnd() const { return codeEnd_; }
    std::uintptr_t dataStart() const { return dataStart_; }
    std::uintptr_t dataEnd() const { return dataEnd_; }
    std::uintptr_t entryPoint() const { return entryPoint_; }
    std::uintptr_t moduleHandle() const { return moduleHandle_; }
    std::uint64_t buildId() const { return buildId_; }
    const std::string& moduleName() const { return moduleName_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& minimalId() const { return minimalId_; }
    const std::vector<TMfSegment>& segments() const { return segments_; }
    const std::vector<TMfPublic>& publics() const { return publics_; }
    const std::vector<TMfLine>& lines() const { return lines_; }

private:
    bool loadFromSources(bool noTds, bool hasModule, const TTdsSegments& tdsSegments);
    TMfSegment* lastSegmentOfClass(bool code);
    void clearTables();

    bool codeOnly_ = false;
    std::vector<TMfSegment> segments_;
    std::vector<TMfPublic> publics_;
    std::vector<TMfLine> lines_;
    std::uintptr_t entryPoint_ = 0;
    std::uintptr_t dataStart_ = 0;
    std::uintptr_t dataEnd_ = 0;
    std::uintptr_t moduleHandle_ = 0;
    bool valid_ = false;
    std::uintptr_t codeStart_ = 0;
    std::uintptr_t codeEnd_ = 0;
    std::uint64_t buildId_ = 0;
    std::size_t lastCodeSegment_ = SIZE_MAX; // the segment added last, for merging
    std::size_t lastDataSegment_ = SIZE_MAX;
    std::string moduleName_;
    std::string fileName_;
    std::string minimalId_;
};

using TMapFilePtr = std::shared_ptr<const TMapFile>;

// The map of the loaded module that holds the address (0: the program). Never null: an
// invalid map when the module or its debug data is unknown. Maps are kept per loaded image
// and stay alive while a caller holds them.
TMapFilePtr FindMapFile(std::uintptr_t address);
// Reads the map of the module that holds the address unless it is read or being read.
void PreloadMapFile(std::uintptr_t address);
void ClearMapCache();

// Everything known of one code address; 0 stands for the caller's return address - 1.
bool GetAddressInfo(std::uintptr_t address, std::string& moduleName, std::string& unitName,
                    std::int32_t& line, std::uintptr_t& publicAddress, std::string& publicName);
// "Unit.Public" when a public starts exactly at the address, else empty.
void AddressToSymbolName(std::uintptr_t address, std::string& text);
// Keeps line while address lies in [lineAddress, nextLineAddress); else looks it up.
void AddressToLineCached(std::uintptr_t address, std::int32_t& line, std::uintptr_t& lineAddress,
                         std::uintptr_t& nextLineAddress);
// A minimal map's identity ("$xxxxxxxx, $xxxxxxxx, $xxxxxxxx", the "MinDebugInfo" setting of
// the module that holds the address), empty when it has none. Set by the crash reporter.
using TMinimalMapIdSource = std::string (*)(std::uintptr_t moduleAddress);
void SetMinimalMapIdSource(TMinimalMapIdSource source);
// Lets the function listing name lines and call targets through the maps.
void InstallDebugMapHooks();

// The file name without its folder.
std::string FileNamePart(const std::string& path);
// "name.map" for "name.exe", "name.map" for "name"; only the file part counts.
std::string ReplaceFileExtension(const std::string& path, const std::string& extension);
