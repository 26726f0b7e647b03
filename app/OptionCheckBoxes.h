#pragma once

#include "engine/AppSettings.h"

#include <span>

// What the main window does beyond storing the option in the record.
enum class OptionEffect {
    none,
    refreshViews,    // refreshAllViews
    hintsVisibility, // hint label, status line and hint window
    boardCursor,     // setBoardCursor applies it at once
    tileBackground,  // the tile background panel
    workTimeMenu,    // the work-time menu item and its text
    fileAssociation, // runs the file-association helper
};

// An option check box of the Tool Settings window that writes the record when the mouse
// button is released over it.
struct OptionCheckBox {
    const char* objectName;
    const char* caption;
    bool TAppSettings::*field;
    bool inverted; // checked stores false
    OptionEffect effect;
};

std::span<const OptionCheckBox> optionCheckBoxes();
const OptionCheckBox* findOptionCheckBox(const char* objectName);

bool isOptionChecked(const TAppSettings& settings, const OptionCheckBox& box);
void storeOption(TAppSettings& settings, const OptionCheckBox& box, bool checked);
