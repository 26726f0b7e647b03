#pragma once

#include <QSize>
#include <span>

// One tool window of the main window: its name (also its help topic), caption, View-menu item
// and default client size (or outer size where `outerSize`).
struct ToolWindowEntry {
    int number; // SpTBXToolWindow<number>
    const char* objectName;
    const char* caption;
    const char* menuItem; // nullptr: no View-menu item
    const char* menuCaption;
    QSize defaultSize;
    bool outerSize;
};

std::span<const ToolWindowEntry> toolWindowEntries();
const ToolWindowEntry* toolWindowEntry(int number);

// The docks around the board: top, bottom, left, right.
inline constexpr const char* dockNames[] = {"TBDock1", "TBDock2", "TBDock3", "TBDock4"};

// The main window's saved components in their fixed order, which is the order of the layout
// records in the settings file: the docks, the tool windows, the toolbars.
std::span<const char* const> persistedComponentOrder();
