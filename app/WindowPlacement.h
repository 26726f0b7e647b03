#pragma once

#include <cstdint>

class QWidget;

// A top-level window's bounds in normal state, whatever its state, and that state.
struct WindowPlacement {
    enum State : std::uint8_t { normal = 0, minimised = 1, maximised = 2 };

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t state = normal;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Bounds are the client area, as Qt sets and reports it.
WindowPlacement placementOf(const QWidget& window);
// Sets the normal bounds, then the state. Bounds that are empty, outside the display's range or
// reach no screen (a file from another machine) leave the window's own bounds; bounds whose title
// bar would lie above the screen (the default layout's (0, 0)) come down by a title bar's height. A
// shown window that is to stay maximised keeps its bounds: the window manager would take it out of
// the maximised state and back, and a window that ends at the size it had is never told its size
// again, so it would keep painting only the normal bounds.
void applyPlacement(QWidget& window, const WindowPlacement& placement);
