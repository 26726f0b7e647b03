#pragma once

#include "engine/ColorPanelInput.h"
#include "engine/Types.h"

#include <QEvent>
#include <QObject>
#include <QSize>
#include <array>
#include <optional>

class QMouseEvent;
class QWidget;

// The panels' name for a mouse button: any but the left and right one counts as the middle.
PanelButton panelButton(Qt::MouseButton button);

// The pictures of the colour tool windows, and the Color Mixer's two shapes.
struct ColorPanelPictures {
    QWidget* color = nullptr;
    QWidget* shading = nullptr;
    QWidget* usedColors = nullptr;
    QWidget* mixer = nullptr;
    std::array<QWidget*, 2> mixerShapes{};
    QWidget* colorSelect = nullptr;
};

// The colour tool windows' own widgets beside the engine's pictures: the mouse on the Color
// window, Color Shading, Used Colors, the Color Mixer with its two shapes, and the Color Select
// field with its two markers; and the colour dialog with its custom colours.
class ColorPanelWindows : public QObject {
    Q_OBJECT
public:
    // Makes the markers on the Color Select field.
    ColorPanelWindows(QObject& parent, const ColorPanelPictures& pictures);

    // The shapes take the mixer colours and the markers their places from the engine.
    void showPanelState();
    // The Color Select field takes the room inside its window's margins; false when it has that
    // size already, and keeps its picture.
    static bool fitColorSelectField(QSize room);
    // The colour dialog over `parent`, starting at `initial`, with the custom colours the engine
    // keeps; nothing when it is cancelled.
    static std::optional<TColor> chooseColor(QWidget* parent, TColor initial);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void colorSelectMouse(QEvent::Type type, const QMouseEvent& mouse, TPoint fieldPoint);

    ColorPanelPictures pictures_;
    std::array<QWidget*, 2> markers_{};
};
