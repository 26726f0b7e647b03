/*
 * Connects each control of the tool-settings window to a field of the application settings. The
 * sliders update their labels every time but write the setting only once globalsReady holds, so
 * values set during start-up only show. Check boxes and colour lists are driven by small tables
 * that pair a control with a settings member pointer and an effect function, which runs right
 * after the write.
 */
#include "app/ToolSettingsWindow.h"

#include "app/ToolWindowControls.h"
#include "engine/Board.h"
#include "engine/ColorPanels.h"
#include "engine/Vars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

namespace {

// Settings change only once the program's state exists (start-up sets the controls before).
bool ready() {
    return globalsReady();
}

// Views are refreshed only when a project is loaded; otherwise the setting is just stored.
void refreshViews() {
    if (vars().doc.project) {
        refreshAllViews(true, false);
    }
}

} // namespace

ToolSettingsWindow::ToolSettingsWindow(QObject& parent, const ToolSettingsControls& controls)
    : QObject(&parent) {
    connect(controls.brushSize, &QSlider::valueChanged, this,
            [brushLabel = controls.brushSizeLabel](int position) {
                // The label is updated even before ready(), so values set at start-up are shown.
                brushLabel->setText(QStringLiteral("%1 px").arg(position));
                if (ready()) {
                    vars().services.appSettings.brushSize = position;
                }
            });
    connect(controls.gradeRange, &QSlider::valueChanged, this,
            [rangeLabel = controls.gradeRangeLabel](int position) {
                rangeLabel->setText(QStringLiteral("Range (%1%)").arg(position));
                if (ready()) {
                    vars().services.appSettings.gradeRange = position;
                }
            });
    // The slider shows the mixer's bands, one more than its steps, both ways.
    connect(controls.mixerSteps, &QSlider::valueChanged, this, [](int position) {
        if (ready()) {
            // For example, slider position 5 stores 4 steps; mixerPending marks the mixer to be
            // redrawn rather than drawing it here.
            vars().services.appSettings.mixerSteps = position - 1;
            vars().caches.colorPanels.mixerPending = true;
        }
    });
    // Each entry pairs a check box with a boolean settings member and an effect; an empty lambda
    // means the setting needs no immediate redraw.
    const struct {
        QCheckBox* box;
        bool TAppSettings::*field;
        void (*effect)();
    } boxes[] = {
        {controls.brushAfterSelect, &TAppSettings::brushAfterColorSelect, [] {}},
        {controls.rightClickAlpha, &TAppSettings::alphaOnRightClick,
         [] { drawColorPanels(false); }},
        {controls.gradeTwoByTwo, &TAppSettings::gradeTwoByTwo, [] {}},
        {controls.showGrid, &TAppSettings::showGrid, refreshViews},
    };
    for (const auto& box : boxes) {
        // clicked is emitted only for user interaction, not for setChecked, so these handlers skip
        // the ready() check used by the sliders.
        connect(box.box, &QCheckBox::clicked, this,
                [field = box.field, effect = box.effect](bool checked) {
                    vars().services.appSettings.*field = checked;
                    effect();
                });
    }
    const struct {
        QComboBox* list;
        TColor TAppSettings::*field;
        void (*effect)();
    } colours[] = {
        {controls.alphaColor, &TAppSettings::alphaColor,
         [] {
             drawColorPanels(false);
             refreshViews();
         }},
        {controls.gridColor, &TAppSettings::gridColor, refreshViews},
    };
    for (const auto& colour : colours) {
        QComboBox* box = colour.list;
        // activated is emitted only when the user picks an item, not when the index is set from
        // code.
        connect(box, &QComboBox::activated, this,
                [box, field = colour.field, effect = colour.effect](int index) {
                    // The item's data must hold a TColor; the setting takes whatever the chosen
                    // item carries.
                    vars().services.appSettings.*field = box->itemData(index).value<TColor>();
                    effect();
                });
    }
}
