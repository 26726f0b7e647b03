#pragma once

#include "app/ColorChanger.h"
#include "app/ToolWindowControls.h"

#include <QObject>

// The Filter window's handlers (colour changer, edge correction, palette reduction,
// pixelation, foreground to background colour) and the Icon window's Clear button.
class FilterWindow : public QObject {
    Q_OBJECT
public:
    FilterWindow(QObject& parent, const FilterControls& controls, QAbstractButton& clearIconButton);

    void slidersChanged();
    void editChanged(int index);
    void rewriteEdits();
    void applyColorChanger();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorShift sliderShift() const;
    bool onlyCurrentColor() const;

    ColorChanger changer_;
    FilterControls controls_;
};
