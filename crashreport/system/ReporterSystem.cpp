/*
 * Gathers process facts for crash reports: the loaded ELF objects seen through dl_iterate_phdr,
 * the host name, and two clocks. Modules are keyed by their load bias, and both 0 and the main
 * program's bias mean the program itself. The program's path comes from /proc/self/exe because the
 * loader lists it without a name. The module list is rebuilt and sorted by lowest address on every
 * query.
 */
#include "crashreport/system/ReporterSystem.h"

#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/process/ModuleInfo.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <link.h>
#include <unistd.h>

namespace {

struct LoadedModule {
    std::uintptr_t start = 0;
    std::uintptr_t handle = 0;
    std::string path;
};

// The start is the lowest address of any PT_LOAD segment (bias plus p_vaddr). An object with no
// such segment keeps UINTPTR_MAX and is dropped, and so is one without a path. Returning 0 keeps
// the iteration going over all objects.
int collectModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* modules = static_cast<std::vector<LoadedModule>*>(data);
    LoadedModule module;
    module.handle = info->dlpi_addr;
    module.start = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            module.start = std::min(module.start, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
    }
    const bool isProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    module.path = isProgram ? ProgramFilePath() : std::string(info->dlpi_name);
    // The kernel's virtual object has no file.
    if (!module.path.empty() && module.start != UINTPTR_MAX) {
        modules->push_back(std::move(module));
    }
    return 0;
}

std::vector<LoadedModule> loadedModules() {
    std::vector<LoadedModule> modules;
    dl_iterate_phdr(collectModule, &modules);
    // The program comes first only when it is mapped below its libraries.
    std::sort(modules.begin(), modules.end(),
              [](const LoadedModule& a, const LoadedModule& b) { return a.start < b.start; });
    return modules;
}

constexpr std::uint64_t secondsFrom1601To1970 = 11644473600ULL;
} // namespace

std::vector<TModuleListEntry> ListModules() {
    std::vector<TModuleListEntry> list;
    for (const LoadedModule& module : loadedModules()) {
        list.push_back({module.handle, ExtractName(module.path)});
    }
    return list;
}

std::uintptr_t ProgramModuleHandle() {
    // The bias is read once, on first use, and kept for the life of the process.
    static const std::uintptr_t handle = MainProgramModule().handle;
    return handle;
}

bool IsProgramModule(std::uintptr_t module) {
    return module == 0 || module == ProgramModuleHandle();
}

std::string GetModuleFileName(std::uintptr_t module) {
    if (IsProgramModule(module)) {
        return ProgramFilePath();
    }
    for (const LoadedModule& loaded : loadedModules()) {
        if (loaded.handle == module) {
            return loaded.path;
        }
    }
    return {};
}

std::string GetComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte stays zero beyond what gethostname may fill, so a truncated name still ends.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 750000000 ns give 2750 ms.
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::uint64_t UtcSeconds() {
    return static_cast<std::uint64_t>(std::time(nullptr)) + secondsFrom1601To1970;
}
