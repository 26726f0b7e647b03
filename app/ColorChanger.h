#pragma once

#include <QString>

// The colour changer of the Filter window: hue, lightness and saturation shifts previewed on
// the floating selection or, without one, on the board, until Apply.
struct ColorShift {
    int hue = 0;        // 0..240
    int lightness = 0;  // -240..240
    int saturation = 0; // -240..240
    friend bool operator==(const ColorShift&, const ColorShift&) = default;
};

// The position an edit box gives its slider: the text as a whole number held to low..high;
// `current` when the text is no number.
int sliderPositionOfText(const QString& text, int low, int high, int current);

class ColorChanger {
public:
    // The sliders moved to `shift`. False when these are the values seen last (nothing to do).
    // Without a selection the board switches to the Swap tool, which shows the layer alone.
    bool change(ColorShift shift, bool onlyCurrentColor);
    // Makes the preview real: the whole cell or icon is recoloured, or the selection keeps the
    // previewed colours as its content. The last seen values go back to 0.
    void apply(ColorShift shift, bool onlyCurrentColor);
    ColorShift lastSeen() const { return last_; }

private:
    ColorShift last_;
};
