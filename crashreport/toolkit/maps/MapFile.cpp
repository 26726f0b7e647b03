/*
 * TMapFile keeps three tables for one loaded image: segments (units with start and length, code
 * before data), publics and line records. The constructor takes the image's layout and tries each
 * debug source in turn until one reads. finishLoading then sorts publics and lines by address, so
 * FindPublic and FindLine can binary-search them. The add methods are what the readers call;
 * addSegment remembers the last segment of each class so that consecutive pieces of one unit can
 * merge. A process-wide cache hands out one shared map per loaded image, and concurrent callers
 * for that image wait on a future.
 */
#include "crashreport/toolkit/maps/MapFile.h"

#include "crashreport/toolkit/disasm/DisAsm.h"
#include "crashreport/toolkit/maps/ElfDebugMap.h"
#include "crashreport/toolkit/process/ElfSymbols.h"
#include "crashreport/toolkit/disasm/FunctionParser.h"
#include "crashreport/toolkit/process/ImageLayout.h"
#include "crashreport/toolkit/maps/JdbgReader.h"
#include "crashreport/toolkit/maps/MapReaders.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/text/StringToolkit.h"
#include "crashreport/toolkit/maps/TdsReader.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace {

// Capacity below 8 becomes 16, otherwise it grows by half.
template <typename T> void growFor(std::vector<T>& table) {
    // Capacity 0 becomes 16, and 16 becomes 24.
    if (table.size() == table.capacity()) {
        const std::size_t c = table.capacity();
        table.reserve(c < 8 ? 16 : c + c / 2);
    }
}

// Only a three-letter ending counts: "Main.PAS" and "unit.dpr" lose it, while "a.c" and
// "x.pas.bak" keep theirs.
std::string withoutPascalEnding(std::string name) {
    const std::size_t point = name.rfind('.');
    if (point != std::string::npos && name.size() - point == 4) {
        const std::string ending = LowerText(name.substr(point));
        if (ending == ".dpr" || ending == ".pas") {
            name.erase(point);
        }
    }
    return name;
}

// The last record whose key is not above the address: the one that covers it, when it is not
// the last record or the last one ends at the code end.
template <typename T, typename Key>
const T* coveringRecord(const std::vector<T>& table, std::uintptr_t address, std::uintptr_t end,
                        Key key) {
    // Needs the table sorted by key. With records at 0x10 and 0x20, address 0x18 gives the 0x10
    // record and 0x08 gives none. Address 0x30 gives the 0x20 record unless a known end is at or
    // below 0x30.
    const auto it = std::upper_bound(table.begin(), table.end(), address,
                                     [&](std::uintptr_t a, const T& r) { return a < key(r); });
    if (it == table.begin()) {
        return nullptr;
    }
    if (it == table.end() && end != 0 && address >= end) {
        return nullptr;
    }
    return &*(it - 1);
}

// Segments of one class, ordered by start, code before data.
std::pair<std::vector<TMfSegment>::const_iterator, std::vector<TMfSegment>::const_iterator>
classRange(const std::vector<TMfSegment>& segments, bool code) {
    // partition_point needs code segments to come first, as sortSegments and ordered insertion
    // keep them.
    const auto firstData = std::partition_point(segments.begin(), segments.end(),
                                                [](const TMfSegment& s) { return s.code; });
    return code ? std::make_pair(segments.begin(), firstData)
                : std::make_pair(firstData, segments.end());
}

const TMfSegment* segmentAt(const std::vector<TMfSegment>& segments, bool code,
                            std::uintptr_t address) {
    const auto [first, last] = classRange(segments, code);
    const auto it = std::upper_bound(
        first, last, address, [](std::uintptr_t a, const TMfSegment& s) { return a < s.start; });
    // The segment starting last at or before the address must also reach it. The length is
    // exclusive, so a zero-length segment covers nothing.
    if (it == first || address - (it - 1)->start >= (it - 1)->length) {
        return nullptr;
    }
    return &*(it - 1);
}

// Data goes after code, then segments go by start. At an equal start, a shorter existing segment
// is placed after the added one.
bool belongsAfter(const TMfSegment& r, const TMfSegment& added) {
    if (r.code != added.code) {
        return !r.code;
    }
    return r.start > added.start || (r.start == added.start && r.length < added.length);
}

// Only regular files count, so a folder with a companion's name doesn't block ELF reading.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a minimal map's identity is kept: the crash reporter's settings.
TMinimalMapIdSource minimalMapIdSource = nullptr;

} // namespace

TMapFile::TMapFile(bool load, const std::string& fileName, std::uintptr_t module, bool codeOnly,
                   bool noTds)
    : codeOnly_(codeOnly), fileName_(fileName) {
    // With load false the map stays empty, holding only the file name and the code-only flag.
    if (!load) {
        return;
    }
    TImageLayout layout;
    const bool hasModule = module != 0 && LoadedImageLayout(module, layout);
    TTdsSegments tdsSegments;
    if (hasModule && layout.secondCodeStart != 0) {
        // Only an image with a second code section passes that section's offset from the first
        // code section on to the TDS reader.
        tdsSegments = {3, layout.secondCodeStart - layout.codeStart};
    }
    if (hasModule) {
        moduleHandle_ = layout.start;
        codeStart_ = layout.codeStart;
        codeEnd_ = layout.codeEnd;
        dataStart_ = layout.dataStart;
        dataEnd_ = layout.dataEnd;
        entryPoint_ = layout.entryPoint;
        buildId_ = layout.buildId;
        moduleName_ = layout.fileName;
    }
    // finishLoading runs even when no source succeeded, on the cleared tables.
    valid_ = loadFromSources(noTds, hasModule, tdsSegments);
    finishLoading();
}

bool TMapFile::loadFromSources(bool noTds, bool hasModule, const TTdsSegments& tdsSegments) {
    // The image that is mapped, not whatever the path names now.
    const bool mainProgram = hasModule && moduleName_ == MainProgramModule().fileName;
    const std::string image = mainProgram ? "/proc/self/exe" : fileName_;
    const std::string qelFile = ReplaceFileExtension(fileName_, ".qel");
    const std::string mapFile = ReplaceFileExtension(fileName_, ".map");
    // A source that fails leaves nothing behind for the next one.
    const auto tried = [this](bool read) {
        if (!read) {
            clearTables();
        }
        return read;
    };
    if (hasModule) {
        const std::string container =
            ElfSectionData(image, ResourceSectionName(kMapSectionType, kMapSectionName));
        TMapContainerHeader header;
        // A minimal container first sends the reader to the .qel file, which needs the identity
        // supplied through SetMinimalMapIdSource. minimalId_ is cleared again when that fails, so
        // it stays set only for a map read that way.
        if (ParseMapContainerHeader(container, header) && (header.flags & kMapFlagMinimal)) {
            minimalId_ = minimalMapIdSource ? minimalMapIdSource(moduleHandle_) : std::string();
            if (!minimalId_.empty() && tried(ReadBinaryMapFile(*this, qelFile))) {
                return true;
            }
            minimalId_.clear();
        }
        if (!container.empty() && tried(ReadBinaryMap(*this, container))) {
            return true;
        }
    }
    // The TDS reader gets the module's file name, not /proc/self/exe.
    if (!noTds && tried(ReadTdsFile(*this, fileName_, tdsSegments))) {
        return true;
    }
    // Debug files put beside a module describe it better than its own symbols.
    const std::string jdbgFile = ReplaceFileExtension(fileName_, ".jdbg");
    // Any of the three companion files disables the ELF reader, even if that companion later fails
    // to read.
    const bool companions = fileExists(mapFile) || fileExists(qelFile) || fileExists(jdbgFile);
    if (!noTds && !companions && tried(ReadElfDebugMap(*this, image))) {
        return true;
    }
    // Tried in this order, and the first that reads wins.
    return tried(ReadMapTextFile(*this, mapFile)) || tried(ReadBinaryMapFile(*this, qelFile)) ||
           tried(ReadJdbgFile(*this, jdbgFile));
}

void TMapFile::clearTables() {
    segments_.clear();
    publics_.clear();
    lines_.clear();
    // SIZE_MAX means there is no last segment, so the next addSegment can't merge into a cleared
    // one.
    lastCodeSegment_ = lastDataSegment_ = SIZE_MAX;
}

TMfSegment TMapFile::FindSegment(bool code, std::uintptr_t address) const {
    const TMfSegment* s = segmentAt(segments_, code, address);
    return s ? *s : TMfSegment{};
}

TMfPublic TMapFile::FindPublic(std::uintptr_t address) const {
    const TMfPublic* p =
        coveringRecord(publics_, address, codeEnd_, [](const TMfPublic& r) { return r.address; });
    return p ? *p : TMfPublic{};
}

std::int32_t TMapFile::FindLine(std::uintptr_t address, std::uintptr_t& nextAddress) const {
    nextAddress = address + 1;
    const TMfSegment* segment = segmentAt(segments_, true, address);
    if (lines_.empty()) {
        // With no line records at all, a segment flagged hasLines yields -1 and anything else
        // yields 0; callers in this file treat both as 0.
        return segment && segment->hasLines ? -1 : 0;
    }
    const TMfLine* line =
        coveringRecord(lines_, address, codeEnd_, [](const TMfLine& r) { return r.address; });
    // The found line must lie in the segment that covers the address. The end is inclusive here,
    // so a line exactly at start + length still counts, unlike in segmentAt.
    if (!line || !segment || line->address < segment->start ||
        line->address - segment->start > segment->length) {
        return 0;
    }
    // nextAddress becomes the start of the following record, so callers can reuse the answer until
    // then; for the last record it stays address + 1.
    if (line + 1 != lines_.data() + lines_.size()) {
        nextAddress = (line + 1)->address;
    }
    return line->line;
}

std::int32_t TMapFile::FunctionFirstLine(std::uintptr_t functionStart,
                                         std::uintptr_t address) const {
    std::uintptr_t next = 0;
    const std::int32_t line = FindLine(address, next);
    const TMfSegment* unit = segmentAt(segments_, true, address);
    const TMfSegment* own = segmentAt(segments_, true, functionStart);
    if (line <= 0 || !unit || !own || unit->name != own->name) {
        return 0;
    }
    const auto later =
        std::upper_bound(publics_.begin(), publics_.end(), functionStart,
                         [](std::uintptr_t a, const TMfPublic& p) { return a < p.address; });
    // When codeEnd_ is 0 the scan runs to the last line record.
    const std::uintptr_t end = later != publics_.end() ? later->address : codeEnd_;
    std::int32_t first = line;
    for (auto it =
             std::lower_bound(lines_.begin(), lines_.end(), functionStart,
                              [](const TMfLine&l, std::uintptr_t a) { return l.address < a; });
         it != lines_.end() && (end == 0 || it->address < end); ++it) {
        const TMfSegment* segment = segmentAt(segments_, true, it->address);
        if (it->line > 0 && segment && segment->name == unit->name) {
            first = std::min(first, it->line);
        }
    }
    return first;
}

// Linear search by unit name, case folded. The first public inside that unit's range (end
// inclusive) whose name matches wins; 0 means not found, so a public at address 0 can't be
// reported.
std::uintptr_t TMapFile::FindPublicInUnit(bool code, const std::string& unitName, bool exactCase,
                                          const std::string& publicName) const {
    for (const TMfSegment& s : segments_) {
        if (s.code != code || !SameTextFolded(s.name, unitName)) {
            continue;
        }
        for (const TMfPublic& p : publics_) {
            const bool sameName =
                exactCase ? p.name == publicName : SameTextFolded(p.name, publicName);
            if (p.code == code && p.address >= s.start && p.address - s.start <= s.length &&
                sameName) {
                return p.address;
            }
        }
    }
    // A unit name without a dot is retried as "Foo.cpp", "Foo.h" and "Foo.c"; those names contain
    // a dot, so the recursion stops one level down.
    if (unitName.find('.') == std::string::npos) {
        for (const char* ending : {".cpp", ".h", ".c"}) {
            if (const std::uintptr_t a =
                    FindPublicInUnit(code, unitName + ending, exactCase, publicName)) {
                return a;
            }
        }
    }
    return 0;
}

// Indexes rather than pointers, since inserting into segments_ moves its elements.
TMfSegment* TMapFile::lastSegmentOfClass(bool code) {
    const std::size_t index = code ? lastCodeSegment_ : lastDataSegment_;
    return index < segments_.size() ? &segments_[index] : nullptr;
}

void TMapFile::addSegment(bool code, bool relative, std::uintptr_t start, std::uintptr_t length,
                          std::string unitName, bool merge, bool ordered, bool hasLines) {
    if (!code && codeOnly_) {
        return;
    }
    if (relative) {
        start += code ? codeStart_ : dataStart_;
    }
    // The Pascal ending is removed before comparing, so "Unit.pas" and "Unit" merge.
    TMfSegment added{true, code, start, length, withoutPascalEnding(std::move(unitName)), hasLines};
    if (merge) {
        TMfSegment* last = lastSegmentOfClass(code);
        // Merges when the piece starts inside the last segment of its class or at most two bytes
        // past its end. Last at 0x100 with length 0x20 and a piece at 0x121 with length 0x10: 0x21
        // ≤ 0x22, so the length becomes 0x31. A piece starting before the last one never merges.
        if (last && last->name == added.name && start >= last->start &&
            start - last->start <= last->length + 2) {
            last->length = std::max(last->length, start + length - last->start);
            last->hasLines = last->hasLines || hasLines;
            return;
        }
    }
    growFor(segments_);
    std::size_t position = segments_.size();
    // Ordered insertion walks back from the end past every segment that belongs after the new one,
    // keeping the class partition and start order.
    if (merge && ordered) {
        while (position > 0 && belongsAfter(segments_[position - 1], added)) {
            --position;
        }
    }
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(position), std::move(added));
    // Both saved indexes are shifted so they still name the same segments; then the new one
    // becomes the last of its class.
    for (std::size_t* index : {&lastCodeSegment_, &lastDataSegment_}) {
        if (*index != SIZE_MAX && *index >= position) {
            ++*index;
        }
    }
    (code ? lastCodeSegment_ : lastDataSegment_) = position;
}

void TMapFile::addPublic(bool code, std::string name, std::uintptr_t address, bool relative) {
    if (!code && codeOnly_) {
        return;
    }
    // Compiler-made type information.
    if (name.size() > 5 && name.starts_with("@$x") && name[4] == '$') {
        return;
    }
    if (relative) {
        address += code ? codeStart_ : dataStart_;
    }
    // A public named exactly like its covering segment becomes "initialization". A name whose text
    // before the first dot matches the unit case-insensitively loses that prefix, so "Main.Run" in
    // unit "Main" becomes "Run".
    if (const TMfSegment* segment = segmentAt(segments_, code, address)) {
        const std::size_t point = name.find('.');
        if (name == segment->name) {
            name = "initialization";
        } else if (point != std::string::npos &&
                   SameTextFolded(name.substr(0, point), segment->name)) {
            name.erase(0, point + 1);
        }
    }
    growFor(publics_);
    publics_.push_back({true, code, std::move(name), address});
}

void TMapFile::addLine(std::int32_t line, std::uintptr_t address, bool ordered) {
    // With ordered set, a record at or below the last address is dropped, so duplicates and
    // backward steps never enter.
    if (ordered && !lines_.empty() && address <= lines_.back().address) {
        return;
    }
    growFor(lines_);
    lines_.push_back({line, address});
}

void TMapFile::sortSegments() {
    // Code first, then by start, and at equal starts the shorter first; stable sorting keeps
    // insertion order among full ties.
    std::stable_sort(segments_.begin(), segments_.end(),
                     [](const TMfSegment& a, const TMfSegment& b) {
                         if (a.code != b.code) {
                             return a.code;
                         }
                         return a.start != b.start ? a.start < b.start : a.length < b.length;
                     });
    // Positions changed, so the saved indexes are reset and the next addSegment starts a new
    // segment instead of merging.
    lastCodeSegment_ = lastDataSegment_ = SIZE_MAX;
}

// Expects sorted segments. A zero-length segment, or one sharing its start with the next, is
// replaced by the next. Within one class the current segment is stretched to the next start,
// unless gapMode is set and a gap lies between them. It is folded with the next when the names
// match case-insensitively: A at 0x0 length 0x10 and A at 0x20 length 0x10 become A at 0x0 length
// 0x30.
void TMapFile::compactSegments(bool gapMode) {
    if (segments_.empty()) {
        return;
    }
    std::vector<TMfSegment> kept;
    TMfSegment current = segments_.front();
    for (std::size_t i = 1; i < segments_.size(); ++i) {
        const TMfSegment& next = segments_[i];
        if (current.length == 0 || current.start == next.start) {
            current = next;
            continue;
        }
        if (current.code == next.code) {
            const bool gap = current.start + current.length < next.start;
            if (!(gapMode && gap)) {
                current.length = next.start - current.start;
                if (SameTextFolded(current.name, next.name)) {
                    current.length += next.length;
                    current.hasLines = current.hasLines || next.hasLines;
                    continue;
                }
            }
        }
        // Segments of different classes are never joined; a change between code and data closes
        // the current one.
        kept.push_back(std::move(current));
        current = next;
    }
    kept.push_back(std::move(current));
    segments_ = std::move(kept);
    lastCodeSegment_ = lastDataSegment_ = SIZE_MAX;
}

// Stable sorts keep records at the same address in the order the reader gave them.
void TMapFile::finishLoading() {
    // Most sources list both in order already; checking is far cheaper than sorting.
    const auto byAddress = [](const auto& a, const auto& b) { return a.address < b.address; };
    if (!std::is_sorted(publics_.begin(), publics_.end(), byAddress)) {
        std::stable_sort(publics_.begin(), publics_.end(), byAddress);
    }
    if (!std::is_sorted(lines_.begin(), lines_.end(), byAddress)) {
        std::stable_sort(lines_.begin(), lines_.end(), byAddress);
    }
}

// Adds to the existing sizes, so a reader that knows its counts avoids regrowth.
void TMapFile::reserveTables(std::size_t segments, std::size_t publics, std::size_t lines) {
    segments_.reserve(segments_.size() + segments);
    publics_.reserve(publics_.size() + publics);
    lines_.reserve(lines_.size() + lines);
}

// With no slash, npos plus one wraps to 0 and the whole path is returned.
std::string FileNamePart(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Only a dot after the last slash starts an extension: "/a.b/c" becomes "/a.b/c.map" and
// "/x/lib.so" becomes "/x/lib.map".
std::string ReplaceFileExtension(const std::string& path, const std::string& extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t point = path.rfind('.');
    const bool hasExtension =
        point != std::string::npos && (slash == std::string::npos || point > slash);
    return (hasExtension ? path.substr(0, point) : path) + extension;
}

namespace {

// Maps of the loaded images, one per image: an image is its header address and build id,
// so a file replaced on disk never changes the map of what is running. A map being read is
// in the cache already, so that another reader waits for it instead of reading it again, and
// no reader waits for the map of another image.
struct CachedMap {
    std::uintptr_t start = 0;
    std::uint64_t buildId = 0;
    std::string fileName;
    std::shared_future<TMapFilePtr> map;
};
// Guards mapCache. It is held only for lookups and edits, never while a map is read or awaited.
std::mutex cacheLock;
std::vector<CachedMap> mapCache;

// The map of the image, read or being read; an entry of another image that lay at its
// address is dropped (its holders keep that map alive).
std::optional<std::shared_future<TMapFilePtr>> cachedMapLocked(const TImageLayout& layout) {
    // The first entry at the image's start decides: with another build id or file name it is a
    // stale image, and it is erased so the caller reads anew.
    for (auto it = mapCache.begin(); it != mapCache.end(); ++it) {
        if (it->start != layout.start) {
            continue;
        }
        if (it->buildId == layout.buildId && it->fileName == layout.fileName) {
            return it->map;
        }
        mapCache.erase(it);
        break;
    }
    return std::nullopt;
}

// An exception while reading yields an empty map instead of reaching the caller.
TMapFilePtr readMap(const TImageLayout& layout, std::uintptr_t address) {
    try {
        return std::make_shared<TMapFile>(true, layout.fileName, address, false, false);
    } catch (...) {
        return std::make_shared<TMapFile>();
    }
}

// The map of the image that holds the address: the cached one, else read here. Nothing when
// onlyNew is set and the map is read or being read already.
TMapFilePtr mapOfImage(std::uintptr_t address, bool onlyNew) {
    TImageLayout layout;
    // Address 0 stands for the main program.
    if (address == 0) {
        address = MainProgramModule().start;
    }
    if (!LoadedImageLayout(address, layout) || layout.fileName.empty()) {
        // An address outside any known image gets an empty map, or null when onlyNew is set.
        return onlyNew ? nullptr : std::make_shared<TMapFile>();
    }
    // The promise's future enters the cache under the lock before reading starts, so a second
    // caller for the image finds it and waits instead of reading too.
    std::promise<TMapFilePtr> reading;
    std::optional<std::shared_future<TMapFilePtr>> cached;
    {
        const std::lock_guard guard(cacheLock);
        cached = cachedMapLocked(layout);
        if (!cached) {
            mapCache.push_back(
                {layout.start, layout.buildId, layout.fileName, reading.get_future().share()});
        }
    }
    if (cached && onlyNew) {
        return nullptr;
    }
    // A reader that fails itself never finishes its map: then this one reads it on its own.
    if (cached) {
        // Waiting is bounded to five seconds; after that the caller reads its own copy, which is
        // not cached.
        return cached->wait_for(std::chrono::seconds(5)) == std::future_status::ready
                   ? cached->get()
                   : readMap(layout, address);
    }
    const TMapFilePtr map = readMap(layout, address);
    // Waiters are released before the cache is touched again, and they receive this map even when
    // it is invalid.
    reading.set_value(map);
    if (!map->valid()) {
        // Not kept: a later call tries again.
        const std::lock_guard guard(cacheLock);
        // Removing the entry lets the next call start a fresh read.
        std::erase_if(mapCache, [&](const CachedMap& m) {
            return m.start == layout.start && m.fileName == layout.fileName;
        });
    }
    return map;
}

} // namespace

TMapFilePtr FindMapFile(std::uintptr_t address) {
    return mapOfImage(address, false);
}

void PreloadMapFile(std::uintptr_t address) {
    // Reads a map only when its image has none yet. The map stays in the cache, and the returned
    // pointer is discarded.
    mapOfImage(address, true);
}

void ClearMapCache() {
    const std::lock_guard guard(cacheLock);
    mapCache.clear();
}

bool GetAddressInfo(std::uintptr_t address, std::string& moduleName, std::string& unitName,
                    std::int32_t& line, std::uintptr_t& publicAddress, std::string& publicName) {
    if (address == 0) {
        // Address 0 means the caller. Its return address minus one lies inside the call
        // instruction, so the lookup finds the caller's line rather than the next one.
        address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - 1;
    }
    const TMapFilePtr map = FindMapFile(address);
    if (!map->valid()) {
        return false;
    }
    moduleName = map->moduleName();
    unitName = map->FindSegment(true, address).name;
    const TMfPublic p = map->FindPublic(address);
    publicAddress = p.address;
    publicName = p.name;
    std::uintptr_t next = 0;
    // FindLine's -1 is reported as 0.
    line = std::max(0, map->FindLine(address, next));
    return true;
}

void AddressToSymbolName(std::uintptr_t address, std::string& text) {
    text.clear();
    const TMapFilePtr map = FindMapFile(address);
    const TMfPublic p = map->FindPublic(address);
    // Only an address that is exactly a public's start gets a name.
    if (!p.inUse || p.address != address || p.name.empty()) {
        return;
    }
    const std::string unit = map->FindSegment(true, address).name;
    // Gives "Unit.Name" when a code segment covers the address, else the bare name.
    text = unit.empty() ? p.name : unit + "." + p.name;
    if (text.find('%') != std::string::npos) {
        // A name containing "%" gets the module's file name appended in parentheses.
        text += " (" + FileNamePart(map->moduleName()) + ")";
    }
}

void AddressToLineCached(std::uintptr_t address, std::int32_t& line, std::uintptr_t& lineAddress,
                         std::uintptr_t& nextLineAddress) {
    // The earlier answer is reused while a line was found and the address stays within
    // [lineAddress, nextLineAddress). Address 0 leaves all three values unchanged.
    if (address == 0 || (line != 0 && lineAddress <= address && address < nextLineAddress)) {
        return;
    }
    line = std::max(0, FindMapFile(address)->FindLine(address, nextLineAddress));
    // lineAddress records the queried address, not the start of the line record, so the reuse
    // window begins there.
    lineAddress = address;
}

void SetMinimalMapIdSource(TMinimalMapIdSource source) {
    // Read by each map constructed afterwards; maps already cached keep the identity they were
    // read with.
    minimalMapIdSource = source;
}

void InstallDebugMapHooks() {
    // Both hooks look up the shared cache: the first lookup in an image reads its map, and later
    // lookups reuse it.
    SetLineNumberProvider([](std::uintptr_t address) {
        std::uintptr_t next = 0;
        return std::max(0, FindMapFile(address)->FindLine(address, next));
    });
    SetDebugMapNameProvider([](std::uintptr_t address) {
        std::string name;
        AddressToSymbolName(address, name);
        return name;
    });
}
