/*
 * Converts between a Qt top-level window and a stored WindowPlacement. placementOf reads the
 * normal-state bounds and the state. applyPlacement clears the state first, so the bounds land on
 * the normal geometry. It then checks the stored numbers against the coordinate range and against
 * the screens, keeps the title bar on screen, and sets the stored state last.
 */
#include "app/WindowPlacement.h"

#include "engine/AppSettings.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {

// Minimised is tested before maximised because a minimised window that was maximised can carry
// both flags; it is stored as minimised.
WindowPlacement::State stateOf(Qt::WindowStates states) {
    if (states & Qt::WindowMinimized) {
        return WindowPlacement::minimised;
    }
    if (states & Qt::WindowMaximized) {
        return WindowPlacement::maximised;
    }
    return WindowPlacement::normal;
}

// Any other stored number, such as 7 from a damaged file, falls back to the normal state.
Qt::WindowState qtStateOf(std::uint8_t state) {
    switch (state) {
    case WindowPlacement::minimised:
        return Qt::WindowMinimized;
    case WindowPlacement::maximised:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState;
    }
}

// Outside it the bounds' right and bottom edges could not even be computed.
bool withinDisplay(const WindowPlacement& placement) {
    const auto coordinate = [](std::int32_t v) {
        return v >= windowCoordinateMin && v <= windowCoordinateMax;
    };
    // Width and height must be positive, so the default 0 by 0 placement is rejected and the
    // window keeps its own bounds.
    const auto size = [](std::int32_t v) { return v > 0 && v <= windowCoordinateMax; };
    return coordinate(placement.left) && coordinate(placement.top) && size(placement.width) &&
           size(placement.height);
}

// Returns the first screen whose available area overlaps the bounds at all, or null when they
// touch no screen.
const QScreen* screenReachedBy(const QRect& bounds) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(bounds)) {
            return screen;
        }
    }
    return nullptr;
}

void setNormalBounds(QWidget& window, QRect bounds) {
    if (const QScreen* screen = screenReachedBy(bounds)) {
        // Only the top moves, and the height is kept. With an available top of 0 and a title bar
        // of 30, a stored top of 0 becomes 30, while a top of 100 stays.
        const int titleTop = screen->availableGeometry().top() +
                             window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        bounds.moveTop(std::max(bounds.top(), titleTop));
        window.setGeometry(bounds);
    }
}

} // namespace

WindowPlacement placementOf(const QWidget& window) {
    // When normalGeometry is not valid, the current geometry is saved instead.
    const QRect bounds =
        window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    return {bounds.left(), bounds.top(), bounds.width(), bounds.height(),
            stateOf(window.windowState())};
}

void applyPlacement(QWidget& window, const WindowPlacement& placement) {
    const Qt::WindowState state = qtStateOf(placement.state);
    if (window.isVisible() && window.isMaximized() && state == Qt::WindowMaximized) {
        return;
    }
    // Clearing the state first makes the setGeometry below change the normal bounds, not those of
    // a maximised or minimised window.
    window.setWindowState(Qt::WindowNoState);
    if (withinDisplay(placement)) {
        setNormalBounds(window,
                        QRect(placement.left, placement.top, placement.width, placement.height));
    }
    window.setWindowState(state);
}
