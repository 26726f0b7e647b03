/*
 * Lists the shared objects loaded into this process as a table of load address, file name, version
 * and folder. dl_iterate_phdr hands each object to collectModule, which records where its first
 * loadable segment starts, rounded down to a 4096-byte boundary, along with its path. ModulesText
 * sorts the records by that address, drops any without a file on disk, and passes the rest to
 * ColumnText.
 */
#include "crashreport/report/ReportPlugins.h"
#include "crashreport/report/TextColumns.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <link.h>
#include <vector>

namespace {

struct Module {
    std::uintptr_t base = 0;
    std::string path;
};

int collectModule(dl_phdr_info* info, std::size_t, void* data) {
    Module module;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            // The first PT_LOAD segment is the object's lowest mapping. The mask rounds its
            // address down to 4096 bytes, e.g. 0x7f12345678a0 becomes 0x7f1234567000.
            module.base = (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr) & ~std::uintptr_t{4095};
            break;
        }
    }
    // The main program is reported with an empty name, so its path comes from ProgramFilePath
    // instead.
    module.path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : ProgramFilePath();
    static_cast<std::vector<Module>*>(data)->push_back(module);
    // Returning 0 lets dl_iterate_phdr go on to the next object.
    return 0;
}

// "6.4.2" of "libQt6Core.so.6.4.2": what follows ".so." in the file's real name.
std::string versionOf(const std::string& realName) {
    const auto so = realName.rfind(".so.");
    return so == std::string::npos ? std::string() : realName.substr(so + 4);
}

} // namespace

std::string ModulesText() {
    std::vector<Module> modules;
    dl_iterate_phdr(collectModule, &modules);
    std::sort(modules.begin(), modules.end(),
              [](const Module& a, const Module& b) { return a.base < b.base; });
    std::vector<std::vector<std::string>> rows;
    for (const Module& module : modules) {
        char real[PATH_MAX];
        // realpath follows links, so the version is read from the real file's name rather than
        // from a shorter link name.
        if (module.path.find('/') == std::string::npos || !realpath(module.path.c_str(), real)) {
            continue; // no file behind it, like the kernel's vdso
        }
        std::string folder = ExtractDir(module.path);
        // The folder's last character is dropped, but a one-character folder such as the root is
        // kept whole.
        if (folder.size() > 1) {
            folder.pop_back();
        }
        rows.push_back({Int64ToHexFill(static_cast<std::int64_t>(module.base), 16, '0').substr(1),
                        ExtractName(module.path), versionOf(ExtractName(real)), folder});
    }
    return ColumnText({"handle", "name", "version", "folder"}, rows);
}
