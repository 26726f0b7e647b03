/*
 * Moves the main window's placement and each layout component's placement between a LayoutForm and
 * the settings file. Saving copies the window bounds, state and name into the settings, then
 * builds one record per component and hands both to saveSettingsFile. Loading reads the file
 * first, and places the window and its components only when the stored form name matches this
 * form's name. Components find their records by name, and the first match wins. Both directions
 * pass every record through fieldsOfKind, so fields a kind does not use keep the values of a
 * default-constructed TLayoutRecord.
 */
#include "app/SettingsLayout.h"

#include <algorithm>

namespace {

void keepPlacedBounds(TLayoutRecord& kept, const TLayoutRecord& layout) {
    kept.left = layout.left;
    kept.top = layout.top;
    kept.width = layout.width;
    kept.height = layout.height;
}

void keepDocking(TLayoutRecord& kept, const TLayoutRecord& layout) {
    kept.floatingX = layout.floatingX;
    kept.floatingY = layout.floatingY;
    kept.floating = layout.floating;
    // A floating record leaves dockName at its default, so only a docked component stores or
    // receives a dock name.
    if (!layout.floating) {
        kept.dockName = layout.dockName;
    }
    kept.dockPosition = layout.dockPosition;
    kept.dockRow = layout.dockRow;
    kept.visible = layout.visible;
}

const TLayoutRecord* firstLayoutNamed(const std::vector<TLayoutRecord>& layouts,
                                      const std::string& name) {
    const auto found = std::find_if(layouts.begin(), layouts.end(),
                                    [&](const TLayoutRecord& l) { return l.name == name; });
    return found == layouts.end() ? nullptr : &*found;
}

} // namespace

TLayoutRecord fieldsOfKind(LayoutKind kind, const TLayoutRecord& layout) {
    // Starts from a default record and always copies the name, so the result can still be matched
    // by name whatever the kind.
    TLayoutRecord kept;
    kept.name = layout.name;
    switch (kind) {
    case LayoutKind::TabbedNotebook:
        kept.activePage = layout.activePage;
        break;
    case LayoutKind::Dock:
        keepPlacedBounds(kept, layout);
        break;
    case LayoutKind::ToolWindow:
        keepPlacedBounds(kept, layout);
        keepDocking(kept, layout);
        kept.clientHeight = layout.clientHeight;
        kept.clientWidth = layout.clientWidth;
        break;
    case LayoutKind::Toolbar:
        keepPlacedBounds(kept, layout);
        keepDocking(kept, layout);
        kept.floatingWidth = layout.floatingWidth;
        break;
    }
    return kept;
}

void saveSettingsAndLayout(const LayoutForm& form, TAppSettings& settings,
                           const std::string& fileName) {
    const WindowPlacement placement = form.placement();
    settings.windowState = placement.state;
    settings.windowLeft = placement.left;
    settings.windowTop = placement.top;
    settings.windowWidth = placement.width;
    settings.windowHeight = placement.height;
    settings.mainFormName = form.name();

    std::vector<TLayoutRecord> layouts;
    for (const LayoutComponent* component : form.layoutComponents()) {
        TLayoutRecord layout = component->layout();
        // The name is set from the component before filtering, because the record is keyed by it
        // when the file is loaded.
        layout.name = component->name();
        layouts.push_back(fieldsOfKind(component->kind(), layout));
    }
    saveSettingsFile(fileName, settings, layouts);
}

SettingsFileRead loadSettingsAndLayout(LayoutForm& form, TAppSettings& settings,
                                       const std::string& fileName) {
    std::vector<TLayoutRecord> layouts;
    const SettingsFileRead read = loadSettingsFile(fileName, settings, layouts);
    // A failed read, or a file saved from a window of another name, returns the read result
    // without placing the window or any component.
    if (!read || settings.mainFormName != form.name()) {
        return read;
    }
    // The fields go in WindowPlacement's order (left, top, width, height, state), the same fields
    // the save step read from placement().
    form.applyPlacement({settings.windowLeft, settings.windowTop, settings.windowWidth,
                         settings.windowHeight, settings.windowState});
    for (LayoutComponent* component : form.layoutComponents()) {
        if (const TLayoutRecord* layout = firstLayoutNamed(layouts, component->name())) {
            // Filtering again on load means a record of the same name, written for another kind,
            // passes only the fields this component's kind uses.
            component->applyLayout(fieldsOfKind(component->kind(), *layout));
        }
    }
    return read;
}
