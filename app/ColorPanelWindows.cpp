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
#include <cassert>

namespace {

constexpr int markerSide = 11;
constexpr QSize smallestField{8, 8};

// A marker on the Color Select field: a ring for the left button's colour, a square for the
// right one's, in black and white so that it shows on every hue.
class ColorSelectMarker : public QWidget {
public:
    ColorSelectMarker(const char* name, bool round, QWidget* field)
        : QWidget(field), round_(round) {
        setObjectName(QString::fromLatin1(name));
        resize(markerSide, markerSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect outer = rect().adjusted(0, 0, -1, -1);
        const QRect inner = outer.adjusted(1, 1, -1, -1);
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

PanelModifiers panelModifiers(Qt::KeyboardModifiers keys) {
    return {.shift = keys.testFlag(Qt::ShiftModifier),
            .ctrl = keys.testFlag(Qt::ControlModifier),
            .alt = keys.testFlag(Qt::AltModifier)};
}

// The hexadecimal colour after '=' of a custom-colour entry ("ColorB=80FF00").
TColor customColorOf(const std::string& entry) {
    const std::size_t equals = entry.find('=');
    return equals == std::string::npos
               ? 0xFFFFFF
               : TColor(std::stoul(entry.substr(equals + 1), nullptr, 16) & 0xFFFFFF);
}

QWidget* pictureNamed(QWidget& form, const char* name) {
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(name));
    assert(widget && "a colour panel's picture is missing");
    return widget;
}

} // namespace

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

ColorPanelWindows::ColorPanelWindows(QWidget& form) : QObject(&form) {
    colorWindow_ = pictureNamed(form, names::colorPicture);
    shading_ = pictureNamed(form, names::colorShadingPicture);
    usedColors_ = pictureNamed(form, names::usedColorsPicture);
    mixer_ = pictureNamed(form, names::mixerPicture);
    shapes_[0] = pictureNamed(form, names::mixerShapes[0]);
    shapes_[1] = pictureNamed(form, names::mixerShapes[1]);
    colorSelect_ = pictureNamed(form, names::colorSelectPicture);
    markers_[0] = new ColorSelectMarker(names::colorSelectMarkers[0], true, colorSelect_);
    markers_[1] = new ColorSelectMarker(names::colorSelectMarkers[1], false, colorSelect_);
    for (QWidget* widget : {colorWindow_, shading_, usedColors_, mixer_, shapes_[0], shapes_[1],
                            colorSelect_, markers_[0], markers_[1]}) {
        widget->installEventFilter(this);
    }
}

void ColorPanelWindows::showPanelState() {
    const TAppSettings& s = vars().services.appSettings;
    const TColor mixerColors[] = {s.mixerColor1, s.mixerColor2};
    for (int i = 0; i < 2; ++i) {
        QPalette palette = shapes_[i]->palette();
        palette.setColor(QPalette::Window, qColorOf(mixerColors[i]));
        palette.setColor(QPalette::WindowText, qColorOf(mixerShapePen(mixerColors[i])));
        shapes_[i]->setPalette(palette);
    }
    const ColorPanelState& panels = vars().caches.colorPanels;
    const TPoint centres[] = {panels.primaryMarker, panels.secondaryMarker};
    for (int i = 0; i < 2; ++i) {
        markers_[i]->move(centres[i].x - markerSide / 2, centres[i].y - markerSide / 2);
        markers_[i]->raise();
    }
}

bool ColorPanelWindows::fitColorSelectField(QSize room) {
    const QSize size = room.expandedTo(smallestField);
    Bitmap32& field = vars().caches.colorPanels.colorSelect;
    if (size == QSize(field.width(), field.height())) {
        return false;
    }
    field.setSize(size.width(), size.height());
    return true;
}

std::optional<TColor> ColorPanelWindows::chooseColor(QWidget* parent, TColor initial) {
    const std::vector<std::string>& custom = vars().caches.colorPanels.customColors;
    for (int i = 0; i < QColorDialog::customCount() && i < int(custom.size()); ++i) {
        QColorDialog::setCustomColor(i, qColorOf(customColorOf(custom[std::size_t(i)])));
    }
    QColorDialog dialog(qColorOf(initial), parent);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return tColorOf(dialog.selectedColor());
}

bool ColorPanelWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    if (!globalsReady() || !vars().doc.project) {
        return false;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    const QPoint pos = mouse.position().toPoint();
    const TPoint point = tPointOf(pos);
    // The second press of a double click comes as the double click.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const PanelButton button = panelButton(mouse.button());
    if (watched == colorSelect_) {
        colorSelectMouse(type, mouse, point);
    } else if (watched == markers_[0] || watched == markers_[1]) {
        const QWidget* marker = static_cast<QWidget*>(watched);
        colorSelectMouse(type, mouse, markerPointToField(tPointOf(marker->pos()), point, {}));
    } else if (press && watched == colorWindow_) {
        colorWindowMouseDown(point, QGuiApplication::styleHints()->mouseDoubleClickInterval());
    } else if (press && watched == shading_) {
        shadingMouseDown(point, button, panelModifiers(mouse.modifiers()));
    } else if (press && watched == usedColors_) {
        usedColorsMouseDown(point, button, panelModifiers(mouse.modifiers()));
    } else if (press && watched == mixer_) {
        mixerMouseDown(point, button);
    } else if (press && (watched == shapes_[0] || watched == shapes_[1])) {
        mixerShapeMouseDown(watched == shapes_[0] ? 1 : 2, button);
    } else if (type == QEvent::MouseButtonRelease &&
               (watched == shading_ || watched == usedColors_ || watched == mixer_)) {
        returnToPreviousTool();
    } else {
        return false;
    }
    return true;
}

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
