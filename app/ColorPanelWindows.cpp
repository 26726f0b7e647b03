/*
 * Routes mouse input from the colour tool windows' pictures to the engine's panel handlers, and
 * keeps the Qt widgets in step with the engine's panel state. The constructor makes the two Color
 * Select markers as children of the field and installs this object as the event filter on every
 * picture, shape and marker, so eventFilter sees their mouse events first. It turns Qt's buttons,
 * modifiers and positions into the engine's types and picks a handler by which widget was hit.
 * showPanelState copies the mixer colours and marker centres from the engine's caches, so it is
 * called after the engine changes them. fitColorSelectField and chooseColor work on the engine's
 * caches directly and need no instance.
 */
#include "app/ColorPanelWindows.h"

#include "app/ColorConvert.h"
#include "app/ObjectNames.h"
#include "engine/ColorPanelInput.h"
#include "engine/ColorPanels.h"
#include "engine/Vars.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWidget>

namespace {

// The side is odd, so a marker has a middle pixel. showPanelState subtracts markerSide / 2 = 5, so
// a centre at (40, 20) puts the marker's corner at (35, 15).
constexpr int markerSide = 11;
// The Color Select field never gets smaller than this, however little room its window gives.
constexpr QSize smallestField{8, 8};

// A marker on the Color Select field: a ring for the left button's colour, a square for the
// right one's, in black and white so that it shows on every hue.
class ColorSelectMarker : public QWidget {
public:
    // The marker is a child of the field, so it moves with the field, its position is in field
    // coordinates, and the field deletes it.
    ColorSelectMarker(const char* name, bool round, QWidget* field)
        : QWidget(field), round_(round) {
        setObjectName(QString::fromLatin1(name));
        resize(markerSide, markerSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A QPainter outline reaches one pixel past a rectangle's width. Shrinking by one keeps
        // the black frame inside the 11-pixel widget, and the white frame lies one pixel within
        // it.
        const QRect outer = rect().adjusted(0, 0, -1, -1);
        const QRect inner = outer.adjusted(1, 1, -1, -1);
        // Black is drawn first and white inside it, giving two nested one-pixel frames.
        for (const auto& [frame, colour] : {std::pair{outer, Qt::black}, {inner, Qt::white}}) {
            painter.setPen(colour);
            if (round_) {
                painter.drawEllipse(frame);
            } else {
                painter.drawRect(frame);
            }
        }
    }

private:
    bool round_;
};

// Only Shift, Control and Alt reach the engine; any other modifier is dropped.
PanelModifiers panelModifiers(Qt::KeyboardModifiers keys) {
    return {.shift = keys.testFlag(Qt::ShiftModifier),
            .ctrl = keys.testFlag(Qt::ControlModifier),
            .alt = keys.testFlag(Qt::AltModifier)};
}

// The hexadecimal colour after '=' of a custom-colour entry ("ColorB=80FF00").
TColor customColorOf(const std::string& entry) {
    // An entry without '=' gives white. Otherwise the text after '=' is read as hex and masked to
    // its low 24 bits, so "ColorB=80FF00" gives 0x80FF00.
    const std::size_t equals = entry.find('=');
    return equals == std::string::npos
               ? 0xFFFFFF
               : TColor(std::stoul(entry.substr(equals + 1), nullptr, 16) & 0xFFFFFF);
}

} // namespace

// A mouse move reports Qt::NoButton, which also falls to Middle here.
PanelButton panelButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return PanelButton::Left;
    case Qt::RightButton:
        return PanelButton::Right;
    default:
        return PanelButton::Middle;
    }
}

ColorPanelWindows::ColorPanelWindows(QObject& parent, const ColorPanelPictures& pictures)
    : QObject(&parent), pictures_(pictures) {
    QWidget* field = pictures_.colorSelect;
    markers_[0] = new ColorSelectMarker(names::colorSelectMarkers[0], true, field);
    markers_[1] = new ColorSelectMarker(names::colorSelectMarkers[1], false, field);
    // The markers get the filter too, so a press that lands on a marker rather than the field
    // still reaches the Color Select handlers.
    for (QWidget* widget :
         {pictures_.color, pictures_.shading, pictures_.usedColors, pictures_.mixer,
          pictures_.mixerShapes[0], pictures_.mixerShapes[1], field, markers_[0], markers_[1]}) {
        widget->installEventFilter(this);
    }
}

void ColorPanelWindows::showPanelState() {
    const TAppSettings& s = vars().services.appSettings;
    const TColor mixerColors[] = {s.mixerColor1, s.mixerColor2};
    for (std::size_t i = 0; i < 2; ++i) {
        QWidget* shape = pictures_.mixerShapes[i];
        // The palette is copied, changed and set back: Window fills the shape, and WindowText is
        // the pen that mixerShapePen picks for that colour.
        QPalette palette = shape->palette();
        palette.setColor(QPalette::Window, qColorOf(mixerColors[i]));
        palette.setColor(QPalette::WindowText, qColorOf(mixerShapePen(mixerColors[i])));
        shape->setPalette(palette);
    }
    const ColorPanelState& panels = vars().caches.colorPanels;
    const TPoint centres[] = {panels.primaryMarker, panels.secondaryMarker};
    for (std::size_t i = 0; i < 2; ++i) {
        markers_[i]->move(centres[i].x - markerSide / 2, centres[i].y - markerSide / 2);
        // Raising keeps each marker above the field's other children.
        markers_[i]->raise();
    }
}

bool ColorPanelWindows::fitColorSelectField(QSize room) {
    // Each side is at least 8, so a room of 5×300 gives 8×300.
    const QSize size = room.expandedTo(smallestField);
    Bitmap32& field = vars().caches.colorPanels.colorSelect;
    // An unchanged size returns before setSize, so the field's picture is left as it is.
    if (size == QSize(field.width(), field.height())) {
        return false;
    }
    field.setSize(size.width(), size.height());
    return true;
}

std::optional<TColor> ColorPanelWindows::chooseColor(QWidget* parent, TColor initial) {
    const std::vector<std::string>& custom = vars().caches.colorPanels.customColors;
    // Only as many entries as both the dialog's custom slots and the engine's list hold are
    // copied; the rest of either is ignored. QColorDialog's custom colours are shared by every
    // colour dialog in the application.
    for (int i = 0; i < QColorDialog::customCount() && i < int(custom.size()); ++i) {
        QColorDialog::setCustomColor(i, qColorOf(customColorOf(custom[std::size_t(i)])));
    }
    QColorDialog dialog(qColorOf(initial), parent);
    dialog.setObjectName(QString::fromLatin1(names::colorDialog));
    // This forces Qt's own widget dialog, so the dialog named above is the one that is shown.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // tColorOf drops the chosen colour's alpha.
    return tColorOf(dialog.selectedColor());
}

// Returning true consumes the event, so the watched widget does not also handle it. Returning
// false passes it on as usual.
bool ColorPanelWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    // Mouse events pass through untouched until the globals exist and a project is open.
    if (!globalsReady() || !vars().doc.project) {
        return false;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    const QPoint pos = mouse.position().toPoint();
    const TPoint point = tPointOf(pos);
    // The second press of a double click comes as the double click.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const PanelButton button = panelButton(mouse.button());
    // The Color Select field gets every mouse type (press, move and release), so a drag is
    // followed. The other pictures react only to presses, apart from the releases handled below.
    if (watched == pictures_.colorSelect) {
        colorSelectMouse(type, mouse, point);
    } else if (watched == markers_[0] || watched == markers_[1]) {
        const QWidget* marker = static_cast<QWidget*>(watched);
        // A marker's event position is relative to the marker. It is mapped back to the field
        // using the marker's top-left corner in the field.
        colorSelectMouse(type, mouse, markerPointToField(tPointOf(marker->pos()), point, {}));
    } else if (press && watched == pictures_.color) {
        // The Color window gets the platform's double-click interval in milliseconds along with
        // the press.
        colorWindowMouseDown(point, QGuiApplication::styleHints()->mouseDoubleClickInterval());
    } else if (press && watched == pictures_.shading) {
        shadingMouseDown(point, button, panelModifiers(mouse.modifiers()));
    } else if (press && watched == pictures_.usedColors) {
        usedColorsMouseDown(point, button, panelModifiers(mouse.modifiers()));
    } else if (press && watched == pictures_.mixer) {
        mixerMouseDown(point, button);
    } else if (press &&
               (watched == pictures_.mixerShapes[0] || watched == pictures_.mixerShapes[1])) {
        // The engine numbers the mixer shapes 1 and 2, not 0 and 1.
        mixerShapeMouseDown(watched == pictures_.mixerShapes[0] ? 1 : 2, button);
    } else if (type == QEvent::MouseButtonRelease &&
               (watched == pictures_.shading || watched == pictures_.usedColors ||
                watched == pictures_.mixer)) {
        // A release on Color Shading, Used Colors or the Color Mixer hands control back to the
        // engine's previous tool.
        returnToPreviousTool();
    } else {
        // Anything else, such as a move over the Color window, is left to the widget.
        return false;
    }
    return true;
}

// A press and a double click both go to mouse-down, because eventFilter lets only these four event
// types reach this point.
void ColorPanelWindows::colorSelectMouse(QEvent::Type type, const QMouseEvent& mouse,
                                         TPoint point) {
    if (type == QEvent::MouseMove) {
        colorSelectMouseMove(point);
    } else if (type == QEvent::MouseButtonRelease) {
        colorSelectMouseUp(point);
    } else {
        colorSelectMouseDown(point, panelButton(mouse.button()), panelModifiers(mouse.modifiers()));
    }
}
