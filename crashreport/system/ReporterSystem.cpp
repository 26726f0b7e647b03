#include "crashreport/system/ReporterSystem.h"

#include "crashreport/ReporterServices.h"
#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/ModuleInfo.h"

#include <algorithm>
#include <array>
#include <climits>
#include <ctime>
#include <link.h>
#include <mutex>
#include <unistd.h>

namespace {

struct LoadedModule {
    std::uintptr_t start = 0;
    std::uintptr_t handle = 0;
    std::string path;
};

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
    std::sort(modules.begin(), modules.end(),
              [](const LoadedModule& a, const LoadedModule& b) { return a.start < b.start; });
    return modules;
}

constexpr std::uint64_t secondsFrom1601To1970 = 11644473600ULL;
constexpr std::size_t recentTimesCount = 10;

struct RecentTimes {
    std::mutex lock;
    std::array<std::uint64_t, recentTimesCount> times{};
    std::size_t next = 0;
};

RecentTimes& recentTimes() {
    static RecentTimes table;
    return table;
}

} // namespace

std::vector<TModuleListEntry> ListModules() {
    std::vector<TModuleListEntry> list;
    for (const LoadedModule& module : loadedModules()) {
        list.push_back({module.handle, ExtractName(module.path)});
    }
    return list;
}

std::uintptr_t ProgramModuleHandle() {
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
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::uint64_t UtcSeconds() {
    return static_cast<std::uint64_t>(std::time(nullptr)) + secondsFrom1601To1970;
}

void RecordExceptionTime(std::uint64_t utcSeconds) {
    RecentTimes& table = recentTimes();
    const std::lock_guard guard(table.lock);
    table.times[table.next] = utcSeconds;
    table.next = (table.next + 1) % recentTimesCount;
}

void ClearExceptionTimes() {
    RecentTimes& table = recentTimes();
    const std::lock_guard guard(table.lock);
    table.times.fill(0);
    table.next = 0;
}

TExceptionTimes GetExceptionTimes() {
    RecentTimes& table = recentTimes();
    const std::lock_guard guard(table.lock);
    TExceptionTimes newestFirst{};
    for (std::size_t i = 0; i < recentTimesCount; ++i) {
        newestFirst[i] = table.times[(table.next + recentTimesCount - 1 - i) % recentTimesCount];
    }
    return newestFirst;
}

void SetExceptionTimes(const TExceptionTimes& newestFirst) {
    RecentTimes& table = recentTimes();
    const std::lock_guard guard(table.lock);
    for (std::size_t i = 0; i < recentTimesCount; ++i) {
        table.times[recentTimesCount - 1 - i] = newestFirst[i];
    }
    table.next = 0;
}

bool RecentTimesWithin(std::uint32_t seconds) {
    return RecentTimesWithin(seconds, UtcSeconds());
}

bool RecentTimesWithin(std::uint32_t seconds, std::uint64_t nowUtcSeconds) {
    if (seconds <= 1) {
        return seconds == 1;
    }
    RecentTimes& table = recentTimes();
    const std::lock_guard guard(table.lock);
    return std::all_of(table.times.begin(), table.times.end(), [&](std::uint64_t time) {
        return time != 0 && time + seconds >= nowUtcSeconds;
    });
}

void CopyTextToClipboard(const std::string& text) {
    if (const auto host = Services().MakeBoxHost()) {
        host->copyToClipboard(text);
    }
}
