/*
 * Recovers a function's exception landing pads from the unwinder tables of the running process,
 * reading every byte through a windowed safe read. findFde binary-searches the module's
 * .eh_frame_hdr table for the frame description entry (FDE) covering the address. lsdaOf follows
 * that entry to its common information entry (CIE) to learn the encodings and returns the
 * language-specific data (LSDA) pointer. LandingPadsOf walks that data's call-site table and hands
 * each action chain to readActions, which names caught types through typeName. All parsing goes
 * through TableReader, whose good flag turns false at the first failed or malformed read and stays
 * false, so callers check it once after a run of reads.
 */
#include "crashreport/toolkit/disasm/LandingPads.h"

#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/process/SafeRead.h"

#include <cstring>

namespace {

// Pointer encodings of the unwinder's tables.
constexpr std::uint8_t kOmit = 0xFF;
// In an encoding byte the low nibble picks the value's format, bits 0x70 what it is relative to,
// and 0x80 marks an indirect pointer; pointer() splits the byte along these lines.
constexpr std::uint8_t kAbsPtr = 0x00;
constexpr std::uint8_t kUleb128 = 0x01;
constexpr std::uint8_t kUdata2 = 0x02;
constexpr std::uint8_t kUdata4 = 0x03;
constexpr std::uint8_t kUdata8 = 0x04;
constexpr std::uint8_t kSleb128 = 0x09;
constexpr std::uint8_t kSdata2 = 0x0A;
constexpr std::uint8_t kSdata4 = 0x0B;
constexpr std::uint8_t kSdata8 = 0x0C;
constexpr std::uint8_t kPcRel = 0x10;
constexpr std::uint8_t kDataRel = 0x30;
constexpr std::uint8_t kIndirect = 0x80;

// Reads the own process's tables one value at a time; any failed read marks it bad.
class TableReader {
public:
    explicit TableReader(std::uintptr_t at) : at_(at) {}

    std::uintptr_t position() const { return at_; }
    void seek(std::uintptr_t at) { at_ = at; }
    bool good() const { return good_; }

    // Reads a T at the cursor, refilling the 256-byte window from the cursor when the value does
    // not lie wholly inside it. The cursor advances by sizeof(T) even after a failure, and a bad
    // reader returns zero-initialized values from then on.
    template <typename T> T fixed() {
        T value{};
        if (good_ && !(at_ >= windowStart_ && at_ - windowStart_ + sizeof value <= windowSize_)) {
            windowStart_ = at_;
            windowSize_ = ReadMemoryPrefix(at_, window_, sizeof window_);
        }
        // good_ survives only when the window holds every byte of the value.
        good_ = good_ && windowSize_ >= at_ - windowStart_ + sizeof value;
        if (good_) {
            std::memcpy(&value, window_ + (at_ - windowStart_), sizeof value);
        }
        at_ += sizeof value;
        return value;
    }

    // Unsigned LEB128: seven bits per byte, low group first, and a clear top bit ends it. For E5
    // 8E 26 the groups 0x65, 0x0E and 0x26 give 101 + 14*128 + 38*16384 = 624485. More than ten
    // bytes, or a failed read, marks the reader bad and yields 0.
    std::uint64_t uleb() {
        std::uint64_t value = 0;
        for (int shift = 0; good_ && shift < 64; shift += 7) {
            const auto byte = fixed<std::uint8_t>();
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) {
                return value;
            }
        }
        good_ = false;
        return 0;
    }

    // Signed LEB128: read as in uleb, then when the last byte's bit 0x40 is set the bits above
    // shift are filled with ones, so the single byte 0x7F reads as -1.
    std::int64_t sleb() {
        std::uint64_t value = 0;
        int shift = 0;
        std::uint8_t byte = 0x80;
        while (good_ && (byte & 0x80) && shift < 64) {
            byte = fixed<std::uint8_t>();
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            shift += 7;
        }
        if (shift < 64 && (byte & 0x40)) {
            value |= ~std::uint64_t{0} << shift;
        }
        return static_cast<std::int64_t>(value);
    }

    // An encoded pointer; dataBase serves the data-relative form.
    std::uintptr_t pointer(std::uint8_t encoding, std::uintptr_t dataBase = 0) {
        // The omit encoding reads no bytes, so the cursor stays on the next field.
        if (encoding == kOmit) {
            return 0;
        }
        // Kept before the read because a pc-relative value counts from the address of the value
        // itself.
        const std::uintptr_t start = at_;
        std::uint64_t value = 0;
        switch (encoding & 0x0F) {
        case kAbsPtr:
            value = fixed<std::uint64_t>();
            break;
        case kUleb128:
            value = uleb();
            break;
        case kUdata2:
            value = fixed<std::uint16_t>();
            break;
        case kUdata4:
            value = fixed<std::uint32_t>();
            break;
        case kUdata8:
            value = fixed<std::uint64_t>();
            break;
        case kSleb128:
            value = static_cast<std::uint64_t>(sleb());
            break;
        case kSdata2:
            value = static_cast<std::uint64_t>(fixed<std::int16_t>());
            break;
        case kSdata4:
            value = static_cast<std::uint64_t>(fixed<std::int32_t>());
            break;
        case kSdata8:
            value = static_cast<std::uint64_t>(fixed<std::int64_t>());
            break;
        default:
            good_ = false;
            return 0;
        }
        // A zero value yields 0 before any base is added, so a null pc-relative field stays null
        // instead of pointing at itself.
        if (value == 0) {
            return 0;
        }
        // Only the pc-relative and data-relative bases are applied; any other base leaves the
        // value as read.
        switch (encoding & 0x70) {
        case kPcRel:
            value += start;
            break;
        case kDataRel:
            value += dataBase;
            break;
        default:
            break;
        }
        // The value is then the address of an 8-byte slot holding the real pointer, read through
        // its own reader, and a failure there spreads to this reader.
        if (encoding & kIndirect) {
            TableReader slot(static_cast<std::uintptr_t>(value));
            value = slot.fixed<std::uint64_t>();
            good_ = good_ && slot.good();
        }
        return static_cast<std::uintptr_t>(value);
    }

    // Reads a NUL-terminated string of at most limit characters; reaching the limit without a NUL
    // marks the reader bad, though the partial text is still returned.
    std::string text(std::size_t limit) {
        std::string s;
        while (good_ && s.size() < limit) {
            const auto c = fixed<char>();
            if (c == '\0') {
                return s;
            }
            s += c;
        }
        good_ = false;
        return s;
    }

private:
    std::uintptr_t at_;
    bool good_ = true;
    // Tables are read a window at a time, each window through the safe read.
    std::uintptr_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
    std::uint8_t window_[256];
};

// Bytes per type-table entry under an encoding's format; every other format, the absolute one
// included, counts as 8.
std::size_t encodedSize(std::uint8_t encoding) {
    switch (encoding & 0x0F) {
    case kUdata2:
    case kSdata2:
        return 2;
    case kUdata4:
    case kSdata4:
        return 4;
    default:
        return 8;
    }
}

// The frame description entry of the function that holds pc, from the sorted search table
// of .eh_frame_hdr; also its code start.
bool findFde(std::uintptr_t pc, std::uintptr_t& fde, std::uintptr_t& functionStart) {
    TModuleInfo module;
    if (!FindModuleOfAddress(pc, module) || module.ehFrameHeader == 0) {
        return false;
    }
    const std::uintptr_t header = module.ehFrameHeader;
    // The header starts with a version byte and three encoding bytes: for the pointer to
    // .eh_frame, for the entry count and for the search table.
    TableReader r(header);
    const auto version = r.fixed<std::uint8_t>();
    const auto framePtrEnc = r.fixed<std::uint8_t>();
    const auto countEnc = r.fixed<std::uint8_t>();
    const auto tableEnc = r.fixed<std::uint8_t>();
    // The .eh_frame pointer is read only to step past it.
    r.pointer(framePtrEnc, header);
    const std::uintptr_t count = r.pointer(countEnc, header);
    // The binary-search table is pairs of data-relative 32-bit values.
    if (!r.good() || version != 1 || tableEnc != (kDataRel | kSdata4) || count == 0) {
        return false;
    }
    // Each table entry is 8 bytes: a function start and then its FDE address, both relative to the
    // header.
    const std::uintptr_t table = r.position();
    std::uintptr_t low = 0;
    std::uintptr_t high = count;
    // Searches for the last entry whose start is at or below pc; a pc below the first entry is
    // caught by the final check. With starts 100, 200, 300, 400, 500 and pc 350, mid 2 moves low
    // to 2, mid 3 moves high to 3, and entry 2 (start 300) is chosen.
    while (high - low > 1) {
        const std::uintptr_t mid = low + (high - low) / 2;
        TableReader entry(table + mid * 8);
        if (entry.pointer(tableEnc, header) <= pc) {
            low = mid;
        } else {
            high = mid;
        }
    }
    TableReader entry(table + low * 8);
    functionStart = entry.pointer(tableEnc, header);
    fde = entry.pointer(tableEnc, header);
    return entry.good() && functionStart <= pc;
}

// The LSDA pointer of an FDE, from its CIE's "zPLR" augmentation; 0 when it has none.
std::uintptr_t lsdaOf(std::uintptr_t fde, std::uintptr_t& functionStart) {
    TableReader r(fde);
    if (r.fixed<std::uint32_t>() == 0xFFFFFFFFu) {
        return 0; // 64-bit lengths are not used by the compilers that build this program
    }
    // The CIE pointer is an offset backwards from the position of this pointer field itself.
    const std::uintptr_t ciePointerAt = r.position();
    const std::uintptr_t cie = ciePointerAt - r.fixed<std::uint32_t>();
    TableReader c(cie);
    c.fixed<std::uint32_t>(); // length
    c.fixed<std::uint32_t>(); // CIE id
    // After the version come the augmentation string, the code alignment (uleb), the data
    // alignment (sleb) and the return register, which is one byte in version 1 and a uleb
    // otherwise; all of these are skipped up to the augmentation data.
    const auto version = c.fixed<std::uint8_t>();
    const std::string augmentation = c.text(16);
    if (!c.good() || augmentation.empty() || augmentation[0] != 'z') {
        return 0;
    }
    c.uleb();
    c.sleb();
    if (version == 1) {
        c.fixed<std::uint8_t>();
    } else {
        c.uleb();
    }
    c.uleb(); // augmentation data length
    std::uint8_t lsdaEnc = kOmit;
    std::uint8_t fdeEnc = kAbsPtr;
    // The augmentation data holds one field per letter after 'z', in letter order: for 'P' an
    // encoding byte and the personality pointer (skipped), for 'L' the LSDA encoding, for 'R' the
    // FDE pointer encoding; other letters read nothing.
    for (char a : augmentation.substr(1)) {
        if (a == 'P') {
            c.pointer(c.fixed<std::uint8_t>());
        } else if (a == 'L') {
            lsdaEnc = c.fixed<std::uint8_t>();
        } else if (a == 'R') {
            fdeEnc = c.fixed<std::uint8_t>();
        }
    }
    // Back in the FDE after the CIE pointer come the function start (overwriting the caller's
    // value), the range, the augmentation data length and the LSDA pointer; without an 'L' the
    // encoding stays omit and the result is 0.
    functionStart = r.pointer(fdeEnc);
    r.pointer(fdeEnc & 0x0F); // the range is never relative
    r.uleb();
    const std::uintptr_t lsda = r.pointer(lsdaEnc);
    return c.good() && r.good() ? lsda : 0;
}

// The demangled name of the type a std::type_info object describes.
std::string typeName(std::uintptr_t typeInfo) {
    // Skips the first pointer-sized word of the type_info object (its vtable pointer in the
    // Itanium C++ ABI layout) and reads the name pointer after it.
    TableReader r(typeInfo + sizeof(void*));
    const std::uintptr_t name = r.pointer(kAbsPtr);
    if (!r.good() || name == 0) {
        return "?";
    }
    TableReader n(name);
    std::string mangled = n.text(512);
    // A leading '*' is dropped, and "_Z" is prefixed so that the type name demangles as a symbol
    // would; when UnmangleExportName reports failure, the mangled text is returned instead.
    if (mangled.starts_with('*')) {
        mangled.erase(0, 1);
    }
    std::string plain = "_Z" + mangled;
    return UnmangleExportName(plain) ? plain : mangled;
}

void readActions(TableReader& r, std::uintptr_t actions, std::uint64_t action, std::uintptr_t types,
                 std::uint8_t typeEnc, TLandingPad& pad) {
    // action is a 1-based byte offset into the action table. Each record is a signed filter
    // followed by a signed displacement to the next record, counted from where the displacement
    // starts; a displacement of 0 ends the chain.
    std::uintptr_t record = actions + action - 1;
    // At most 64 records are followed, so a chain that loops back on itself still ends.
    for (int guard = 0; guard < 64; ++guard) {
        r.seek(record);
        const std::int64_t filter = r.sleb();
        const std::uintptr_t nextAt = r.position();
        const std::int64_t next = r.sleb();
        if (!r.good()) {
            return;
        }
        // Filter 0 marks a cleanup, and a positive filter indexes the type table backwards from
        // its base (filter 1 is the entry just before types); negative filters are not recorded.
        if (filter == 0) {
            pad.cleanup = true;
        } else if (filter > 0 && types != 0) {
            TableReader t(types - static_cast<std::uintptr_t>(filter) * encodedSize(typeEnc));
            const std::uintptr_t typeInfo = t.pointer(typeEnc);
            // A null type_info entry becomes the empty name, which catches every exception.
            pad.catches.push_back(t.good() && typeInfo ? typeName(typeInfo) : std::string());
        }
        if (next == 0) {
            return;
        }
        record = nextAt + static_cast<std::uintptr_t>(next);
    }
}

} // namespace

std::vector<TLandingPad> LandingPadsOf(std::uintptr_t address) {
    std::vector<TLandingPad> pads;
    std::uintptr_t fde = 0;
    std::uintptr_t functionStart = 0;
    if (!findFde(address, fde, functionStart)) {
        return pads;
    }
    const std::uintptr_t lsda = lsdaOf(fde, functionStart);
    if (lsda == 0) {
        return pads;
    }
    TableReader r(lsda);
    const auto lpStartEnc = r.fixed<std::uint8_t>();
    // LSDA header: the landing-pad base (the function start when omitted), the type-table encoding
    // with a uleb offset to the table's base counted from just after that offset, then the
    // call-site encoding and the byte length of the call-site table, which the action table
    // directly follows.
    const std::uintptr_t lpStart = lpStartEnc == kOmit ? functionStart : r.pointer(lpStartEnc);
    const auto typeEnc = r.fixed<std::uint8_t>();
    std::uintptr_t types = 0;
    if (typeEnc != kOmit) {
        const std::uint64_t offset = r.uleb();
        types = r.position() + offset;
    }
    const auto callSiteEnc = r.fixed<std::uint8_t>();
    const std::uint64_t callSiteLength = r.uleb();
    const std::uintptr_t callSites = r.position();
    const std::uintptr_t actions = callSites + callSiteLength;
    // Each call-site record holds a start and length relative to the function start, a pad offset
    // relative to lpStart and a uleb action, and only the format bits of the encoding apply. The
    // walk stops at the action table, at a bad read, or after 4096 pads.
    while (r.good() && r.position() < actions && pads.size() < 4096) {
        TLandingPad pad;
        pad.tryStart = functionStart + r.pointer(callSiteEnc & 0x0F);
        pad.tryEnd = pad.tryStart + r.pointer(callSiteEnc & 0x0F);
        const std::uintptr_t landing = r.pointer(callSiteEnc & 0x0F);
        const std::uint64_t action = r.uleb();
        // A landing offset of 0 means the range has no pad, so nothing is recorded; a bad read
        // ends the loop through its condition.
        if (!r.good() || landing == 0) {
            continue;
        }
        pad.pad = lpStart + landing;
        const std::uintptr_t resume = r.position();
        // Action 0 means the pad only cleans up and has no action chain.
        if (action == 0) {
            pad.cleanup = true;
        } else {
            readActions(r, actions, action, types, typeEnc, pad);
        }
        // readActions moves the shared reader into the action table, so the cursor goes back to
        // the next call-site record.
        r.seek(resume);
        pads.push_back(std::move(pad));
    }
    return pads;
}
