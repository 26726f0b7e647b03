/*
 * Finds the loaded ELF image that holds a run-time address and records where its ELF header, code,
 * writable data and entry point lie, plus a build id from its note segments. LoadedImageLayout
 * walks the loaded objects with dl_iterate_phdr, and the callback stops at the first object that
 * has a loadable segment holding the address. A second walk through FindModuleOfAddress then adds
 * the file name and whether the image is the program. Memory of the image is read only through
 * TryReadMemory.
 */
#include "crashreport/toolkit/process/ImageLayout.h"

#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/process/SafeRead.h"

#include <cstring>
#include <elf.h>
#include <link.h>

namespace {

struct LayoutSearch {
    std::uintptr_t address = 0;
    bool found = false;
    TImageLayout layout;
};

// Notes are read through the non-faulting read: the image may be damaged.
std::uint64_t buildIdOfNotes(std::uintptr_t address, std::size_t size) {
    std::size_t offset = 0;
    while (offset + sizeof(ElfW(Nhdr)) <= size) {
        ElfW(Nhdr) note{};
        if (!TryReadMemory(address + offset, &note, sizeof note)) {
            return 0;
        }
        // Name and descriptor are padded to 4 bytes, so a name size of 5 takes 8; with the 4-byte
        // GNU name the descriptor starts 12 + 4 bytes after the note header.
        const std::size_t nameSize = (note.n_namesz + 3) & ~std::size_t{3};
        const std::size_t descSize = (note.n_descsz + 3) & ~std::size_t{3};
        const std::size_t desc = offset + sizeof note + nameSize;
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && note.n_descsz >= 8) {
            unsigned char id[8];
            return TryReadMemory(address + desc, id, sizeof id) ? BuildIdNumber(id, sizeof id) : 0;
        }
        offset = desc + descSize;
    }
    return 0;
}

int visitImage(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<LayoutSearch*>(data);
    if (!ModuleHoldsAddress(info, search->address)) {
        return 0;
    }
    TImageLayout& l = search->layout;
    l.start = UINTPTR_MAX;
    bool afterFirstCode = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_NOTE && l.buildId == 0) {
            l.buildId = buildIdOfNotes(start, ph.p_memsz);
        }
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        // The segment mapped from file offset 0 holds the ELF header, read below for the entry
        // point; when there is none, start stays UINTPTR_MAX and the search reports not found.
        if (ph.p_offset == 0) {
            l.start = start;
        }
        const bool code = (ph.p_flags & PF_X) != 0;
        if (code && afterFirstCode) {
            l.secondCodeStart = start;
            l.codeEnd = start + ph.p_memsz;
        }
        // True only right after the first executable segment, so the next loadable segment, if
        // executable, becomes secondCodeStart and moves codeEnd; later ones are ignored, and
        // non-loadable segments in between do not reset it.
        afterFirstCode = code && l.codeStart == 0;
        if (afterFirstCode) {
            l.codeStart = start;
            l.codeEnd = start + ph.p_memsz;
        }
        if ((ph.p_flags & PF_W) && l.dataStart == 0) {
            l.dataStart = start;
            l.dataEnd = start + ph.p_memsz;
        }
    }
    ElfW(Ehdr) header{};
    if (l.start != UINTPTR_MAX && TryReadMemory(l.start, &header, sizeof header) &&
        header.e_entry != 0) {
        l.entryPoint = info->dlpi_addr + header.e_entry;
    }
    search->found = l.start != UINTPTR_MAX;
    // Returning 1 stops dl_iterate_phdr at the holding object, whether or not its header was
    // found.
    return 1;
}

} // namespace

std::uint64_t BuildIdNumber(const unsigned char* id, std::size_t length) {
    std::uint64_t value = 0;
    if (length < 8) {
        return 0;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        // Big-endian order: bytes 01 02 … 08 give 0x0102030405060708.
        value = value << 8 | id[i];
    }
    return value;
}

bool LoadedImageLayout(std::uintptr_t address, TImageLayout& layout) {
    LayoutSearch search;
    search.address = address;
    dl_iterate_phdr(visitImage, &search);
    if (!search.found) {
        return false;
    }
    TModuleInfo module;
    // If this lookup fails the layout is still returned, with an empty file name.
    if (FindModuleOfAddress(address, module)) {
        search.layout.fileName = module.fileName;
        search.layout.mainProgram = module.mainProgram;
    }
    layout = std::move(search.layout);
    return true;
}
