#include "engine/ColorMath.h"

#include <algorithm>

TColor blendColors(TColor a, TColor b, double ratio) {
    const double r = std::clamp(ratio, 0.0, 1.0);
    auto mix = [r](int x, int y) { return int(roundHalfEven(x * r + y * (1.0 - r))); };
    return rgbColor(mix(redOf(a), redOf(b)), mix(greenOf(a), greenOf(b)),
                    mix(blueOf(a), blueOf(b)));
}
