/*
 * Tests the report sections that list processes, hardware and loaded modules. The fixture tests
 * build a fake /proc and /sys under a temporary folder and compare the text line by line. The live
 * test runs the registered plugins on this system and checks them against ps, /proc/self/maps and
 * lspci.
 */
#include "crashreport/report/ReportPlugins.h"

#include "TestTools.h"
#include "crashreport/report/BugReportPlugins.h"
#include "crashreport/report/TextColumns.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Splits at line feeds and drops a trailing CR, so CR LF text compares as plain lines. A final
// line without a line feed is kept.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

class FixtureTree : public TempFolderTest {
protected:
    void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(root_ + "/" + path).parent_path());
        std::ofstream(root_ + "/" + path) << text;
    }
    // A stat line with the nice value (field 19) and the policy (field 41).
    static std::string stat(int pid, const std::string& comm, int nice, int policy) {
        std::string line = std::to_string(pid) + " (" + comm + ") S";
        // Fields 4 to 41 are zero except nice and policy, and two more zeros follow, giving 43
        // fields.
        for (int field = 4; field <= 41; ++field) {
            line += " " + std::to_string(field == 19 ? nice : field == 41 ? policy : 0);
        }
        return line + " 0 0\n";
    }
    void process(int pid, const std::string& comm, int nice, int policy, const std::string& exe,
                 const std::string& session = "4294967295") {
        const std::string base = "proc/" + std::to_string(pid);
        write(base + "/comm", comm + "\n");
        write(base + "/stat", stat(pid, comm, nice, policy));
        // The default session value gets no column; the session column appears only once a process
        // has another value, such as "3".
        write(base + "/sessionid", session);
        if (!exe.empty()) {
            // The exe link points at an empty file under root_/bin, so the listed path is that
            // file's folder.
            write("bin" + exe, "");
            fs::create_symlink(root_ + "/bin" + exe, root_ + "/" + base + "/exe");
        }
    }
};

TEST(ReportPlugins, PriorityNames) {
    const struct {
        bool known;
        int nice;
        int policy;
        const char* name;
    } cases[] = {
        {false, 0, 0, ""},
        {true, 0, SCHED_FIFO, "realtime"},
        {true, 5, SCHED_RR, "realtime"},
        {true, -20, 0, "high"},
        {true, -10, 0, "high"},
        {true, -9, 0, "above normal"},
        {true, 0, 0, "normal"},
        {true, 1, 0, "below normal"},
        {true, 14, 0, "below normal"},
        {true, 15, 0, "idle"},
        {true, 19, SCHED_IDLE, "idle"},
    };
    // By these cases: FIFO and RR are realtime whatever the nice value, and SCHED_IDLE is idle.
    // Nice -10 and below is high, -9 above normal, 1 to 14 below normal, and 15 and up idle. An
    // unknown process gets an empty name.
    for (const auto& c : cases) {
        EXPECT_EQ(PriorityName(c.known, c.nice, c.policy), c.name) << c.nice << "/" << c.policy;
    }
}

TEST(ReportPlugins, ColumnsFitTheirWidestCell) {
    // Every column but the last is padded to its widest cell. Cells are joined by one space and
    // rows by CR LF, with none after the last row, so the empty last cell leaves a trailing space.
    EXPECT_EQ(
        ColumnText({"id", "name", "path"}, {{"0001", "a", "/x y"}, {"00ff", "long name", ""}}),
        "id   name      path\r\n0001 a         /x y\r\n00ff long name ");
}

TEST_F(FixtureTree, ProcessColumns) {
    process(1, "init", 0, 0, "/sbin/init");
    process(300, "worker", 5, 0, "");
    process(4096, "rt", 0, SCHED_FIFO, "/usr/lib/x/rt daemon");
    write("proc/77/comm", "gone\n"); // ended between listing and reading: no stat
    // A non-numeric entry is not listed.
    write("proc/self/comm", "not a process\n");
    const auto lines = linesOf(ProcessesText(root_ + "/proc"));
    // Rows are sorted by id, shown as four hex digits: 1 is 0001, 77 is 004d, 300 is 012c and 4096
    // is 1000.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "id   file name priority     path");
    EXPECT_EQ(lines[1], "0001 init      normal       " + root_ + "/bin/sbin");
    EXPECT_EQ(lines[2], "004d gone                   ");
    EXPECT_EQ(lines[3], "012c worker    below normal ");
    // The file name comes from the exe link when there is one ("rt daemon", not the comm "rt"),
    // else from comm. The path is the link target's folder.
    EXPECT_EQ(lines[4], "1000 rt daemon realtime     " + root_ + "/bin/usr/lib/x");

    process(5, "login", 0, 0, "", "3");
    const auto withSessions = linesOf(ProcessesText(root_ + "/proc"));
    EXPECT_EQ(withSessions[0], "id   file name session priority     path");
    EXPECT_EQ(withSessions[2], "0005 login     3       normal       ");
}

TEST_F(FixtureTree, HardwareSortedByClassAndDevice) {
    // The id list maps vendor and device ids to names, and class lines ("C 02") with their
    // subclass lines to group names. For example, class 0x060100 selects class 06, subclass 01,
    // which gives ISA bridge.
    write("pci.ids", "# test list\n8086  Intel Corporation\n\t1237  440FX\n\t7000  PIIX3 ISA\n"
                     "1af4  Red Hat, Inc.\n\t1041  Virtio network\n"
                     "C 02  Network controller\n\t00  Ethernet controller\n"
                     "C 06  Bridge\n\t00  Host bridge\n\t01  ISA bridge\n");
    const auto pci = [&](const std::string& slot, const std::string& cls, const std::string& vendor,
                         const std::string& device) {
        write("sys/bus/pci/devices/" + slot + "/class", cls + "\n");
        write("sys/bus/pci/devices/" + slot + "/vendor", vendor + "\n");
        write("sys/bus/pci/devices/" + slot + "/device", device + "\n");
    };
    pci("0000:00:00.0", "0x060000", "0x8086", "0x1237");
    pci("0000:00:01.0", "0x060100", "0x8086", "0x7000");
    pci("0000:00:03.0", "0x020000", "0x1af4", "0x1041");
    pci("0000:00:04.0", "0x020000", "0x1af4", "0x1041");
    // Neither class ff nor vendor 1234 is in the list, so the group and the entry fall back to hex
    // ids.
    pci("0000:00:05.0", "0xff0000", "0x1234", "0x0001");
    write("sys/module/outside/version", "2.1\n");
    write("sys/bus/pci/drivers/outside/.keep", "");
    // A driver link to a folder whose module has a version file adds "(driver 2.1)". The link to a
    // module without one adds nothing.
    fs::create_symlink(root_ + "/sys/bus/pci/drivers/outside",
                       root_ + "/sys/bus/pci/devices/0000:00:04.0/driver");
    write("sys/module/builtin/.keep", "");
    fs::create_symlink(root_ + "/sys/module/builtin",
                       root_ + "/sys/bus/pci/devices/0000:00:00.0/driver");
    // Only the device with a manufacturer and a product is listed; the interface entry 1-1:1.0 is
    // not.
    write("sys/bus/usb/devices/1-1/idVendor", "0bda\n");
    write("sys/bus/usb/devices/1-1/manufacturer", "Acme\n");
    write("sys/bus/usb/devices/1-1/product", "Tablet\n");
    write("sys/bus/usb/devices/1-1:1.0/idVendor", "0bda\n");
    // Disks: a partition is a volume, a loop device stands on no hardware.
    write("sys/class/block/sda/device/vendor", "ATA     \n");
    write("sys/class/block/sda/device/model", "QEMU HARDDISK   \n");
    write("sys/class/block/sda1/partition", "1\n");
    write("sys/class/block/loop0/size", "0\n");
    write("sys/class/block/mmcblk0/device/name", "SD32G\n");
    // A vendor written as a hex id is not shown, so vda is listed by its block name.
    write("sys/class/block/vda/device/vendor", "0x1af4\n");
    // Input: the event node has no name of its own, a program's device lies under virtual.
    write("sys/class/input/input3/name", "AT Translated Set 2 keyboard\n");
    write("sys/class/input/event3/dev", "13:67\n");
    write("sys/devices/virtual/input/input9/name", "uinput device\n");
    fs::create_symlink(root_ + "/sys/devices/virtual/input/input9",
                       root_ + "/sys/class/input/input9");
    // Monitors: named by their display data, else by their connector; unplugged ones not.
    std::string edid(128, '\0');
    // The name sits in the descriptor at byte 72, after its header; the trailing line feed and
    // spaces are trimmed.
    edid.replace(72, 18, std::string("\0\0\0\xfc\0DELL U2415\n  ", 18));
    write("sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    write("sys/class/drm/card0-HDMI-A-1/edid", edid);
    write("sys/class/drm/card0-Virtual-1/status", "connected\n");
    write("sys/class/drm/card0-DP-1/status", "disconnected\n");
    write("sys/class/drm/card0/dev", "226:0\n");
    // One entry per processor block, taken from its model name.
    write("cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\n\n"
                     "processor\t: 1\nmodel name\t: Test CPU @ 2.00GHz\n");

    const auto lines =
        linesOf(HardwareText(root_ + "/sys", root_ + "/pci.ids", root_ + "/cpuinfo"));
    // Input devices comes before ISA bridge, so the group order ignores case.
    const std::vector<std::string> expected = {
        "+ Class ff00",
        "  - Vendor 1234 Device 0001",
        "+ Disk drives",
        "  - ATA QEMU HARDDISK",
        "  - SD32G",
        "  - vda",
        "+ Ethernet controller",
        "  - Red Hat, Inc. Virtio network (driver 2.1)",
        "  - Red Hat, Inc. Virtio network",
        "+ Host bridge",
        "  - Intel Corporation 440FX",
        "+ Input devices",
        "  - AT Translated Set 2 keyboard",
        "+ ISA bridge",
        "  - Intel Corporation PIIX3 ISA",
        "+ Monitors",
        "  - DELL U2415",
        "  - Monitor on Virtual-1",
        "+ Processors",
        "  - Test CPU @ 2.00GHz",
        "  - Test CPU @ 2.00GHz",
        "+ USB devices",
        "  - Acme Tablet",
    };
    EXPECT_EQ(lines, expected);
    // With none of the sources present, the text is empty, not a lone header.
    EXPECT_EQ(HardwareText(root_ + "/none", root_ + "/none", root_ + "/none"), "");
}

// The live sections against the system's own tools.
TEST(ReportPlugins, LiveSectionsMatchTheSystemTools) {
    RegisterStandardReportPlugins();
    const auto processes = FindBugReportPlugin("processes");
    ASSERT_TRUE(processes && processes->ownSection);
    const auto psIds = [] {
        std::set<unsigned long> ids;
        for (const std::string& line : linesOf(RunCommand("ps -e -o pid="))) {
            ids.insert(std::stoul(line));
        }
        return ids;
    };
    // A process may start or end during the listing, so only ids that ps shows both before and
    // after must be present.
    const auto before = psIds();
    const auto processLines = linesOf(RunBugReportPlugin(*processes));
    const auto after = psIds();
    std::map<unsigned long, std::string> listed;
    for (std::size_t i = 1; i < processLines.size(); ++i) {
        listed[std::stoul(processLines[i].substr(0, processLines[i].find(' ')), nullptr, 16)] =
            processLines[i];
    }
    // Every process that lived through the listing is in it.
    for (const unsigned long id : before) {
        if (after.count(id)) {
            EXPECT_TRUE(listed.count(id)) << id;
        }
    }
    EXPECT_NE(listed[static_cast<unsigned long>(getpid())].find("crashreport_tests"),
              std::string::npos);

    const auto modules = linesOf(RunBugReportPlugin(*FindBugReportPlugin("modules")));
    ASSERT_GT(modules.size(), 3u);
    EXPECT_EQ(modules[0].substr(0, 6), "handle");
    const std::string mapsText = ReadFile("/proc/self/maps");
    for (std::size_t i = 1; i < modules.size(); ++i) {
        // Each row holds the 16-digit start address, the module name from column 17 on, and the
        // folder as its last field.
        const std::string handle = modules[i].substr(0, 16);
        // The maps file writes the address without leading zeros.
        const std::string start = handle.substr(handle.find_first_not_of('0'));
        const std::string name = modules[i].substr(17, modules[i].find(' ', 17) - 17);
        const auto at = mapsText.find(start + "-");
        ASSERT_NE(at, std::string::npos) << modules[i];
        // The maps name the file a soname link points at (libelf.so.1 -> libelf-0.188.so).
        const std::string folder = modules[i].substr(modules[i].find_last_of(' ') + 1);
        std::error_code error;
        const std::string file =
            std::filesystem::canonical(folder + "/" + name, error).filename().string();
        const std::string mapsLine = mapsText.substr(at, mapsText.find('\n', at) - at);
        EXPECT_TRUE(mapsLine.find(name) != std::string::npos ||
                    (!error && mapsLine.find(file) != std::string::npos))
            << modules[i];
    }

    // lspci -mm gives the class as the first quoted field of each line.
    const std::string lspci = RunCommand("lspci -mm 2>/dev/null");
    const std::string hardware = RunBugReportPlugin(*FindBugReportPlugin("hardware"));
    for (const std::string& line : linesOf(lspci)) {
        const auto open = line.find('"');
        const std::string cls = line.substr(open + 1, line.find('"', open + 1) - open - 1);
        // Classes containing '[' are skipped. Every other class must appear as its own group
        // header ending in CR LF.
        if (cls.find('[') == std::string::npos) {
            EXPECT_NE(hardware.find("+ " + cls + "\r\n"), std::string::npos) << cls;
        }
    }
    // Once the plugins are unregistered, lookups return nothing.
    UnregisterStandardReportPlugins();
    EXPECT_FALSE(FindBugReportPlugin("hardware"));
}

} // namespace
