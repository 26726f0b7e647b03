/*
 * Builds a TMapFile from an ELF image. The first executable load segment fixes the address base.
 * DWARF line tables give line records and per-source-file code segments; they are read from the
 * build-id debug file when one is readable, else from the image. Function symbols then give
 * publics. ReadElfDebugMap runs these steps in that order, so segments exist before addPublic
 * looks them up. Segment starts and line addresses are offsets from the segment's virtual address,
 * placed at the map's code start. MapPublicName shortens demangled symbol names to the form maps
 * store.
 */
#include "crashreport/toolkit/maps/ElfDebugMap.h"

#include "crashreport/toolkit/maps/DwarfLines.h"
#include "crashreport/toolkit/process/ImageLayout.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <algorithm>
#include <elfutils/libdwelf.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

namespace {

// Owns a read-only descriptor and a libelf handle on it. get() is null when the file can't be
// opened or isn't a plain ELF object, and callers check that first. Copying is deleted because the
// destructor releases both.
class ElfFile {
public:
    explicit ElfFile(const std::string& path) {
        // elf_version must be called before other libelf calls; the static makes that happen once
        // per process, and if it fails no file is ever opened.
        static const bool versionSet = elf_version(EV_CURRENT) != EV_NONE;
        fd_ = versionSet ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd_ >= 0) {
            elf_ = elf_begin(fd_, ELF_C_READ_MMAP, nullptr);
        }
        // Archives and other non-ELF kinds are rejected here, so callers only see ELF objects.
        if (elf_ && elf_kind(elf_) != ELF_K_ELF) {
            elf_end(elf_);
            elf_ = nullptr;
        }
    }
    ~ElfFile() {
        if (elf_) {
            elf_end(elf_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    Elf* get() const { return elf_; }

private:
    int fd_ = -1;
    Elf* elf_ = nullptr;
};

struct CodeSegment {
    GElf_Addr vaddr = 0;
    GElf_Xword size = 0;
    // Subtracting first keeps the test from overflowing when vaddr + size would wrap; a zero size
    // holds nothing.
    bool holds(GElf_Addr a) const { return a >= vaddr && a - vaddr < size; }
};

// The first PT_LOAD header with the execute flag is taken as the code segment. An empty result
// (size 0) means none was found or the headers can't be read, and ReadElfDebugMap then gives up.
CodeSegment codeSegmentOf(Elf* elf) {
    std::size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0) {
        return {};
    }
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Phdr ph{};
        if (gelf_getphdr(elf, static_cast<int>(i), &ph) && ph.p_type == PT_LOAD &&
            (ph.p_flags & PF_X)) {
            return {ph.p_vaddr, ph.p_memsz};
        }
    }
    return {};
}

// Two lowercase hex digits per build-id byte, high nibble first, so bytes 0xAB 0x01 give "ab01";
// no build id gives an empty string.
std::string buildIdHex(Elf* elf) {
    const void* id = nullptr;
    const ssize_t length = dwelf_elf_gnu_build_id(elf, &id);
    std::string hex;
    for (ssize_t i = 0; i < length; ++i) {
        static const char digits[] = "0123456789abcdef";
        const auto byte = static_cast<const unsigned char*>(id)[i];
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// A missing build id gives 0, which the map treats as unknown.
std::uint64_t buildIdOf(Elf* elf) {
    const void* id = nullptr;
    const ssize_t length = dwelf_elf_gnu_build_id(elf, &id);
    return length > 0 ? BuildIdNumber(static_cast<const unsigned char*>(id),
                                      static_cast<std::size_t>(length))
                      : 0;
}

// Debian's separate debug files, found by build id.
std::string debugFilePath(Elf* elf) {
    const std::string hex = buildIdHex(elf);
    // The first two hex digits become a folder, so "ab01cd" gives .build-id/ab/01cd.debug; this
    // needs at least two bytes of id.
    if (hex.size() < 4) {
        return {};
    }
    const std::string path =
        "/usr/lib/debug/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
    // Only a readable file counts; otherwise the caller falls back to the image itself.
    return ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

// A candidate public. global is set for any binding other than STB_LOCAL, and it decides which
// name wins when two symbols share an address.
struct FunctionSymbol {
    GElf_Addr address = 0;
    GElf_Xword size = 0;
    bool global = false;
    std::string name;
};

// The full table when the file has one, else the dynamic one.
std::vector<FunctionSymbol> functionSymbols(Elf* elf, const CodeSegment& code) {
    std::vector<FunctionSymbol> found;
    // SHT_DYNSYM is only scanned when the full tables gave nothing, since the loop breaks once
    // found holds a symbol.
    for (const Elf64_Word wanted : {SHT_SYMTAB, SHT_DYNSYM}) {
        for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
            GElf_Shdr sh{};
            Elf_Data* data = nullptr;
            if (!gelf_getshdr(scn, &sh) || sh.sh_type != wanted || sh.sh_entsize == 0 ||
                !(data = elf_getdata(scn, nullptr))) {
                continue;
            }
            // sh_entsize was checked to be non-zero above, so this division is defined.
            const std::size_t count = data->d_size / sh.sh_entsize;
            for (std::size_t i = 0; i < count; ++i) {
                GElf_Sym sym{};
                const int type = gelf_getsym(data, static_cast<int>(i), &sym)
                                     ? GELF_ST_TYPE(sym.st_info)
                                     : STT_NOTYPE;
                const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
                // Kept are defined functions, plain or GNU indirect, with a non-empty name that
                // start inside the code segment; undefined imports and data are skipped.
                if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF ||
                    !name || !*name || !code.holds(sym.st_value)) {
                    continue;
                }
                found.push_back(
                    {sym.st_value, sym.st_size, GELF_ST_BIND(sym.st_info) != STB_LOCAL, name});
            }
        }
        if (!found.empty()) {
            break;
        }
    }
    // One name per address, a global one first.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.address != b.address ? a.address < b.address : a.global > b.global;
    });
    // std::unique keeps the first entry of each address run, which the sort made the global one; a
    // local and a global alias at 0x400 leave only the global name.
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.address == b.address; }),
                found.end());
    return found;
}

// A half-open range [start, end) of ELF virtual addresses whose line rows all name the same source
// file.
struct FileRun {
    GElf_Addr start = 0;
    GElf_Addr end = 0;
    std::string file;
};

// Line rows become line records; runs of rows from one source file become that file's unit.
void readLineTables(Elf* debug, const CodeSegment& code, std::vector<FileRun>& runs,
                    TMapFile& map) {
    // Rows without a valid file index get this empty name, so they form their own run rather than
    // joining a neighbour's.
    static const std::string noFile;
    ReadDwarfLineUnits(debug, [&](const TDwarfLineUnit& unit) {
        FileRun run;
        bool open = false;
        for (const TDwarfLineRow& row : unit.rows) {
            const std::string& file =
                row.endSequence || row.file >= unit.files.size() ? noFile : unit.files[row.file];
            // A run ends at the first row that ends the sequence, changes file or leaves the code,
            // and that row's address is the exclusive end. Rows 0x1000 a.c, 0x1010 a.c, 0x1020
            // b.c, 0x1030 end give a.c [0x1000,0x1020) and b.c [0x1020,0x1030).
            if (open && (row.endSequence || file != run.file || !code.holds(row.address))) {
                run.end = row.address;
                // A run closed at its own start address is empty and is dropped.
                if (run.end > run.start) {
                    runs.push_back(run);
                }
                open = false;
            }
            if (row.endSequence || !code.holds(row.address)) {
                continue;
            }
            // ordered is false because units and sequences need not come in address order;
            // finishLoading sorts the lines afterwards.
            map.addLine(row.line, map.codeStart() + (row.address - code.vaddr), false);
            if (!open) {
                run = {row.address, row.address, file};
                open = true;
            }
        }
    });
}

} // namespace

// 0 when the file can't be opened as ELF or has no build id.
std::uint64_t ElfFileBuildId(const std::string& path) {
    const ElfFile file(path);
    return file.get() ? buildIdOf(file.get()) : 0;
}

bool ReadElfDebugMap(TMapFile& map, const std::string& path) {
    const ElfFile file(path);
    // A known build id that differs means the file on disk is not the image the map describes, so
    // nothing is read.
    if (!file.get() || (map.buildId() != 0 && buildIdOf(file.get()) != map.buildId())) {
        return false;
    }
    const CodeSegment code = codeSegmentOf(file.get());
    if (code.size == 0) {
        return false;
    }
    // The code bounds come from the file only when the loaded layout left the end unknown; they
    // start at the map's code start and span the segment's memory size.
    if (map.codeEnd() == 0) {
        map.setCodeBounds(map.codeStart(), map.codeStart() + code.size);
    }
    GElf_Ehdr header{};
    // The entry point is translated like other addresses, and only when it is unknown and lies
    // inside the code.
    if (map.entryPoint() == 0 && gelf_getehdr(file.get(), &header) && code.holds(header.e_entry)) {
        map.setEntryPoint(map.codeStart() + (header.e_entry - code.vaddr));
    }
    const std::string debugPath = debugFilePath(file.get());
    // Without a debug file the image is opened a second time and serves as its own debug source;
    // if the debug file can't be opened, debug falls back to the image's handle.
    const ElfFile debugFile(debugPath.empty() ? path : debugPath);
    Elf* debug = debugFile.get() ? debugFile.get() : file.get();

    std::vector<FileRun> runs;
    readLineTables(debug, code, runs, map);
    // Runs come in unit order. Sorting them by start lets addSegment merge neighbouring runs of
    // one file (merge true, ordered false), and hasLines marks the segments as covered by line
    // records.
    std::sort(runs.begin(), runs.end(),
              [](const FileRun& a, const FileRun& b) { return a.start < b.start; });
    for (const FileRun& run : runs) {
        map.addSegment(true, true, run.start - code.vaddr, run.end - run.start, run.file, true,
                       false, true);
    }
    std::vector<FunctionSymbol> symbols = functionSymbols(debug, code);
    // A debug file may carry line tables but no symbols; then the image's own tables are used.
    if (symbols.empty() && debug != file.get()) {
        symbols = functionSymbols(file.get(), code);
    }
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const FunctionSymbol& symbol = symbols[i];
        map.addPublic(true, MapPublicName(symbol.name), symbol.address - code.vaddr);
        // Code that no symbol covers (local functions of a library without its full table)
        // gets a nameless public, not the name of the function before it.
        const GElf_Addr end = symbol.address + symbol.size;
        // A following symbol that starts past this one's end leaves a gap. For example, f at 0x100
        // with size 0x20 and the next symbol at 0x140 add a nameless public at 0x120. The last
        // symbol gets one whenever its size is known.
        if (symbol.size > 0 && (i + 1 == symbols.size() || symbols[i + 1].address > end)) {
            map.addPublic(true, {}, end - code.vaddr);
        }
    }
    // Success depends on symbols alone: line tables without any symbol count as failure, and the
    // caller then clears the tables.
    return !symbols.empty();
}

namespace {

// The parameter list is the group that the last ")" closes.
void cutParameterList(std::string& name) {
    // Scanning back from the last ")" adds one per ")" and removes one per "(", so the "(" that
    // brings the depth to 0 opens the list. Everything from there on is erased, trailing " const"
    // included. "(anonymous namespace)::f(int)" becomes "(anonymous namespace)::f", and a name
    // with no ")" stays.
    const std::size_t close = name.rfind(')');
    if (close == std::string::npos) {
        return;
    }
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        depth += name[i] == ')' ? 1 : name[i] == '(' ? -1 : 0;
        if (depth == 0) {
            name.erase(i);
            return;
        }
    }
}

// A template function's return type stands before the last blank outside brackets.
void cutReturnType(std::string& name) {
    int depth = 0;
    // Scanning from the end, ">" and ")" open a level and "<" and "(" close it, so blanks inside
    // template arguments or "(anonymous namespace)" are passed over. "int ns::f<int>" becomes
    // "ns::f<int>"; a name with no such blank is left as it is.
    for (std::size_t i = name.size(); i-- > 0;) {
        const char c = name[i];
        depth += (c == '>' || c == ')') ? 1 : (c == '<' || c == '(') ? -1 : 0;
        // The blank after "operator", as in "operator new", belongs to the name, so it is not
        // taken as the end of a return type.
        if (c == ' ' && depth == 0 && !name.substr(0, i).ends_with("operator")) {
            name.erase(0, i + 1);
            return;
        }
    }
}

} // namespace

// "@" is searched from index 1, so a name that itself starts with "@" is kept; a name without "@"
// is kept whole.
std::string MapPublicName(const std::string& symbol) {
    // A symbol version ("memcpy@@GLIBC_2.14") is no part of the name.
    std::string name = symbol.substr(0, symbol.find('@', 1));
    // When the name can't be unmangled it is only cut to 255 bytes, after the version suffix is
    // removed.
    if (!UnmangleExportName(name)) {
        return name.substr(0, 255);
    }
    // Each " [clone " suffix is cut together with everything after it, repeating until none is
    // left.
    for (std::size_t clone; (clone = name.rfind(" [clone ")) != std::string::npos;) {
        name.erase(clone);
    }
    // Parameters go first, so the return-type scan doesn't stop at a blank inside the parameter
    // list.
    cutParameterList(name);
    cutReturnType(name);
    return name.substr(0, 255);
}
