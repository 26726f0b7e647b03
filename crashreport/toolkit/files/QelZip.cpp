/*
 * Computes CRC-32 with slice-by-8 tables, runs zlib raw deflate and inflate over buffers larger
 * than zlib's 32-bit counters, frames strings in a 12-byte size/size/CRC container, and writes ZIP
 * archives. WriteZipArchive opens an ArchiveFile, then writeEntries packs each file in turn
 * (readWholeFile, CompressBuffer, CRC, DOS stamp) and writes its local header and data, keeping a
 * ZipEntry with the offset it started at. writeDirectory then writes one central header per kept
 * entry and the end record that points back at them. ArchiveFile's position is the only record of
 * those offsets and the directory start, so every archive byte goes through its write. Any failure
 * closes and unlinks the archive.
 */
#include "crashreport/toolkit/files/QelZip.h"

#include "crashreport/toolkit/files/ByteOrder.h"
#include "fdio/FdTransfer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the byte table of the reflected polynomial; table k advances a byte by k more
// zero bytes, so eight bytes are folded in per step.
constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Reflected bitwise step: shift right, and XOR the polynomial in when the bit shifted
            // out was 1; after eight steps tables[0][i] is the CRC register contribution of byte i
            // alone, with tables[0][0] staying 0.
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = tables[k - 1][i];
            // One more zero byte: the low byte shifted out is folded back through table 0, so
            // tables[k][i] is byte i followed by k zero bytes.
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

// Built at compile time, so UpdateCrc32 needs no first-call setup.
constexpr CrcTables crcTables = makeCrcTables();

} // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* buffer, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    const auto& t = crcTables;
    // Eight bytes per step: the running CRC is XORed into the first four, read little-endian to
    // match the reflected bit order, and each byte is looked up in the table for how many bytes
    // follow it, the first byte in table 7 down to the eighth in table 0.
    for (; length >= 8; length -= 8, p += 8) {
        const std::uint32_t low = loadLittle32(p) ^ crc;
        const std::uint32_t high = loadLittle32(p + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    // The 0 to 7 bytes left go one at a time through table 0, so any split of the input gives the
    // same value as one pass.
    for (; length > 0; --length, ++p) {
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

namespace {

// Largest value a 32-bit ZIP size or offset field can hold.
constexpr std::uint32_t zipFieldLimit = 0xFFFFFFFF;
// Limit of 16-bit fields: name lengths and entry counts.
constexpr std::size_t zipField16Limit = 0xFFFF;
constexpr std::uint32_t dosReadOnly = 0x01;
constexpr std::uint32_t dosArchive = 0x20;
// No deflate stream expands more than 1032-fold, and the library stores no text near 256 MB:
// a larger claim in a container is damage, not a reason to allocate.
constexpr std::uint64_t deflateExpansionLimit = 1032;
// 256 << 20 is 268435456 bytes.
constexpr std::uint64_t uncompressedStringLimit = 256u << 20;
// zlib counts each call's buffers in 32 bits.
constexpr std::size_t zlibChunk = 1u << 30;

// Runs one zlib stream over buffers of any size; returns the last status of step.
template <typename Step>
int pumpStream(z_stream& z, const void* source, std::size_t sourceLength, void* destination,
               std::size_t destinationCapacity, Step step) {
    z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    z.next_out = static_cast<Bytef*>(destination);
    std::size_t inputLeft = sourceLength;
    std::size_t outputLeft = destinationCapacity;
    int status = Z_OK;
    // Each round refills avail_in or avail_out only after zlib has used up the previous slice, at
    // most 1 GB each, so a 3 GB source goes in as three slices. Z_FINISH is passed once the last
    // input slice is handed over; any status other than Z_OK, such as Z_BUF_ERROR when no more
    // progress is possible, ends the loop.
    while (status == Z_OK) {
        if (z.avail_in == 0 && inputLeft > 0) {
            z.avail_in = static_cast<uInt>(std::min(inputLeft, zlibChunk));
            inputLeft -= z.avail_in;
        }
        if (z.avail_out == 0 && outputLeft > 0) {
            z.avail_out = static_cast<uInt>(std::min(outputLeft, zlibChunk));
            outputLeft -= z.avail_out;
        }
        status = step(inputLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    return status;
}

} // namespace

std::optional<std::size_t> CompressBuffer(const void* source, void* destination,
                                          std::size_t sourceLength,
                                          std::size_t destinationCapacity) {
    z_stream z{};
    // Negative window bits select raw deflate with MAX_WBITS (15), a 32 KB window; level 9, memory
    // level 8.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return std::nullopt;
    }
    const int status = pumpStream(z, source, sourceLength, destination, destinationCapacity,
                                  [&](int flush) { return deflate(&z, flush); });
    const std::size_t written = z.total_out;
    deflateEnd(&z);
    // Only Z_STREAM_END counts, so a destination too small gives nothing instead of a truncated
    // length.
    return status == Z_STREAM_END ? std::optional(written) : std::nullopt;
}

std::optional<std::size_t> UncompressBuffer(const void* source, void* destination,
                                            std::size_t sourceLength,
                                            std::size_t destinationCapacity) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    const int status = pumpStream(z, source, sourceLength, destination, destinationCapacity,
                                  [&](int) { return inflate(&z, Z_NO_FLUSH); });
    const std::size_t written = z.total_out;
    inflateEnd(&z);
    return status == Z_STREAM_END ? std::optional(written) : std::nullopt;
}

std::string UncompressString(const std::string& container) {
    constexpr std::size_t headerSize = 12;
    // 12 bytes or fewer hold no deflate data.
    if (container.size() <= headerSize) {
        return {};
    }
    const auto* header = reinterpret_cast<const unsigned char*>(container.data());
    const std::uint32_t declared = loadLittle32(header);
    const std::size_t compressed = container.size() - headerSize;
    // Checked before allocating: a 100-byte stream may claim at most 100 × 1032 + 64 = 103264
    // bytes, and nothing over 256 MB is accepted at all.
    if (declared > uncompressedStringLimit || declared > compressed * deflateExpansionLimit + 64) {
        return {};
    }
    std::string text;
    try {
        // A large declared size can still make resize throw; that is turned into the empty result.
        text.resize(declared);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const auto written =
        UncompressBuffer(container.data() + headerSize, text.data(), compressed, text.size());
    if (!written) {
        return {};
    }
    // A container may declare more than it holds: the CRC decides on what came out.
    text.resize(*written);
    if (~UpdateCrc32(0xFFFFFFFF, text.data(), text.size()) != loadLittle32(header + 8)) {
        return {};
    }
    return text;
}

std::string CompressString(const std::string& text) {
    constexpr std::size_t headerSize = 12;
    // Header plus the deflate room CompressBuffer's comment promises: a 1000-byte text gets 12 +
    // 1100 + 12 = 1124 bytes.
    std::string container(headerSize + text.size() * 11 / 10 + 12, '\0');
    const auto packed = CompressBuffer(text.data(), container.data() + headerSize, text.size(),
                                       container.size() - headerSize);
    if (!packed) {
        return {};
    }
    // Trimmed to header and actual stream length before the header fields are filled.
    container.resize(headerSize + *packed);
    auto* header = reinterpret_cast<unsigned char*>(container.data());
    storeLittle32(header, static_cast<std::uint32_t>(text.size()));
    storeLittle32(header + 4, static_cast<std::uint32_t>(*packed));
    storeLittle32(header + 8, ~UpdateCrc32(0xFFFFFFFF, text.data(), text.size()));
    return container;
}

namespace {

// One archive member as both headers need it: offset is where its local header starts in the
// archive, attributes are the DOS bits of the central header's external attributes.
struct ZipEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t attributes = 0;
    std::uint32_t offset = 0;
};

// Little-endian record fields, written field by field.
class Fields {
public:
    Fields& u16(std::uint32_t value) { return put(value, 2); }
    Fields& u32(std::uint32_t value) { return put(value, 4); }
    Fields& text(const std::string& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    // Appends the low size bytes of value, least significant first: u16(0x0800) appends 00 then
    // 08.
    Fields& put(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
        return *this;
    }

    std::vector<unsigned char> bytes_;
};

int createArchive(const std::string& path) {
    // O_EXCL makes creation fail on any existing name, a symbolic link included, O_NOFOLLOW
    // refuses a final link, and mode 0600 leaves it to the owner.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// True when the path names a regular file of the user (never through a link).
bool isOwnRegularFile(const std::string& path) {
    struct stat info {};
    // lstat judges a symbolic link itself, so a link never counts as a regular file.
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// The archive being written: a new owner-only file, never through a symbolic link. A regular
// file of the user's own in its place is replaced (not rewritten, so that no one who opened
// the old one reads the new content); links, FIFOs, folders and other users' files stay.
class ArchiveFile {
public:
    explicit ArchiveFile(const std::string& path) : fd_(createArchive(path)) {
        // Only after EEXIST, and only for the user's own regular file, is the name unlinked and
        // created again; if something else takes the name in between, the second O_EXCL open fails
        // and the archive stays closed.
        if (fd_ < 0 && errno == EEXIST && isOwnRegularFile(path) && unlink(path.c_str()) == 0) {
            fd_ = createArchive(path);
        }
    }
    ~ArchiveFile() { close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t position() const { return position_; }

    bool write(const void* data, std::size_t length) {
        // position_ advances only after a complete write, so it is the archive's length as long as
        // writes succeed.
        if (!WriteAll(fd_, data, length)) {
            return false;
        }
        position_ += length;
        return true;
    }
    bool write(const Fields& fields) { return write(fields.bytes().data(), fields.bytes().size()); }

    bool close() {
        // Closing when nothing is open succeeds; fd_ is cleared so the destructor does not close
        // the same descriptor again.
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    // Negative when no file is open.
    int fd_;
    std::uint64_t position_ = 0;
};

struct FileContent {
    std::vector<unsigned char> bytes;
    struct stat info {};
};

// The whole content of a regular file that fits the format's 32-bit sizes, or nothing.
std::optional<FileContent> readWholeFile(const std::string& path) {
    // Non-blocking so that a FIFO given as a file name cannot stall the report.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    // Built in place so fstat fills its stat directly; reset() marks every failure below.
    std::optional<FileContent> content(std::in_place);
    try {
        // Only regular files of at most 0xFFFFFFFF bytes are kept; a directory, device or FIFO
        // that opened is dropped here.
        if (fstat(fd, &content->info) != 0 || !S_ISREG(content->info.st_mode) ||
            static_cast<std::uint64_t>(content->info.st_size) > zipFieldLimit) {
            content.reset();
        } else {
            content->bytes.resize(static_cast<std::size_t>(content->info.st_size));
        }
    } catch (const std::bad_alloc&) {
        content.reset();
    }
    // Kept only when ReadAll reports success for the size fstat gave.
    if (content && !ReadAll(fd, content->bytes.data(), content->bytes.size())) {
        content.reset();
    }
    close(fd);
    return content;
}

std::uint16_t dosTime(int hour, int minute, int second) {
    // Hours in bits 15-11, minutes in 10-5, halved seconds in 4-0: 14:30:45 packs as 14 << 11 | 30
    // << 5 | 22 = 28672 + 960 + 22 = 29654.
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

std::uint16_t dosDate(int yearsSince1900, int month, int day) {
    // Years since 1980 in bits 15-9, month 1-12 in 8-5, day in 4-0; tm years count from 1900, so
    // tm_year 124 stores 124 - 80 = 44.
    return static_cast<std::uint16_t>((yearsSince1900 - 80) << 9 | month << 5 | day);
}

// Local time in the MS-DOS packing, clamped to the years 1980 to 2107 it can hold.
void setDosTime(ZipEntry& entry, time_t modified) {
    std::tm local{};
    // A failed conversion or a year before 1980 gets the earliest DOS stamp; the latest one ends
    // at 58 seconds because seconds are stored halved.
    if (localtime_r(&modified, &local) == nullptr || local.tm_year < 80) {
        entry.time = dosTime(0, 0, 0);
        entry.date = dosDate(80, 1, 1);
    } else if (local.tm_year > 207) {
        entry.time = dosTime(23, 59, 58);
        entry.date = dosDate(207, 12, 31);
    } else {
        entry.time = dosTime(local.tm_hour, local.tm_min, local.tm_sec);
        // tm_mon counts from 0, DOS months from 1.
        entry.date = dosDate(local.tm_year, local.tm_mon + 1, local.tm_mday);
    }
}

std::optional<std::string> convertText(const std::string& bytes, const char* from) {
    const iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Three bytes per input byte is enough: a character of a single-byte charset becomes at most
    // three UTF-8 bytes, and UTF-8 to UTF-8 keeps the length.
    std::string out(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    // One iconv call; an invalid or incomplete sequence makes it fail, and utf8Name moves on to
    // the next charset.
    const bool converted = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!converted) {
        return std::nullopt;
    }
    // outLeft is the unused tail of the buffer.
    out.resize(out.size() - outLeft);
    return out;
}

// UTF-8 names stay as they are; other bytes are text of older Windows copies, and Latin-1 as
// the last resort takes any byte.
std::string utf8Name(const std::string& name) {
    // UTF-8 is tried first so valid UTF-8 passes unchanged; when Windows-1252 rejects a byte,
    // ISO-8859-1 maps every byte, and only an iconv that cannot open leaves the name empty.
    for (const char* charset : {"UTF-8", "WINDOWS-1252"}) {
        if (auto converted = convertText(name, charset)) {
            return *converted;
        }
    }
    return convertText(name, "ISO-8859-1").value_or(std::string());
}

std::string entryName(const std::vector<std::string>& files, const std::vector<std::string>& names,
                      std::size_t index) {
    if (index < names.size()) {
        return utf8Name(names[index]);
    }
    const std::string& path = files[index];
    // The part after the last '/': with no slash, npos + 1 wraps to 0 and the whole path is the
    // name.
    return utf8Name(path.substr(path.find_last_of('/') + 1));
}

// Reads and deflates one file into an entry; nothing when it cannot be stored.
std::optional<std::vector<unsigned char>> packFile(const std::string& path, ZipEntry& entry) {
    const std::optional<FileContent> content = readWholeFile(path);
    // A name over 65535 bytes cannot fit the 16-bit length field of either header.
    if (!content || entry.name.size() > zipField16Limit) {
        return std::nullopt;
    }
    const std::vector<unsigned char>& bytes = content->bytes;
    std::vector<unsigned char> packed;
    try {
        // The same 11/10 + 12 room CompressBuffer promises for any deflate stream.
        packed.resize(bytes.size() + bytes.size() / 10 + 12);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const auto packedSize =
        CompressBuffer(bytes.data(), packed.data(), bytes.size(), packed.size());
    // The compressed size must fit its 32-bit field too.
    if (!packedSize || *packedSize > zipFieldLimit) {
        return std::nullopt;
    }
    packed.resize(*packedSize);
    entry.crc = ~UpdateCrc32(0xFFFFFFFF, bytes.data(), bytes.size());
    entry.compressedSize = static_cast<std::uint32_t>(packed.size());
    entry.size = static_cast<std::uint32_t>(bytes.size());
    setDosTime(entry, content->info.st_mtime);
    // Without owner write permission the entry is marked read-only; the archive bit is set either
    // way.
    entry.attributes = (content->info.st_mode & S_IWUSR) ? dosArchive : dosArchive | dosReadOnly;
    return packed;
}

constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::uint32_t centralHeaderSignature = 0x02014B50;
constexpr std::uint32_t endRecordSignature = 0x06054B50;
// Version 2.0 is what deflate needs to extract.
constexpr std::uint16_t zipVersion = 20;
// Bit 11 of the general-purpose flags declares UTF-8 names, which is why every name passes through
// utf8Name.
constexpr std::uint16_t utf8NamesFlag = 0x0800;
constexpr std::uint16_t deflated = 8;

// The fields that the local and the central header share, from "version needed" on.
Fields& sharedFields(Fields& fields, const ZipEntry& e) {
    // Order: version needed, flags, method, time, date, CRC, compressed size, size, name length,
    // extra-field length 0.
    return fields.u16(zipVersion)
        .u16(utf8NamesFlag)
        .u16(deflated)
        .u16(e.time)
        .u16(e.date)
        .u32(e.crc)
        .u32(e.compressedSize)
        .u32(e.size)
        .u16(static_cast<std::uint32_t>(e.name.size()))
        .u16(0);
}

Fields localHeader(const ZipEntry& e) {
    Fields fields;
    sharedFields(fields.u32(localHeaderSignature), e).text(e.name);
    return fields;
}

Fields centralHeader(const ZipEntry& e) {
    Fields fields;
    // The central header puts "version made by" before the shared fields, and after them comment
    // length, disk number and internal attributes, all 0, then external attributes, the local
    // header's offset and the name.
    sharedFields(fields.u32(centralHeaderSignature).u16(zipVersion), e)
        .u16(0)
        .u16(0)
        .u16(0)
        .u32(e.attributes)
        .u32(e.offset)
        .text(e.name);
    return fields;
}

bool writeEntries(ArchiveFile& out, const std::vector<std::string>& files,
                  const std::vector<std::string>& names, std::vector<ZipEntry>& entries) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        ZipEntry entry;
        entry.name = entryName(files, names, i);
        const auto packed = packFile(files[i], entry);
        // Files that cannot be read or stored are skipped without failing the archive.
        if (!packed) {
            continue;
        }
        // Checked before anything is written: the local header's offset must fit 32 bits, and the
        // end record counts entries in 16 bits, so the 65536th is refused.
        if (out.position() > zipFieldLimit || entries.size() == zipField16Limit) {
            return false;
        }
        entry.offset = static_cast<std::uint32_t>(out.position());
        if (!out.write(localHeader(entry)) || !out.write(packed->data(), packed->size())) {
            return false;
        }
        entries.push_back(std::move(entry));
    }
    // No stored entry counts as failure, so WriteZipArchive removes the empty archive.
    return !entries.empty();
}

bool writeDirectory(ArchiveFile& out, const std::vector<ZipEntry>& entries) {
    const std::uint64_t start = out.position();
    for (const ZipEntry& entry : entries) {
        if (!out.write(centralHeader(entry))) {
            return false;
        }
    }
    const std::uint64_t size = out.position() - start;
    // Start and size are known only after the headers are written; both must fit the end record's
    // 32-bit fields.
    if (start > zipFieldLimit || size > zipFieldLimit) {
        return false;
    }
    const auto count = static_cast<std::uint32_t>(entries.size());
    Fields end;
    // End record: signature, disk numbers 0 and 0, entries on this disk and in total, directory
    // size, directory offset, comment length 0.
    end.u32(endRecordSignature)
        .u16(0)
        .u16(0)
        .u16(count)
        .u16(count)
        .u32(static_cast<std::uint32_t>(size))
        .u32(static_cast<std::uint32_t>(start))
        .u16(0);
    return out.write(end);
}

} // namespace

bool WriteZipArchive(const std::string& archive, const std::vector<std::string>& files,
                     const std::vector<std::string>& names) {
    ArchiveFile out(archive);
    if (!out.isOpen()) {
        return false;
    }
    std::vector<ZipEntry> entries;
    bool written = writeEntries(out, files, names, entries) && writeDirectory(out, entries);
    // Close runs even after a failure and its own result counts, since close can report a write
    // that did not complete.
    written = out.close() && written;
    if (!written) {
        // Any failure removes the partial archive by name.
        unlink(archive.c_str());
    }
    return written;
}
