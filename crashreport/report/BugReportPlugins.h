#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A report plug-in fills its text into the string it is given (cleared first).
using TBugReportPluginCallback = std::function<void(std::string& text)>;

struct TBugReportPlugin {
    std::string name;
    std::string description;
    TBugReportPluginCallback callback;
    bool ownSection = false; // a section of its own, else one header field
};

// The process-wide registry, in registration order; names compare exactly.
void RegisterBugReportPlugin(const std::string& name, const std::string& description,
                             TBugReportPluginCallback callback, bool ownSection);
// Removes the first plug-in of that name, if any.
void UnregisterBugReportPlugin(const std::string& name);
std::optional<TBugReportPlugin> FindBugReportPlugin(const std::string& name);
// The registered plug-ins of the given kind named in a "|"-separated list, in its order.
std::vector<TBugReportPlugin> ListedBugReportPlugins(const std::string& list, bool ownSection);
// The callback's text.
std::string RunBugReportPlugin(const TBugReportPlugin& plugin);
