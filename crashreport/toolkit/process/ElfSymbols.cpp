/*
 * Reads symbol names from 64-bit little-endian ELF files through a bounds-checked view of their
 * bytes. parse collects defined function and object symbols from the dynamic and static symbol
 * tables, sorts them by address in an order that puts the preferred name first, and indexes them
 * by name. It also maps x86-64 PLT stub addresses to the imported names whose GOT slots they jump
 * through. Names are copied into strings, so the result does not depend on the file's bytes
 * afterwards. ElfSymbolsOf keeps one result per file name, guarded by a mutex.
 */
#include "crashreport/toolkit/process/ElfSymbols.h"

#include "crashreport/toolkit/files/MappedFile.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <map>
#include <mutex>
#include <string_view>

namespace {

// Bounds-checked view of the file: a damaged file gives empty results, never a bad read.
class FileView {
public:
    FileView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T> bool read(std::uint64_t offset, T& out) const {
        // Comparing offset with size first keeps size - offset from wrapping.
        if (offset > size_ || sizeof(T) > size_ - offset) {
            return false;
        }
        std::memcpy(&out, data_ + offset, sizeof(T));
        return true;
    }

    bool contains(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    std::string_view text(std::uint64_t tableOffset, std::uint64_t tableSize,
                          std::uint64_t index) const {
        // A name runs to its nul byte or to the end of the table, whichever comes first. An index
        // or table outside the file gives an empty name.
        if (index >= tableSize || !contains(tableOffset, tableSize)) {
            return {};
        }
        const char* start = reinterpret_cast<const char*>(data_ + tableOffset + index);
        const std::size_t limit = tableSize - index;
        return std::string_view(start, strnlen(start, limit));
    }

    // Unchecked: callers test contains first.
    const std::uint8_t* at(std::uint64_t offset) const { return data_ + offset; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

struct Sections {
    std::vector<Elf64_Shdr> headers;
    std::vector<std::string_view> names;
};

Sections readSections(const FileView& file, const Elf64_Ehdr& eh) {
    Sections s;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh{};
        // One unreadable header empties the whole table, so parse returns null.
        if (!file.read(eh.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr), sh)) {
            return {};
        }
        s.headers.push_back(sh);
    }
    // Without a valid name table every section name is empty, so no .plt section and no section
    // asked for by name can be found.
    if (eh.e_shstrndx < s.headers.size()) {
        const Elf64_Shdr& strtab = s.headers[eh.e_shstrndx];
        for (const Elf64_Shdr& sh : s.headers) {
            s.names.push_back(file.text(strtab.sh_offset, strtab.sh_size, sh.sh_name));
        }
    } else {
        s.names.resize(s.headers.size());
    }
    return s;
}

// The section table of a 64-bit little-endian ELF file; empty for anything else.
Sections readElfSections(const FileView& file) {
    Elf64_Ehdr eh{};
    if (!file.read(0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_shentsize != sizeof(Elf64_Shdr)) {
        return {};
    }
    return readSections(file, eh);
}

void readSymbolTable(const FileView& file, const Sections& s, const Elf64_Shdr& table, bool dynamic,
                     std::vector<TElfSymbol>& out) {
    // A table with the wrong entry size or an out-of-range string table link is skipped, and an
    // unreadable entry ends the table.
    if (table.sh_link >= s.headers.size() || table.sh_entsize != sizeof(Elf64_Sym)) {
        return;
    }
    const Elf64_Shdr& strings = s.headers[table.sh_link];
    for (std::uint64_t off = 0; off + sizeof(Elf64_Sym) <= table.sh_size;
         off += sizeof(Elf64_Sym)) {
        Elf64_Sym sym{};
        if (!file.read(table.sh_offset + off, sym)) {
            return;
        }
        const int type = ELF64_ST_TYPE(sym.st_info);
        // Undefined symbols, zero addresses and any type other than function, object, no type or
        // indirect function are dropped.
        if (sym.st_shndx == SHN_UNDEF || sym.st_value == 0 ||
            (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE &&
             type != STT_GNU_IFUNC)) {
            continue;
        }
        const std::string_view name = file.text(strings.sh_offset, strings.sh_size, sym.st_name);
        if (name.empty()) {
            continue;
        }
        const int bind = ELF64_ST_BIND(sym.st_info);
        // Only non-local symbols from a dynamic table count as exported, and indirect functions
        // count as functions.
        out.push_back({sym.st_value, sym.st_size, std::string(name), dynamic && bind != STB_LOCAL,
                       type == STT_FUNC || type == STT_GNU_IFUNC});
    }
}

// GOT slot -> imported name, from the jump-slot and GOT relocations.
std::map<std::uint64_t, std::string> readSlotNames(const FileView& file, const Sections& s) {
    std::map<std::uint64_t, std::string> slots;
    for (const Elf64_Shdr& rela : s.headers) {
        // Reads only RELA sections linked to a dynamic symbol table whose own string table link is
        // in range.
        if (rela.sh_type != SHT_RELA || rela.sh_link >= s.headers.size()) {
            continue;
        }
        const Elf64_Shdr& symtab = s.headers[rela.sh_link];
        if (symtab.sh_type != SHT_DYNSYM || symtab.sh_link >= s.headers.size()) {
            continue;
        }
        const Elf64_Shdr& strings = s.headers[symtab.sh_link];
        for (std::uint64_t off = 0; off + sizeof(Elf64_Rela) <= rela.sh_size;
             off += sizeof(Elf64_Rela)) {
            Elf64_Rela r{};
            Elf64_Sym sym{};
            if (!file.read(rela.sh_offset + off, r) ||
                !file.read(symtab.sh_offset + ELF64_R_SYM(r.r_info) * sizeof(Elf64_Sym), sym)) {
                break;
            }
            // Jump-slot and GOT-data relocations name their slot by r_offset, and symbol index 0
            // carries no name. When two relocations share a slot, the first name stays.
            if ((ELF64_R_TYPE(r.r_info) == R_X86_64_JUMP_SLOT ||
                 ELF64_R_TYPE(r.r_info) == R_X86_64_GLOB_DAT) &&
                ELF64_R_SYM(r.r_info) != 0) {
                const std::string_view name =
                    file.text(strings.sh_offset, strings.sh_size, sym.st_name);
                if (!name.empty()) {
                    slots.emplace(r.r_offset, std::string(name));
                }
            }
        }
    }
    return slots;
}

// Each stub of .plt, .plt.sec and .plt.got jumps through "ff 25 rel32" to its GOT slot.
void readPltStubs(const FileView& file, const Sections& s,
                  const std::map<std::uint64_t, std::string>& slots,
                  std::unordered_map<std::uintptr_t, std::string>& stubs) {
    for (std::size_t i = 0; i < s.headers.size(); ++i) {
        const Elf64_Shdr& sh = s.headers[i];
        if (!s.names[i].starts_with(".plt") || !file.contains(sh.sh_offset, sh.sh_size)) {
            continue;
        }
        // An entry size below 8 is taken as 16 bytes.
        const std::uint64_t step = sh.sh_entsize >= 8 ? sh.sh_entsize : 16;
        for (std::uint64_t entry = 0; entry + step <= sh.sh_size; entry += step) {
            const std::uint8_t* code = file.at(sh.sh_offset + entry);
            // Only the first 8 bytes of each entry are searched, and only the first ff 25 found is
            // used, whether or not its slot has a name.
            for (std::uint64_t k = 0; k + 6 <= step && k < 8; ++k) {
                if (code[k] != 0xFF || code[k + 1] != 0x25) {
                    continue;
                }
                std::int32_t rel = 0;
                std::memcpy(&rel, code + k + 2, 4);
                // The displacement counts from the end of the 6-byte jump: section address 0x1020,
                // entry 0x10, k 4 and rel32 0x2fe6 give 0x1020 + 0x10 + 4 + 6 + 0x2fe6 = 0x4020.
                // The stub is recorded at the start of its entry.
                const std::uint64_t slot = sh.sh_addr + entry + k + 6 + rel;
                if (const auto found = slots.find(slot); found != slots.end()) {
                    stubs.emplace(sh.sh_addr + entry, found->second);
                }
                break;
            }
        }
    }
}

} // namespace

std::unique_ptr<TElfSymbols> TElfSymbols::load(const std::string& path) {
    const MappedFile file(path);
    // The mapping lives only for this call; parse copies everything it keeps.
    return file.data() ? parse(file.data(), file.size()) : nullptr;
}

std::unique_ptr<TElfSymbols> TElfSymbols::parse(const std::uint8_t* data, std::size_t size) {
    const FileView file(data, size);
    const Sections sections = readElfSections(file);
    // Gives null for anything that is not a 64-bit little-endian ELF file and for a file with no
    // sections.
    if (sections.headers.empty()) {
        return nullptr;
    }
    auto result = std::make_unique<TElfSymbols>();
    for (const Elf64_Shdr& sh : sections.headers) {
        if (sh.sh_type == SHT_DYNSYM || sh.sh_type == SHT_SYMTAB) {
            readSymbolTable(file, sections, sh, sh.sh_type == SHT_DYNSYM, result->symbols_);
        }
    }
    // Per address: exported before local, functions before other kinds, then the public
    // spelling of an alias ("getpid" before "__getpid"), then by name.
    std::sort(result->symbols_.begin(), result->symbols_.end(),
              [](const TElfSymbol& a, const TElfSymbol& b) {
                  if (a.value != b.value) {
                      return a.value < b.value;
                  }
                  if (a.exported != b.exported) {
                      return a.exported;
                  }
                  if (a.function != b.function) {
                      return a.function;
                  }
                  const std::size_t aUnderscores = a.name.find_first_not_of('_');
                  const std::size_t bUnderscores = b.name.find_first_not_of('_');
                  if (aUnderscores != bUnderscores) {
                      return aUnderscores < bUnderscores;
                  }
                  return a.name < b.name;
              });
    // byName_ holds indexes into symbols_, so the vector must not change after this point. emplace
    // keeps the first of equal names, which is the lowest-addressed and most preferred copy.
    for (std::size_t i = 0; i < result->symbols_.size(); ++i) {
        result->byName_.emplace(result->symbols_[i].name, i);
    }
    readPltStubs(file, sections, readSlotNames(file, sections), result->pltStubs_);
    return result;
}

// Of several symbols at one address, lower_bound lands on the first, which is the one the sort
// prefers.
const TElfSymbol* TElfSymbols::startingAt(std::uintptr_t value) const {
    const auto it =
        std::lower_bound(symbols_.begin(), symbols_.end(), value,
                         [](const TElfSymbol& s, std::uintptr_t v) { return s.value < v; });
    return it != symbols_.end() && it->value == value ? &*it : nullptr;
}

// Walks back from the last symbol at or below value and returns the first function whose range
// covers it, with size 0 counting as one byte; other kinds are passed over. The walk stops once a
// symbol lies more than 1 MiB below value. A function at 0x1000 of size 0x20 contains 0x1010.
const TElfSymbol* TElfSymbols::containing(std::uintptr_t value) const {
    auto it = std::upper_bound(symbols_.begin(), symbols_.end(), value,
                               [](std::uintptr_t v, const TElfSymbol& s) { return v < s.value; });
    while (it != symbols_.begin()) {
        --it;
        if (it->function && value - it->value < std::max<std::uint64_t>(it->size, 1)) {
            return &*it;
        }
        if (value - it->value > (std::uint64_t{1} << 20)) {
            break;
        }
    }
    return nullptr;
}

const TElfSymbol* TElfSymbols::byName(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &symbols_[it->second];
}

const std::string* TElfSymbols::pltNameAt(std::uintptr_t value) const {
    const auto it = pltStubs_.find(value);
    return it == pltStubs_.end() ? nullptr : &it->second;
}

// Returns a copy of the named section's bytes. The result is empty when no section table can be
// read, the section is missing, it is SHT_NOBITS, or it extends past the end of the file.
std::string ElfSectionData(const std::string& path, const std::string& sectionName) {
    const MappedFile mapped(path);
    const FileView file(mapped.data(), mapped.size());
    const Sections sections = readElfSections(file);
    for (std::size_t i = 0; i < sections.headers.size(); ++i) {
        const Elf64_Shdr& sh = sections.headers[i];
        if (sections.names[i] == sectionName && sh.sh_type != SHT_NOBITS &&
            file.contains(sh.sh_offset, sh.sh_size)) {
            return std::string(reinterpret_cast<const char*>(file.at(sh.sh_offset)), sh.sh_size);
        }
    }
    return {};
}

const TElfSymbols* ElfSymbolsOf(const TModuleInfo& module) {
    static std::mutex lock;
    // Failed loads are cached as null too, so each file name is read at most once. Entries are
    // never removed, so returned pointers stay valid for the rest of the process.
    static std::map<std::string, std::unique_ptr<TElfSymbols>> cache;
    const std::lock_guard guard(lock);
    auto it = cache.find(module.fileName);
    if (it == cache.end()) {
        it = cache.emplace(module.fileName, TElfSymbols::load(module.fileName)).first;
    }
    return it->second.get();
}
