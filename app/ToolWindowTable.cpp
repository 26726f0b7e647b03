#include "app/ToolWindowTable.h"

#include <algorithm>
#include <array>

namespace {

// The Color Palette's size follows its picture: 20 swatches of 16 pixels and a frame, plus 24.
constexpr int paletteSide = 20 * 16 + 2;

constexpr std::array<ToolWindowEntry, 19> entries{{
    {1, "SpTBXToolWindow1", "Layer List", "LayerPanel1", "Layer List", {205, 154}, false},
    {2, "SpTBXToolWindow2", "Animation", "AnimationPreview1", "Animation", {120, 126}, false},
    {3, "SpTBXToolWindow3", "Sprite Sheet", "PreviewPanel1", "Sprite Sheet", {74, 154}, false},
    {4, "SpTBXToolWindow4", "Color", "DrawColor1", "Color", {81, 81}, false},
    {5, "SpTBXToolWindow5", "Used Colors", "ImageColorPalette1", "Used Colors", {302, 102}, false},
    {6,
     "SpTBXToolWindow6",
     "Color Shading",
     "RangeChartofColor1",
     "Color Shading",
     {197, 92},
     false},
    {7, "SpTBXToolWindow7", "Icon", "IconPanel1", "Icon", {74, 58}, false},
    {8, "SpTBXToolWindow8", "Notice Board", "InfoPanel1", "Notice Board", {300, 80}, false},
    {9, "SpTBXToolWindow9", "Filter", "Filter1", "Filter", {200, 225}, false},
    {10, "SpTBXToolWindow10", "Tool Settings", "ToolSettings1", "Tool Settings", {220, 210}, false},
    {11, "SpTBXToolWindow11", "Color Mixer", "ColorMixer1", "Color Mixer", {300, 50}, false},
    {12,
     "SpTBXToolWindow12",
     "Did you know...?",
     "Didyouknow1",
     "Did you know...?",
     {400, 160},
     true},
    {13, "SpTBXToolWindow13", "Color Select", "ColorSelect1", "Color Select", {300, 200}, false},
    {14, "SpTBXToolWindow14", "New Version Available", nullptr, nullptr, {226, 112}, true},
    {15, "SpTBXToolWindow15", "About", "About1", "About...", {300, 165}, true},
    {16, "SpTBXToolWindow16", "Info Window", "ShowHelp1", "Help Window", {300, 200}, false},
    {17, "SpTBXToolWindow17", "Animate!", "Animation1", "Animate!", {207, 200}, false},
    {18, "SpTBXToolWindow18", "Tile Preview", "TilePreview1", "Tile Preview", {226, 250}, false},
    {20,
     "SpTBXToolWindow20",
     "Color Palette",
     "ColorPalette1",
     "Color Palette",
     {paletteSide, paletteSide + 24},
     false},
}};

constexpr std::array<const char*, 25> componentOrder{
    "TBDock1",           "TBDock2",           "TBDock3",           "TBDock4",
    "SpTBXToolWindow1",  "SpTBXToolWindow2",  "SpTBXToolWindow3",  "SpTBXToolWindow4",
    "SpTBXToolWindow5",  "SpTBXToolWindow6",  "SpTBXToolWindow7",  "SpTBXToolWindow8",
    "SpTBXToolWindow9",  "SpTBXToolWindow10", "SpTBXToolWindow11", "SpTBXToolWindow12",
    "SpTBXToolWindow13", "SpTBXToolWindow14", "SpTBXToolWindow15", "SpTBXToolWindow16",
    "SpTBXToolWindow17", "SpTBXToolWindow18", "SpTBXToolWindow20", "TBToolbar1",
    "TBToolbar2"};

} // namespace

std::span<const ToolWindowEntry> toolWindowEntries() {
    return entries;
}

const ToolWindowEntry* toolWindowEntry(int number) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const ToolWindowEntry& s) { return s.number == number; });
    return found == entries.end() ? nullptr : &*found;
}

std::span<const char* const> persistedComponentOrder() {
    return componentOrder;
}
