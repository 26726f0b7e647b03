#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

WindowPlacement::State stateOf(Qt::WindowStates states) {
    if (states & Qt::WindowMinimized) {
        return WindowPlacement::minimised;
    }
    if (states & Qt::WindowMaximized) {
        return WindowPlacement::maximised;
    }
    return WindowPlacement::normal;
}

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

bool reachesAScreen(const QRect& bounds) {
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
        return screen->availableGeometry().intersects(bounds);
    });
}

} // namespace

WindowPlacement placementOf(const QWidget& window) {
    const QRect bounds =
        window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    return {bounds.left(), bounds.top(), bounds.width(), bounds.height(),
            stateOf(window.windowState())};
}

void applyPlacement(QWidget& window, const WindowPlacement& placement) {
    window.setWindowState(Qt::WindowNoState);
    const QRect bounds(placement.left, placement.top, placement.width, placement.height);
    if (!bounds.isEmpty() && reachesAScreen(bounds)) {
        window.setGeometry(bounds);
    }
    window.setWindowState(qtStateOf(placement.state));
}
