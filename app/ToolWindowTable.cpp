/*
 * Holds the fixed table of the main window's tool windows and hands it out three ways: the whole
 * table as a span, a lookup by window number, and the order in which the docks, tool windows and
 * the two toolbars are saved. The saved order is built at compile time from the dock names and
 * this table. A window added to the table therefore also gets its place among the layout records,
 * and moving an entry shifts that order for every settings file.
 */
#include "app/ToolWindowTable.h"

#include "app/ObjectNames.h"

#include <algorithm>
#include <array>

namespace {

// The Color Palette's size follows its picture: 20 swatches of 16 pixels and a frame, plus 24.
constexpr int paletteSide = 20 * 16 + 2;

using enum CommandId;
namespace n = names;

// Numbers run 1 to 18 and then 20, with no 19, so a number is not an index and lookups must go
// through toolWindowEntry. Entry 14 has no command and so no menu item. The three entries marked
// true (12, 14, 15) give an outer size, not a client size.
constexpr std::array<ToolWindowEntry, 19> entries{{
    {1, n::layerListWindow, "Layer List", ShowLayerList, {205, 154}, false},
    {2, n::animationWindow, "Animation", ShowAnimation, {120, 126}, false},
    {3, n::spriteSheetWindow, "Sprite Sheet", ShowSpriteSheet, {74, 154}, false},
    {4, n::colorWindow, "Color", ShowColor, {81, 81}, false},
    {5, n::usedColorsWindow, "Used Colors", ShowUsedColors, {302, 102}, false},
    {6, n::colorShadingWindow, "Color Shading", ShowColorShading, {197, 92}, false},
    {7, n::iconWindow, "Icon", ShowIcon, {74, 58}, false},
    {8, n::noticeBoardWindow, "Notice Board", ShowNoticeBoard, {300, 80}, false},
    {9, n::filterWindow, "Filter", ShowFilter, {200, 225}, false},
    {10, n::toolSettingsWindow, "Tool Settings", ShowToolSettings, {220, 210}, false},
    {11, n::colorMixerWindow, "Color Mixer", ShowColorMixer, {300, 50}, false},
    {12, n::tipsWindow, "Did you know...?", ShowTips, {400, 160}, true},
    {13, n::colorSelectWindow, "Color Select", ShowColorSelect, {300, 200}, false},
    {14, n::newVersionWindow, "New Version Available", std::nullopt, {226, 112}, true},
    {15, n::aboutWindow, "About", About, {300, 165}, true},
    {16, n::infoWindow, "Info Window", ShowHelp, {300, 200}, false},
    {17, n::animateWindow, "Animate!", ShowAnimate, {207, 200}, false},
    {18, n::tilePreviewWindow, "Tile Preview", ShowTilePreview, {226, 250}, false},
    {20,
     n::colorPaletteWindow,
     "Color Palette",
     ShowColorPalette,
     {paletteSide, paletteSide + 24},
     false},
}};

// The docks, the tool windows in the order of their numbers, the toolbars.
constexpr auto componentOrder = [] {
    // Sized exactly for every dock name, one slot per table entry and the two toolbars, so the
    // writes below fill each slot and leave none empty.
    std::array<const char*, std::size(n::dockNames) + entries.size() + 2> order{};
    auto next = std::copy(std::begin(n::dockNames), std::end(n::dockNames), order.begin());
    for (const ToolWindowEntry& entry : entries) {
        *next++ = entry.objectName;
    }
    *next++ = n::navigationBar;
    *next = n::toolSelectBar;
    return order;
}();

} // namespace

std::span<const ToolWindowEntry> toolWindowEntries() {
    return entries;
}

// Linear search of the 19 entries by their number field. A number the table lacks, such as 19 or
// 0, gives null; otherwise the pointer is into the static table and stays valid for the program's
// life.
const ToolWindowEntry* toolWindowEntry(int number) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const ToolWindowEntry& s) { return s.number == number; });
    return found == entries.end() ? nullptr : &*found;
}

// The span views the compile-time array, so every call returns the same order without building it
// again.
std::span<const char* const> persistedComponentOrder() {
    return componentOrder;
}
