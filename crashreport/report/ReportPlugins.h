#pragma once

#include <string>

// The "modules", "processes" and "hardware" report sections. Registered by the reporter's
// start-up, unregistered at its end.
void RegisterStandardReportPlugins();
void UnregisterStandardReportPlugins();

// The section texts; the roots of /proc, /sys and the PCI names can be other folders in tests.
std::string ModulesText();
std::string ProcessesText(const std::string& procRoot = "/proc");
std::string HardwareText(const std::string& sysRoot = "/sys",
                         const std::string& pciIds = "/usr/share/misc/pci.ids");
// A process's nice value and scheduling policy as a priority name.
std::string PriorityName(bool known, int nice, int policy);
