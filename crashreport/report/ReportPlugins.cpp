/*
 * Registers the three standard report sections as bug-report plugins, each filling its text from
 * ModulesText, ProcessesText or HardwareText. Registration and removal both go through the one
 * names table, so they name the same plugins.
 */
#include "crashreport/report/ReportPlugins.h"

#include "crashreport/report/BugReportPlugins.h"

namespace {
const char* const names[] = {"modules", "processes", "hardware"};
} // namespace

void RegisterStandardReportPlugins() {
    RegisterBugReportPlugin(
        names[0], "list of loaded modules", [](std::string& text) { text = ModulesText(); }, true);
    RegisterBugReportPlugin(
        names[1], "list of running processes", [](std::string& text) { text = ProcessesText(); },
        true);
    RegisterBugReportPlugin(
        names[2], "list of installed hardware", [](std::string& text) { text = HardwareText(); },
        true);
}

void UnregisterStandardReportPlugins() {
    for (const char* name : names) {
        UnregisterBugReportPlugin(name);
    }
}
