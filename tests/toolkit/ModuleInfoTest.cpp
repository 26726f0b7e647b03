/*
 * Checks the module and symbol helpers against system tools on the running program and libc.
 * Modules are located by address, and exports are compared with readelf. Symbol names are compared
 * with nm and c++filt, linkage stubs with objdump, and resource sections with files changed by
 * objcopy. sizedFunctions turns nm output into the list of code-symbol offsets that the name tests
 * sample.
 */
#include "crashreport/toolkit/process/ModuleInfo.h"

#include "OutsideTools.h"
#include "crashreport/toolkit/process/ElfSymbols.h"

#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

struct NmSymbol {
    std::uint64_t address = 0;
    std::string name;
};

std::vector<NmSymbol> sizedFunctions(const std::string& path) {
    std::vector<NmSymbol> out;
    std::istringstream lines(runTool("nm", {"-S", "--defined-only", QString::fromStdString(path)}));
    std::string line, address, size, type, name;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        // Only lines with an address, size, type and name pass, so symbols that nm prints without
        // a size are skipped. The types t and T are local and global code symbols.
        if (words >> address >> size >> type >> name && (type == "t" || type == "T")) {
            out.push_back({std::stoull(address, nullptr, 16), name});
        }
    }
    return out;
}

TEST(ModuleInfo, OwnProgramAndLibraries) {
    const TModuleInfo self = MainProgramModule();
    char exe[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the size minus one leave room for it.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(self.fileName, exe);
    EXPECT_TRUE(self.mainProgram);

    std::uintptr_t handle = 0;
    std::string file;
    ASSERT_TRUE(
        GetModuleOfAddress(reinterpret_cast<std::uintptr_t>(&MainProgramModule), handle, file));
    EXPECT_EQ(handle, self.handle);
    EXPECT_EQ(file, self.fileName);
    EXPECT_TRUE(IsCodeAddress(reinterpret_cast<std::uintptr_t>(&MainProgramModule)));
    // The address of a stack variable is not code.
    EXPECT_FALSE(IsCodeAddress(reinterpret_cast<std::uintptr_t>(&self)));

    const auto getpidAddress = reinterpret_cast<std::uintptr_t>(&::getpid);
    ASSERT_TRUE(GetModuleOfAddress(getpidAddress, handle, file));
    EXPECT_NE(file.find("libc.so"), std::string::npos) << file;
    static int data = 0;
    // Static data of the program still belongs to a module, while address 8 belongs to none.
    EXPECT_TRUE(GetModuleOfAddress(reinterpret_cast<std::uintptr_t>(&data), handle, file));
    EXPECT_FALSE(GetModuleOfAddress(8, handle, file));
}

TEST(ModuleInfo, ExportsAgreeWithReadelf) {
    const auto getpidAddress = reinterpret_cast<std::uintptr_t>(&::getpid);
    TModuleInfo libc;
    ASSERT_TRUE(FindModuleOfAddress(getpidAddress, libc));
    const std::string dynsyms =
        runTool("readelf", {"--dyn-syms", "-W", QString::fromStdString(libc.fileName)});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        dynsyms, match, std::regex(R"(:\s+([0-9a-f]+)\s+\d+\s+FUNC\s+\w+\s+\w+\s+\d+\s+getpid@)")));
    EXPECT_EQ(GetModuleExport(libc.handle, "getpid"),
              libc.handle + std::stoull(match[1].str(), nullptr, 16));
    EXPECT_EQ(GetModuleExport(libc.handle, "no_such_function_here"), 0u);
    std::string name;
    EXPECT_TRUE(GetExportName(libc.handle, getpidAddress, false, name));
    EXPECT_EQ(name, "getpid");
}

// Names of the program's own functions, mangled as nm shows them and demangled as c++filt does.
TEST(ModuleInfo, SymbolNamesAgreeWithNmAndCxxFilt) {
    const TModuleInfo self = MainProgramModule();
    std::multimap<std::uint64_t, std::string> byAddress;
    const std::vector<NmSymbol> functions = sizedFunctions(self.fileName);
    for (const NmSymbol& f : functions) {
        byAddress.emplace(f.address, f.name);
    }
    std::vector<std::string> mangled;
    // The step spreads about 150 samples over the whole symbol list, and more than 100 are
    // required at the end.
    const std::size_t step = functions.size() / 150 + 1;
    for (std::size_t i = 0; i < functions.size(); i += step) {
        std::string name;
        const std::uintptr_t address = self.handle + functions[i].address;
        ASSERT_TRUE(GetExportName(0, address, false, name)) << functions[i].name;
        bool known = false;
        // Several nm names can share one address, so matching any of them counts.
        for (auto [it, end] = byAddress.equal_range(functions[i].address); it != end; ++it) {
            known = known || it->second == name;
        }
        EXPECT_TRUE(known) << name << " at " << functions[i].name;
        mangled.push_back(name);
    }
    std::string input;
    for (const std::string& name : mangled) {
        input += name + "\n";
    }
    // c++filt spells out the standard stream typedefs that the runtime's demangler keeps.
    std::string filtered = runTool("c++filt", {}, nullptr, input);
    for (const char* stream : {"ostream", "istream", "iostream"}) {
        const std::string longForm =
            std::string("std::basic_") + stream + "<char, std::char_traits<char> >";
        for (std::size_t at; (at = filtered.find(longForm)) != std::string::npos;) {
            filtered.replace(at, longForm.size(), std::string("std::") + stream);
        }
    }
    std::istringstream demangled(filtered);
    for (const std::string& name : mangled) {
        std::string expected;
        std::getline(demangled, expected);
        std::string ours = name;
        UnmangleExportName(ours);
        EXPECT_EQ(ours, expected);
    }
    EXPECT_GT(mangled.size(), 100u);
}

TEST(ModuleInfo, LinkageStubsAreNamedAfterTheirImports) {
    const TModuleInfo self = MainProgramModule();
    const std::string plt = runTool(
        "objdump", {"-d", "-j", ".plt", "-j", ".plt.got", QString::fromStdString(self.fileName)});
    // objdump headings have the form "address <name@plt>:". The address is relative to the file,
    // so the load handle is added.
    const std::regex stub(R"(^([0-9a-f]+) <(.+)@plt>:$)");
    std::istringstream lines(plt);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, stub)) {
            continue;
        }
        std::string name;
        ASSERT_TRUE(
            GetExportName(0, self.handle + std::stoull(match[1].str(), nullptr, 16), false, name))
            << line;
        EXPECT_EQ(name, match[2].str() + "@plt");
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

} // namespace

namespace {

TEST(ModuleInfo, ResourcesAreSectionsOfTheFile) {
    QTemporaryDir dir;
    const QString elf = dir.filePath("with-resource");
    const QString data = dir.filePath("payload.bin");
    const std::string payload("debug map\0bytes", 15);
    std::ofstream(data.toStdString(), std::ios::binary) << payload;
    ASSERT_TRUE(QFile::copy("/bin/true", elf));
    runTool("objcopy",
            {"--add-section",
             QString::fromStdString(ResourceSectionName("QEL", "EXCEPT")) + "=" + data, elf});
    EXPECT_EQ(ElfSectionData(elf.toStdString(), ResourceSectionName("QEL", "EXCEPT")), payload);
    // An absent section, a file that is not ELF and a resource not linked into the program all
    // give an empty string.
    EXPECT_EQ(ElfSectionData(elf.toStdString(), ResourceSectionName("QEL", "MISSING")), "");
    EXPECT_EQ(ElfSectionData(data.toStdString(), ".text"), "");
    EXPECT_EQ(LoadResourceData(0, "QEL", "NOT_LINKED_IN"), "");
}

} // namespace
