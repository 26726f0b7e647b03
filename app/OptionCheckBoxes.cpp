#include "app/OptionCheckBoxes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr OptionCheckBox boxes[] = {
    {"SpTBXCheckBox6", "Use Layers For Icon", &TAppSettings::useLayersForIcon, false,
     OptionEffect::refreshViews},
    {"SpTBXCheckBox7", "Hide Hints", &TAppSettings::hideHints, false,
     OptionEffect::hintsVisibility},
    {"SpTBXCheckBox8", "Always use Default Cursor", &TAppSettings::defaultCursorOnly, false,
     OptionEffect::boardCursor},
    {"SpTBXCheckBox11", "Create Sample Layers", &TAppSettings::createSampleLayers, false,
     OptionEffect::none},
    {"SpTBXCheckBox12", "Hide Tile Background", &TAppSettings::hideTileBackground, false,
     OptionEffect::tileBackground},
    {"SpTBXCheckBox13", "Hide Time", &TAppSettings::showWorkTime, true, OptionEffect::workTimeMenu},
    {"SpTBXCheckBox5", "Show on Start", &TAppSettings::showTipsOnStart, false, OptionEffect::none},
    {"SpTBXCheckBox9", "Associate file extension *.vlp (requires administrator rights)",
     &TAppSettings::fileTypeLinked, false, OptionEffect::fileAssociation},
};

} // namespace

std::span<const OptionCheckBox> optionCheckBoxes() {
    return boxes;
}

const OptionCheckBox* findOptionCheckBox(const char* objectName) {
    const auto found = std::find_if(std::begin(boxes), std::end(boxes), [&](const auto& box) {
        return std::strcmp(box.objectName, objectName) == 0;
    });
    return found == std::end(boxes) ? nullptr : found;
}

bool isOptionChecked(const TAppSettings& settings, const OptionCheckBox& box) {
    return settings.*box.field != box.inverted;
}

void storeOption(TAppSettings& settings, const OptionCheckBox& box, bool checked) {
    settings.*box.field = checked != box.inverted;
}
