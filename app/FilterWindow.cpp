#include "app/FilterWindow.h"

#include "app/ObjectNames.h"
#include "engine/Board.h"
#include "engine/ColorFilters.h"
#include "engine/Vars.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSlider>

namespace {

template <typename W> W* control(QMainWindow& form, const char* name) {
    return form.findChild<W*>(QString::fromLatin1(name));
}

void connectButton(QMainWindow& form, const char* name, void (*command)()) {
    QObject::connect(control<QAbstractButton>(form, name), &QAbstractButton::clicked, &form,
                     [command] {
                         if (globalsReady() && vars().doc.project) {
                             command();
                         }
                     });
}

} // namespace

FilterWindow::FilterWindow(QMainWindow& form) : QObject(&form) {
    for (int i = 0; i < 3; ++i) {
        sliders_[std::size_t(i)] = control<QSlider>(form, names::shiftSliders[i]);
        edits_[std::size_t(i)] = control<QLineEdit>(form, names::shiftEdits[i]);
        connect(sliders_[std::size_t(i)], &QSlider::valueChanged, this,
                &FilterWindow::slidersChanged);
        sliders_[std::size_t(i)]->installEventFilter(this);
        connect(edits_[std::size_t(i)], &QLineEdit::textEdited, this,
                [this, i] { editChanged(i); });
        connect(edits_[std::size_t(i)], &QLineEdit::editingFinished, this,
                &FilterWindow::rewriteEdits);
    }
    strength_ = control<QSlider>(form, names::edgeStrengthSlider);
    connect(control<QAbstractButton>(form, names::applyShiftButton), &QAbstractButton::clicked,
            this, [this] { applyColorChanger(); });
    connect(control<QCheckBox>(form, names::onlyCurrentColorBox), &QCheckBox::clicked, this,
            [](bool checked) { vars().services.appSettings.filterOnlyCurrentColor = checked; });
    connect(control<QAbstractButton>(form, names::applyEdgeButton), &QAbstractButton::clicked, this,
            [this] {
                if (vars().doc.project) {
                    applyFilterToWorking(strength_->value());
                }
            });
    connectButton(form, names::reducePaletteButton, reducePalette);
    connectButton(form, names::pixelateIconButton, pixelateIcon);
    connectButton(form, names::foregroundToBackgroundButton, foregroundToBackground);
    connectButton(form, names::clearIconButton, clearIcon);
}

ColorShift FilterWindow::sliderShift() const {
    return {sliders_[0]->value(), sliders_[1]->value(), sliders_[2]->value()};
}

bool FilterWindow::onlyCurrentColor() const {
    return vars().services.appSettings.filterOnlyCurrentColor;
}

void FilterWindow::slidersChanged() {
    if (!globalsReady() || !vars().doc.project) {
        return;
    }
    if (changer_.change(sliderShift(), onlyCurrentColor())) {
        rewriteEdits();
    }
}

void FilterWindow::editChanged(int index) {
    QSlider* slider = sliders_[std::size_t(index)];
    slider->setValue(sliderPositionOfText(edits_[std::size_t(index)]->text(), slider->minimum(),
                                          slider->maximum(), slider->value()));
}

void FilterWindow::rewriteEdits() {
    for (std::size_t i = 0; i < 3; ++i) {
        const QString shown = QString::number(sliders_[i]->value());
        if (edits_[i]->text() != shown) {
            edits_[i]->setText(shown);
        }
    }
}

void FilterWindow::applyColorChanger() {
    if (!globalsReady() || !vars().doc.project) {
        return;
    }
    changer_.apply(sliderShift(), onlyCurrentColor());
    for (QSlider* slider : sliders_) {
        const QSignalBlocker quiet(slider);
        slider->setValue(0);
    }
    rewriteEdits();
}

// Enter on a colour slider applies the change.
bool FilterWindow::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            applyColorChanger();
            return true;
        }
    }
    return false;
}
