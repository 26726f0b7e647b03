#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Which mode-bound tool windows an image mode allows, and its buttons.
struct ModeWindows {
    bool animate = false;     // "Animate!"
    bool icon = false;        // "Icon"
    bool tilePreview = false; // "Tile Preview"
    bool animation = false;   // "Animation"
    bool tileBackground = false;
    // The Animation window's next and previous frame buttons and its Animate Row button; unset
    // keeps them as they are.
    int frameButtons = -1;
    int animateRowButton = -1;
};

ModeWindows modeWindows(std::uint8_t imageMode);

// The mode-bound tool windows (SpTBXToolWindow<number>) with whether `allowed` lets them show.
struct ModeWindow {
    int number;
    bool allowed;
};
std::array<ModeWindow, 4> modeBoundWindows(const ModeWindows& allowed);
// False only for a mode-bound window that the mode does not allow.
bool windowAllowed(const ModeWindows& allowed, int number);
// The mode-bound tool windows that `mode` allows and `previousMode` did not.
std::vector<int> windowsTheModeBrings(std::uint8_t previousMode, std::uint8_t mode);
