/*
 * Describes the objects loaded into the process and maps run-time addresses to them: module
 * bounds, load bias, executable segments, symbol names and extents, and resource sections of their
 * files. Each lookup runs a fresh dl_iterate_phdr walk through searchModules, matching either the
 * object that holds an address or the program itself. Symbol queries subtract the load bias to get
 * file addresses, ask the module's cached TElfSymbols, and add the bias back to results.
 */
#include "crashreport/toolkit/process/ModuleInfo.h"

#include "crashreport/toolkit/process/ElfSymbols.h"

#include <climits>
#include <cstdlib>
#include <cxxabi.h>
#include <link.h>
#include <memory>
#include <unistd.h>

namespace {

std::string ownExecutablePath() {
    // Computed once on first call; readlink does not terminate the text, so its returned length
    // bounds the string, and a failure yields an empty path.
    static const std::string path = [] {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }();
    return path;
}

struct ModuleSearch {
    std::uintptr_t address = 0;
    bool wantMain = false;
    bool found = false;
    TModuleInfo module;
    std::vector<TCodeRange> code;
};

int visitModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    // The program itself comes first and has an empty name.
    const bool isMain = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    // With wantMain the first object with no name matches; otherwise the first whose loadable
    // segment holds the address.
    if (search->wantMain ? !isMain : !ModuleHoldsAddress(info, search->address)) {
        return 0;
    }
    TModuleInfo& m = search->module;
    m.handle = info->dlpi_addr;
    m.start = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_GNU_EH_FRAME) {
            m.ehFrameHeader = start;
        }
        if (ph.p_type != PT_LOAD) {
            continue;
        }
        // start and end span all loadable segments, so gaps between them count as inside; a module
        // with none keeps start at UINTPTR_MAX.
        m.start = std::min(m.start, start);
        m.end = std::max(m.end, start + ph.p_memsz);
        if (ph.p_flags & PF_X) {
            search->code.push_back({start, start + ph.p_memsz});
        }
    }
    m.mainProgram = isMain;
    m.fileName = isMain ? ownExecutablePath() : std::string(info->dlpi_name);
    search->found = true;
    return 1;
}

// A search that finds nothing still returns its default members: handle 0 and an empty code list.
ModuleSearch searchModules(std::uintptr_t address, bool wantMain) {
    ModuleSearch search;
    search.address = address;
    search.wantMain = wantMain;
    dl_iterate_phdr(visitModule, &search);
    return search;
}

} // namespace

bool FindModuleOfAddress(std::uintptr_t address, TModuleInfo& module) {
    ModuleSearch search = searchModules(address, false);
    if (search.found) {
        module = std::move(search.module);
    }
    return search.found;
}

bool GetModuleOfAddress(std::uintptr_t address, std::uintptr_t& module, std::string& fileName) {
    TModuleInfo info;
    if (!FindModuleOfAddress(address, info)) {
        return false;
    }
    module = info.handle;
    fileName = info.fileName;
    return true;
}

TModuleInfo MainProgramModule() {
    return searchModules(0, true).module;
}

std::vector<TCodeRange> CodeRangesOfModule(std::uintptr_t address) {
    return searchModules(address, false).code;
}

bool IsCodeAddress(std::uintptr_t address) {
    return InCodeRanges(CodeRangesOfModule(address), address);
}

bool InCodeRanges(const std::vector<TCodeRange>& ranges, std::uintptr_t address) {
    for (const TCodeRange& range : ranges) {
        // Ranges are half-open: an address equal to end is outside.
        if (address >= range.start && address < range.end) {
            return true;
        }
    }
    return false;
}

bool UnmangleExportName(std::string& name) {
    if (!name.starts_with("_Z")) {
        return false;
    }
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, released here with free; status 0 means success.
    const std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !plain) {
        return false;
    }
    name = plain.get();
    return true;
}

std::uintptr_t GetModuleExport(std::uintptr_t module, const std::string& name) {
    TModuleInfo info;
    // An address in no module falls back to the program itself; a result whose handle is 0 returns
    // 0.
    if (!FindModuleOfAddress(module, info) && !(info = MainProgramModule()).handle) {
        return 0;
    }
    const TElfSymbols* symbols = ElfSymbolsOf(info);
    const TElfSymbol* symbol = symbols ? symbols->byName(name) : nullptr;
    // Bias plus file value: value 0x1130 in a module with handle 0x7f0000000000 gives
    // 0x7f0000001130.
    return symbol ? info.handle + symbol->value : 0;
}

bool GetExportName(std::uintptr_t module, std::uintptr_t address, bool unmangle,
                   std::string& text) {
    text.clear();
    TModuleInfo info;
    // Module 0 accepts any module; otherwise the address must lie in the module with that handle.
    if (!FindModuleOfAddress(address, info) || (module && info.handle != module)) {
        return false;
    }
    const TElfSymbols* symbols = ElfSymbolsOf(info);
    if (!symbols) {
        return false;
    }
    const std::uintptr_t fileAddress = address - info.handle;
    const char* suffix = "";
    // An exact symbol start wins over a stub; the suffix is appended after demangling, so the
    // demangler never sees "@plt".
    if (const TElfSymbol* symbol = symbols->startingAt(fileAddress)) {
        text = symbol->name;
    } else if (const std::string* plt = symbols->pltNameAt(fileAddress)) {
        text = *plt;
        suffix = "@plt";
    } else {
        return false;
    }
    if (unmangle) {
        UnmangleExportName(text);
    }
    text += suffix;
    return true;
}

std::string SymbolNameOfAddress(std::uintptr_t address, bool withModule) {
    std::string name;
    if (!GetExportName(0, address, true, name)) {
        return {};
    }
    TModuleInfo info;
    if (withModule && FindModuleOfAddress(address, info) && !info.mainProgram &&
        name.find('(') == std::string::npos) {
        name += " (" + info.fileName.substr(info.fileName.rfind('/') + 1) + ")";
    }
    return name;
}

bool FindSymbolExtent(std::uintptr_t address, std::uintptr_t& start, std::uintptr_t& size,
                      std::string* name) {
    TModuleInfo info;
    if (!FindModuleOfAddress(address, info)) {
        return false;
    }
    const TElfSymbols* symbols = ElfSymbolsOf(info);
    // The lookup takes a file address and the result is moved back to run-time by adding the
    // handle.
    const TElfSymbol* symbol = symbols ? symbols->containing(address - info.handle) : nullptr;
    if (!symbol) {
        return false;
    }
    start = info.handle + symbol->value;
    size = symbol->size;
    if (name) {
        *name = symbol->name;
    }
    return true;
}

std::string ResourceSectionName(const std::string& type, const std::string& name) {
    // Type "icon" and name "main" give ".qelres.icon.main".
    return ".qelres." + type + "." + name;
}

std::string LoadResourceData(std::uintptr_t module, const std::string& type,
                             const std::string& name) {
    TModuleInfo info;
    if (module == 0) {
        info = MainProgramModule();
    } else if (!FindModuleOfAddress(module, info)) {
        return {};
    }
    // The data comes from the module's file on disk by section name, not from its mapped memory.
    return ElfSectionData(info.fileName, ResourceSectionName(type, name));
}

bool ModuleHoldsAddress(const dl_phdr_info* info, std::uintptr_t address) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        // Comparing address - start with p_memsz, after checking address >= start, avoids
        // computing start + p_memsz, which could overflow.
        if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) {
            return true;
        }
    }
    return false;
}
