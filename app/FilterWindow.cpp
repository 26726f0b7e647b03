/*
 * Wires the filter window's controls to the colour filters. The three shift sliders and their
 * edits mirror each other: moving a slider previews the shift through changer_ and rewrites the
 * edits, and typing in an edit moves its slider. Apply commits the shift through changer_, then
 * zeroes the sliders without signals and rewrites the edits. The other buttons run whole-project
 * filters and do nothing while no project is open.
 */
#include "app/FilterWindow.h"

#include "engine/Board.h"
#include "engine/ColorFilters.h"
#include "engine/Vars.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

namespace {

// A filter of the whole project: nothing happens while no project is open.
void connectFilter(QAbstractButton* button, QObject* context, void (*filter)()) {
    // The filter function is captured by value; the context object ends the connection when the
    // FilterWindow is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, context, [filter] {
        if (globalsReady() && vars().doc.project) {
            filter();
        }
    });
}

} // namespace

FilterWindow::FilterWindow(QObject& parent, const FilterControls& controls,
                           QAbstractButton& clearIconButton)
    : QObject(&parent), controls_(controls) {
    // Each of the three slider and edit pairs is connected the same way, with its index captured
    // by value.
    for (int i = 0; i < 3; ++i) {
        QSlider* slider = controls_.shiftSliders[std::size_t(i)];
        QLineEdit* edit = controls_.shiftEdits[std::size_t(i)];
        connect(slider, &QSlider::valueChanged, this, &FilterWindow::slidersChanged);
        // So Enter on a slider reaches eventFilter.
        slider->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, i] { editChanged(i); });
        // When editing ends, every edit is rewritten from its slider, so text that did not become
        // a slider value is replaced.
        connect(edit, &QLineEdit::editingFinished, this, &FilterWindow::rewriteEdits);
    }
    connect(controls_.applyShift, &QAbstractButton::clicked, this, [this] { applyColorChanger(); });
    connect(controls_.onlyCurrentColor, &QCheckBox::clicked, this,
            [](bool checked) { vars().services.appSettings.filterOnlyCurrentColor = checked; });
    // Checks only that a project is open, not globalsReady.
    connect(controls_.applyEdge, &QAbstractButton::clicked, this, [this] {
        if (vars().doc.project) {
            applyFilterToWorking(controls_.edgeStrength->value());
        }
    });
    connectFilter(controls_.reducePalette, this, reducePalette);
    connectFilter(controls_.pixelateIcon, this, pixelateIcon);
    connectFilter(controls_.foregroundToBackground, this, foregroundToBackground);
    connectFilter(&clearIconButton, this, clearIcon);
}

// The three slider values, in slider order.
ColorShift FilterWindow::sliderShift() const {
    const auto& sliders = controls_.shiftSliders;
    return {sliders[0]->value(), sliders[1]->value(), sliders[2]->value()};
}

// Read from the settings, which the checkbox writes on each click.
bool FilterWindow::onlyCurrentColor() const {
    return vars().services.appSettings.filterOnlyCurrentColor;
}

void FilterWindow::slidersChanged() {
    if (!globalsReady() || !vars().doc.project) {
        return;
    }
    // The edits are rewritten only when change returns true.
    if (changer_.change(sliderShift(), onlyCurrentColor())) {
        rewriteEdits();
    }
}

void FilterWindow::editChanged(int index) {
    QSlider* slider = controls_.shiftSliders[std::size_t(index)];
    // The parse gets the slider's range and current value; setting the slider emits valueChanged
    // when the value differs, which runs the preview.
    slider->setValue(sliderPositionOfText(controls_.shiftEdits[std::size_t(index)]->text(),
                                          slider->minimum(), slider->maximum(), slider->value()));
}

void FilterWindow::rewriteEdits() {
    for (std::size_t i = 0; i < 3; ++i) {
        const QString shown = QString::number(controls_.shiftSliders[i]->value());
        // Text that already matches is left alone, so an edit being typed in is not reset when it
        // agrees with its slider.
        if (controls_.shiftEdits[i]->text() != shown) {
            controls_.shiftEdits[i]->setText(shown);
        }
    }
}

void FilterWindow::applyColorChanger() {
    if (!globalsReady() || !vars().doc.project) {
        return;
    }
    // The shift is applied before the sliders are reset.
    changer_.apply(sliderShift(), onlyCurrentColor());
    for (QSlider* slider : controls_.shiftSliders) {
        // Blocking keeps the reset to zero from reaching slidersChanged, which would otherwise
        // preview a zero shift through changer_.
        const QSignalBlocker quiet(slider);
        slider->setValue(0);
    }
    // The blocked sliders sent no signals, so the edits are set to their new values here.
    rewriteEdits();
}

// Enter on a colour slider applies the change.
bool FilterWindow::eventFilter(QObject*, QEvent* event) {
    // Acts on the key release only; returning true keeps that release from the slider.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            applyColorChanger();
            return true;
        }
    }
    return false;
}
