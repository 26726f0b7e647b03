#include "engine/ColorMath.h"

#include "engine/Bitmap32.h"
#include "engine/StringListEx.h"

#include <algorithm>
#include <string>

TColor blendColors(TColor a, TColor b, double ratio) {
    const double r = std::clamp(ratio, 0.0, 1.0);
    auto mix = [r](int x, int y) { return int(roundHalfEven(x * r + y * (1.0 - r))); };
    return rgbColor(mix(redOf(a), redOf(b)), mix(greenOf(a), greenOf(b)),
                    mix(blueOf(a), blueOf(b)));
}

void collectColors(const Bitmap32& bitmap, TStringListEx& list) {
    TColor32 previous = 0;
    bool hasPrevious = false;
    for (std::size_t i = 0; i < bitmap.pixelCount(); ++i) {
        const TColor32 pixel = bitmap.bits()[i];
        if (alphaOf(pixel) == 0 || (hasPrevious && (pixel & 0xFFFFFF) == (previous & 0xFFFFFF))) {
            continue;
        }
        previous = pixel;
        hasPrevious = true;
        const std::string text = std::to_string(toColor(pixel));
        if (!list.contains(text)) {
            list.add(text);
        }
    }
}
