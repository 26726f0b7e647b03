#pragma once

#include "engine/Types.h"

#include <optional>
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

    // The engine repainted the colour panels' pictures, shapes or markers.
    virtual void colorPanelsChanged() {}
    // The colour dialog, starting at `initial`; nothing when it was cancelled.
    virtual std::optional<TColor> chooseColor(TColor initial) {
        (void)initial;
        return std::nullopt;
    }
    // The main window's tool setter and the tool it last replaced.
    virtual void setTool(int tool, bool force) { (void)tool, (void)force; }
    virtual int previousTool() const { return 0; }
};
