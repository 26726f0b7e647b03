#pragma once

#include "app/ColorChanger.h"

#include <QObject>
#include <array>

class QLineEdit;
class QMainWindow;
class QSlider;

// The Filter window's handlers (colour changer, edge correction, palette reduction,
// pixelation, foreground to background colour) and the Icon window's Clear button.
class FilterWindow : public QObject {
    Q_OBJECT
public:
    explicit FilterWindow(QMainWindow& form);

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
    std::array<QSlider*, 3> sliders_{};
    std::array<QLineEdit*, 3> edits_{};
    QSlider* strength_ = nullptr;
};
