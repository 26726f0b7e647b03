#pragma once

#include "app/WindowPlacement.h"
#include "engine/SettingsFile.h"

#include <string>
#include <vector>

// The four kinds of main-window component whose placement the settings file keeps.
enum class LayoutKind { TabbedNotebook, Dock, ToolWindow, Toolbar };

// One dock, toolbar, tool window or tabbed notebook, keyed by its name.
class LayoutComponent {
public:
    virtual ~LayoutComponent() = default;
    virtual std::string name() const = 0;
    virtual LayoutKind kind() const = 0;
    // Its placement now; only the fields of its kind count.
    virtual TLayoutRecord layout() const = 0;
    // Takes the fields of its kind, in the order its kind needs them; a dock name that names
    // no dock of the window leaves it where it is.
    virtual void applyLayout(const TLayoutRecord& layout) = 0;
};

// The window whose placement and components the settings file keeps.
class LayoutForm {
public:
    virtual ~LayoutForm() = default;
    virtual std::string name() const = 0;
    virtual WindowPlacement placement() const = 0;
    // Sets the normal bounds first, then the state.
    virtual void applyPlacement(const WindowPlacement& placement) = 0;
    // In the window's component order, which is the order of the layout records in the file.
    virtual std::vector<LayoutComponent*> layoutComponents() const = 0;
};

// The fields a component of `kind` stores; the others are zero, and the dock name is kept only
// while docked.
TLayoutRecord fieldsOfKind(LayoutKind kind, const TLayoutRecord& layout);

// Stores the window's placement and name in `settings`, then writes the record and one layout
// record per component to `fileName`. Throws std::runtime_error.
void saveSettingsAndLayout(const LayoutForm& form, TAppSettings& settings,
                           const std::string& fileName);
// Replaces `settings` from `fileName`. Only a file saved from a window of the same name places
// the window and its components; each component takes the first record of its name, and one
// without a record keeps its placement.
SettingsFileRead loadSettingsAndLayout(LayoutForm& form, TAppSettings& settings,
                                       const std::string& fileName);
