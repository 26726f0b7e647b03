/*
 * Keeps one constant table of option check boxes, each tying a widget name and caption to a bool
 * field of TAppSettings, an inversion flag and an effect. Around the table sit a lookup by name
 * and read and write helpers.
 */
#include "app/OptionCheckBoxes.h"

#include "app/ObjectNames.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr OptionCheckBox boxes[] = {
    {names::useLayersForIconBox, "Use Layers For Icon", &TAppSettings::useLayersForIcon, false,
     OptionEffect::refreshViews},
    {names::hideHintsBox, "Hide Hints", &TAppSettings::hideHints, false,
     OptionEffect::hintsVisibility},
    {names::defaultCursorBox, "Always use Default Cursor", &TAppSettings::defaultCursorOnly, false,
     OptionEffect::boardCursor},
    {names::sampleLayersBox, "Create Sample Layers", &TAppSettings::createSampleLayers, false,
     OptionEffect::none},
    {names::hideTileBackgroundBox, "Hide Tile Background", &TAppSettings::hideTileBackground, false,
     OptionEffect::tileBackground},
    {names::hideTimeBox, "Hide Time", &TAppSettings::showWorkTime, true,
     OptionEffect::workTimeMenu},
    {names::showTipsBox, "Show on Start", &TAppSettings::showTipsOnStart, false,
     OptionEffect::none},
    {names::associateFilesBox, "Associate file extension *.vlp (requires administrator rights)",
     &TAppSettings::fileTypeLinked, false, OptionEffect::fileAssociation},
};

} // namespace

std::span<const OptionCheckBox> optionCheckBoxes() {
    return boxes;
}

const OptionCheckBox* findOptionCheckBox(const char* objectName) {
    // strcmp needs a non-null name; matching is exact and case-sensitive, and the first match
    // wins.
    const auto found = std::find_if(std::begin(boxes), std::end(boxes), [&](const auto& box) {
        return std::strcmp(box.objectName, objectName) == 0;
    });
    // The pointer is into the static table, so it stays valid for the whole run.
    return found == std::end(boxes) ? nullptr : found;
}

bool isOptionChecked(const TAppSettings& settings, const OptionCheckBox& box) {
    // For Hide Time, inverted is true, so a showWorkTime of true reads as unchecked.
    return settings.*box.field != box.inverted;
}

void storeOption(TAppSettings& settings, const OptionCheckBox& box, bool checked) {
    // Reverses isOptionChecked, so a stored state reads back unchanged.
    settings.*box.field = checked != box.inverted;
}
