#pragma once

#include "engine/Types.h"

#include <string>

// What the status line shows.
struct StatusLook {
    std::string text;
    TColor background = 0;
    TColor textColor = 0;
    friend bool operator==(const StatusLook&, const StatusLook&) = default;
};

// Everything the engine asks of the windows. The application implements it; tests fake it.
// Calls come on the GUI thread only.
class EngineView {
public:
    virtual ~EngineView() = default;
    virtual void showStatus(const StatusLook& look) { (void)look; }
    // The tool colours changed; `updateShading` also rebuilds the shading chart.
    virtual void drawColorPanels(bool updateShading) { (void)updateShading; }
};
