#pragma once

#include <string>

// The "modules", "processes" and "hardware" report sections. Registered by the reporter's
// start-up, unregistered at its end.
void RegisterStandardReportPlugins();
void UnregisterStandardReportPlugins();

// The section texts; the roots of /proc, /sys, the PCI names and the processor list can be
// other files in tests.
std::string ModulesText();
std::string ProcessesText(const std::string& procRoot = "/proc");
// PCI and USB devices, disk drives, input devices, connected monitors and processors.
std::string HardwareText(const std::string& sysRoot = "/sys",
                         const std::string& pciIds = "/usr/share/misc/pci.ids",
                         const std::string& cpuInfo = "/proc/cpuinfo");
// A process's nice value and scheduling policy as a priority name.
std::string PriorityName(bool known, int nice, int policy);
