#pragma once

#include "app/CommandTable.h"

#include <QSize>
#include <optional>
#include <span>

// One tool window of the main window: its name (also its help topic), caption, the command that
// shows it and default client size (or outer size where `outerSize`).
struct ToolWindowEntry {
    int number; // SpTBXToolWindow<number>
    const char* objectName;
    const char* caption;
    std::optional<CommandId> command; // none: no menu item
    QSize defaultSize;
    bool outerSize;
};

std::span<const ToolWindowEntry> toolWindowEntries();
const ToolWindowEntry* toolWindowEntry(int number);

// The main window's saved components in their fixed order, which is the order of the layout
// records in the settings file: the docks, the tool windows, the toolbars.
std::span<const char* const> persistedComponentOrder();
