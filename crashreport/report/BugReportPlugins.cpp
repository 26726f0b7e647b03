/*
 * Keeps one process-wide list of report plug-ins behind a single mutex, in registration order.
 * Duplicate names are kept, and lookups return the first match. Lookups hand out copies, so a
 * callback runs outside the lock.
 */
#include "crashreport/report/BugReportPlugins.h"

#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex registryLock;
// A function-local static, so the list exists before the first registration, even one made from
// another static initializer.
std::vector<TBugReportPlugin>& registry() {
    static std::vector<TBugReportPlugin> plugins;
    return plugins;
}
} // namespace

void RegisterBugReportPlugin(const std::string& name, const std::string& description,
                             TBugReportPluginCallback callback, bool ownSection) {
    const std::lock_guard guard(registryLock);
    registry().push_back({name, description, std::move(callback), ownSection});
}

void UnregisterBugReportPlugin(const std::string& name) {
    const std::lock_guard guard(registryLock);
    auto& plugins = registry();
    const auto found = std::find_if(plugins.begin(), plugins.end(),
                                    [&](const TBugReportPlugin& p) { return p.name == name; });
    if (found != plugins.end()) {
        plugins.erase(found);
    }
}

std::optional<TBugReportPlugin> FindBugReportPlugin(const std::string& name) {
    const std::lock_guard guard(registryLock);
    for (const TBugReportPlugin& plugin : registry()) {
        if (plugin.name == name) {
            return plugin;
        }
    }
    return std::nullopt;
}

std::vector<TBugReportPlugin> ListedBugReportPlugins(const std::string& list, bool ownSection) {
    std::vector<TBugReportPlugin> listed;
    // Items are numbered from 1. A name that is not registered, or is of the other kind, is
    // skipped, and a name listed twice is added twice. Each lookup takes the lock on its own.
    for (int i = 1, count = CountItems(list, '|'); i <= count; ++i) {
        const auto plugin = FindBugReportPlugin(GetListItem(list, i, '|'));
        if (plugin && plugin->ownSection == ownSection) {
            listed.push_back(*plugin);
        }
    }
    return listed;
}

std::string RunBugReportPlugin(const TBugReportPlugin& plugin) {
    std::string text;
    if (plugin.callback) {
        plugin.callback(text);
    }
    return text;
}
