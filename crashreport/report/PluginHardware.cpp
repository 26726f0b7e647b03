/*
 * Builds the hardware section's text from devices in the PCI, USB, block, input and display
 * folders under a sysfs root, plus processors from a cpuinfo file. addDevice keeps classes, and
 * the devices within each class, in case-folded order as they arrive. PCI names come from the id
 * list when it has them; otherwise generic text is built from the ids.
 */
#include "crashreport/report/ReportPlugins.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/system/SystemFiles.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

struct Device {
    std::string text;
    std::string driverVersion;
};

struct DeviceClass {
    std::string text;
    std::vector<Device> devices;
};

// The names of the PCI id list: vendors, devices of a vendor, classes and subclasses.
struct PciNames {
    std::map<std::string, std::string> vendors; // "8086"
    std::map<std::string, std::string> devices; // "8086:1237"
    std::map<std::string, std::string> classes; // "06" and "0600"
};

PciNames readPciNames(const std::string& path) {
    PciNames names;
    std::ifstream file(path);
    std::string vendor;
    std::string classCode;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Class lines look like "C 06  name" and vendor lines like "8086  name". Lines with one
        // leading tab follow them: "\t1237  name" for a device, "\t00  name" for a subclass. A
        // class or vendor line clears the other, so a tabbed line belongs to whichever came last.
        // Lines with two tabs are skipped.
        if (line.compare(0, 2, "C ") == 0 && line.size() > 6) {
            classCode = line.substr(2, 2);
            vendor.clear();
            names.classes[classCode] = line.substr(6);
        } else if (line[0] != '\t' && line.size() > 6) {
            vendor = line.substr(0, 4);
            classCode.clear();
            names.vendors[vendor] = line.substr(6);
        } else if (line.size() > 7 && line[0] == '\t' && line[1] != '\t') {
            if (!vendor.empty()) {
                names.devices[vendor + ":" + line.substr(1, 4)] = line.substr(7);
            } else if (!classCode.empty()) {
                names.classes[classCode + line.substr(1, 2)] = line.substr(5);
            }
        }
    }
    return names;
}

std::string firstLine(const std::string& path) {
    return TrimmedText(ReadFirstLine(path));
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            // Dot entries are skipped and the names are sorted, so each folder is walked in a
            // fixed order. A folder that can't be opened gives no entries.
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string lowerHex(const std::string& text, std::size_t digits) {
    // Drops a "0x" prefix, lowers the case and keeps at most the given number of digits, e.g.
    // "0x030000" with 6 gives "030000".
    std::string hex = LowerText(text.compare(0, 2, "0x") == 0 ? text.substr(2) : text);
    return hex.size() > digits ? hex.substr(0, digits) : hex;
}

// The version an out-of-tree driver states; the kernel's own drivers state none.
std::string driverVersion(const std::string& sysRoot, const std::string& deviceFolder) {
    char target[PATH_MAX];
    // One byte is held back because readlink does not terminate the text. A missing link or an
    // error gives an empty version.
    const ssize_t n = readlink((deviceFolder + "/driver").c_str(), target, sizeof target - 1);
    if (n <= 0) {
        return {};
    }
    const std::string driver = ExtractName(std::string(target, static_cast<std::size_t>(n)));
    return firstLine(sysRoot + "/module/" + driver + "/version");
}

// Classes in order without regard to case; a device goes before the first one not below it.
void addDevice(std::vector<DeviceClass>& classes, const std::string& classText, Device device) {
    auto at = std::find_if(classes.begin(), classes.end(), [&](const DeviceClass& c) {
        return CompareTextFolded(c.text, classText) >= 0;
    });
    // A class whose folded text matches but whose exact text differs gets its own entry, placed
    // before the existing one.
    if (at == classes.end() || at->text != classText) {
        at = classes.insert(at, DeviceClass{classText, {}});
    }
    auto& devices = at->devices;
    // A new device goes before any that compare equal, so equal names end up in reverse order of
    // arrival.
    const auto before = std::find_if(devices.begin(), devices.end(), [&](const Device& d) {
        return CompareTextFolded(d.text, device.text) >= 0;
    });
    devices.insert(before, std::move(device));
}

void addPciDevices(std::vector<DeviceClass>& classes, const std::string& sysRoot,
                   const PciNames& names) {
    const std::string bus = sysRoot + "/bus/pci/devices";
    for (const std::string& entry : entriesOf(bus)) {
        const std::string folder = bus + "/" + entry;
        const std::string code = lowerHex(firstLine(folder + "/class"), 6);
        const std::string vendor = lowerHex(firstLine(folder + "/vendor"), 4);
        const std::string device = lowerHex(firstLine(folder + "/device"), 4);
        if (code.size() < 4 || vendor.empty()) {
            continue;
        }
        // The first four digits of the class code name the subclass and the first two the base
        // class. E.g. "030000" looks up "0300", then "03", and otherwise falls back to "Class
        // 0300".
        const auto subclass = names.classes.find(code.substr(0, 4));
        const auto baseClass = names.classes.find(code.substr(0, 2));
        const std::string classText = subclass != names.classes.end() ? subclass->second
                                      : baseClass != names.classes.end()
                                          ? baseClass->second
                                          : "Class " + code.substr(0, 4);
        const auto vendorName = names.vendors.find(vendor);
        const auto deviceName = names.devices.find(vendor + ":" + device);
        // Unknown ids become "Vendor 1234" and "Device 5678". A known vendor with an unknown
        // device gives the vendor name followed by "Device 5678".
        std::string text =
            vendorName != names.vendors.end() ? vendorName->second : "Vendor " + vendor;
        text += " " + (deviceName != names.devices.end() ? deviceName->second : "Device " + device);
        addDevice(classes, classText, {text, driverVersion(sysRoot, folder)});
    }
}

void addUsbDevices(std::vector<DeviceClass>& classes, const std::string& sysRoot) {
    const std::string bus = sysRoot + "/bus/usb/devices";
    for (const std::string& entry : entriesOf(bus)) {
        const std::string folder = bus + "/" + entry;
        const std::string vendor = firstLine(folder + "/idVendor");
        // Entry names with a colon, such as "1-1:1.0", are skipped, as is any entry without a
        // vendor id.
        if (vendor.empty() || entry.find(':') != std::string::npos) {
            continue; // interfaces of a device
        }
        std::string text =
            TrimmedText(firstLine(folder + "/manufacturer") + " " + firstLine(folder + "/product"));
        // With neither manufacturer nor product text, the ids are used instead, e.g. "Device
        // 1234:5678".
        if (text.empty()) {
            text = "Device " + vendor + ":" + firstLine(folder + "/idProduct");
        }
        addDevice(classes, "USB devices", {text, driverVersion(sysRoot, folder)});
    }
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Whole disks that stand on hardware: partitions are volumes, and a disk without a device
// (loop, RAM, mapper) is the kernel's own.
void addDiskDrives(std::vector<DeviceClass>& classes, const std::string& sysRoot) {
    const std::string folder = sysRoot + "/class/block";
    for (const std::string& entry : entriesOf(folder)) {
        const std::string disk = folder + "/" + entry;
        const std::string device = disk + "/device";
        // The partition file and the device link decide which entries count. The entry name, e.g.
        // "sda", is the last resort for the text.
        if (exists(disk + "/partition") || !exists(device)) {
            continue;
        }
        // A virtio disk states only a vendor id and a memory card only a name.
        const std::string model = firstLine(device + "/model");
        const std::string text = model.empty()
                                     ? firstLine(device + "/name")
                                     : TrimmedText(firstLine(device + "/vendor") + " " + model);
        addDevice(classes, "Disk drives",
                  {text.empty() ? entry : text, driverVersion(sysRoot, device)});
    }
}

// Keyboards, mice, buttons and the like; devices a program made (under the virtual devices)
// are left out.
void addInputDevices(std::vector<DeviceClass>& classes, const std::string& sysRoot) {
    const std::string folder = sysRoot + "/class/input";
    for (const std::string& entry : entriesOf(folder)) {
        const std::string input = folder + "/" + entry;
        const std::string name = firstLine(input + "/name");
        char real[PATH_MAX];
        // realpath follows the class link to the device's real folder, where program-made devices
        // lie under /devices/virtual/. An entry without a name, or whose link can't be resolved,
        // is skipped.
        if (name.empty() || !realpath(input.c_str(), real) ||
            std::string(real).find("/devices/virtual/") != std::string::npos) {
            continue;
        }
        addDevice(classes, "Input devices", {name, driverVersion(sysRoot, input + "/device")});
    }
}

// The monitor's own name from its display data (the descriptor tagged 0xfc), if it gives one.
std::string monitorName(const std::string& edid) {
    constexpr std::size_t descriptors[] = {54, 72, 90, 108};
    for (const std::size_t at : descriptors) {
        // Tries each of the four 18-byte descriptor slots. A display descriptor starts with two
        // zero bytes and carries its tag in the fourth byte; a slot the data is too short for is
        // skipped.
        if (edid.size() < at + 18 || edid[at] != 0 || edid[at + 1] != 0 ||
            static_cast<unsigned char>(edid[at + 3]) != 0xfc) {
            continue;
        }
        // The name holds at most 13 bytes and ends at a newline when it is shorter; the rest is
        // trimmed.
        const std::string text = edid.substr(at + 5, 13);
        return TrimmedText(text.substr(0, text.find('\n')));
    }
    return {};
}

// Connected monitors, by their name or else by the connector they hang on.
void addMonitors(std::vector<DeviceClass>& classes, const std::string& sysRoot) {
    const std::string folder = sysRoot + "/class/drm";
    for (const std::string& entry : entriesOf(folder)) {
        const std::string connector = folder + "/" + entry;
        if (firstLine(connector + "/status") != "connected") {
            continue;
        }
        const std::string name = monitorName(ReadWholeFile(connector + "/edid"));
        // Takes the text after the connector's first dash, e.g. "card0-HDMI-A-1" gives "HDMI-A-1".
        // With no dash, the whole entry name is used.
        const std::string port = entry.substr(entry.find('-') + 1);
        addDevice(classes, "Monitors", {name.empty() ? "Monitor on " + port : name, {}});
    }
}

// One entry per processor, by the name the kernel gives it.
void addProcessors(std::vector<DeviceClass>& classes, const std::string& cpuInfo) {
    std::ifstream file(cpuInfo);
    // Every "model name" line adds an entry, so a file that repeats the model once per processor
    // lists it that many times.
    for (std::string line; std::getline(file, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && TrimmedText(line.substr(0, colon)) == "model name") {
            addDevice(classes, "Processors", {TrimmedText(line.substr(colon + 1)), {}});
        }
    }
}

} // namespace

std::string HardwareText(const std::string& sysRoot, const std::string& pciIds,
                         const std::string& cpuInfo) {
    std::vector<DeviceClass> classes;
    // Every source adds into the same sorted class list, so the call order here affects only the
    // order of devices with equal names.
    addPciDevices(classes, sysRoot, readPciNames(pciIds));
    addUsbDevices(classes, sysRoot);
    addDiskDrives(classes, sysRoot);
    addInputDevices(classes, sysRoot);
    addMonitors(classes, sysRoot);
    addProcessors(classes, cpuInfo);
    std::string text;
    for (const DeviceClass& deviceClass : classes) {
        // Class lines start with "+ " and device lines with "  - ", separated by CR LF with none
        // at the end, e.g. "+ Monitors" followed by "  - Monitor on HDMI-A-1". The result is empty
        // when no device was found.
        text += (text.empty() ? "+ " : "\r\n+ ") + deviceClass.text;
        for (const Device& device : deviceClass.devices) {
            text += "\r\n  - " + device.text;
            if (!device.driverVersion.empty()) {
                text += " (driver " + device.driverVersion + ")";
            }
        }
    }
    return text;
}
