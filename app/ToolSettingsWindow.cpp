#include "app/ToolSettingsWindow.h"

#include "app/ObjectNames.h"
#include "engine/Board.h"
#include "engine/ColorPanels.h"
#include "engine/Vars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>

namespace {

template <typename W> W* control(QMainWindow& form, const char* name) {
    return form.findChild<W*>(QString::fromLatin1(name));
}

// Settings change only once the program's state exists (start-up sets the controls before).
bool ready() {
    return globalsReady();
}

void refreshViews() {
    if (vars().doc.project) {
        refreshAllViews(true, false);
    }
}

} // namespace

ToolSettingsWindow::ToolSettingsWindow(QMainWindow& form) : QObject(&form) {
    auto* brushLabel = control<QLabel>(form, names::brushSizeLabel);
    connect(control<QSlider>(form, names::brushSizeSlider), &QSlider::valueChanged, this,
            [brushLabel](int position) {
                brushLabel->setText(QStringLiteral("%1 px").arg(position));
                if (ready()) {
                    vars().services.appSettings.brushSize = position;
                }
            });
    auto* rangeLabel = control<QLabel>(form, names::gradeRangeLabel);
    connect(control<QSlider>(form, names::gradeRangeSlider), &QSlider::valueChanged, this,
            [rangeLabel](int position) {
                rangeLabel->setText(QStringLiteral("Range (%1%)").arg(position));
                if (ready()) {
                    vars().services.appSettings.gradeRange = position;
                }
            });
    // The slider shows the mixer's bands, one more than its steps, both ways.
    connect(control<QSlider>(form, names::mixerStepsSlider), &QSlider::valueChanged, this,
            [](int position) {
                if (ready()) {
                    vars().services.appSettings.mixerSteps = position - 1;
                    vars().caches.colorPanels.mixerPending = true;
                }
            });
    const struct {
        const char* name;
        bool TAppSettings::*field;
        void (*effect)();
    } boxes[] = {
        {names::brushAfterSelectBox, &TAppSettings::brushAfterColorSelect, [] {}},
        {names::rightClickAlphaBox, &TAppSettings::alphaOnRightClick,
         [] { drawColorPanels(false); }},
        {names::gradeTwoByTwoBox, &TAppSettings::gradeTwoByTwo, [] {}},
        {names::showGridBox, &TAppSettings::showGrid, refreshViews},
    };
    for (const auto& box : boxes) {
        connect(control<QCheckBox>(form, box.name), &QCheckBox::clicked, this,
                [field = box.field, effect = box.effect](bool checked) {
                    vars().services.appSettings.*field = checked;
                    effect();
                });
    }
    const struct {
        const char* name;
        TColor TAppSettings::*field;
        void (*effect)();
    } colours[] = {
        {names::alphaColorList, &TAppSettings::alphaColor,
         [] {
             drawColorPanels(false);
             refreshViews();
         }},
        {names::gridColorList, &TAppSettings::gridColor, refreshViews},
    };
    for (const auto& colour : colours) {
        auto* box = control<QComboBox>(form, colour.name);
        connect(box, &QComboBox::activated, this,
                [box, field = colour.field, effect = colour.effect](int index) {
                    vars().services.appSettings.*field = box->itemData(index).value<TColor>();
                    effect();
                });
    }
}
