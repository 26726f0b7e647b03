#include "engine/ColorMath.h"

#include "engine/Bitmap32.h"
#include "engine/StringListEx.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// numerator / denominator rounded to the nearest integer, ties to even; denominator > 0.
// The HLS formulas are ratios of small integers, so evaluating them exactly decides every tie
// the way the formulas mean it, with no floating-point error near .5.
std::int64_t roundRatio(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    std::int64_t rest = numerator % denominator;
    if (rest < 0) {
        rest += denominator;
        --quotient;
    }
    const std::int64_t twice = 2 * rest;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0)) {
        ++quotient;
    }
    return quotient;
}

// A colour's channels with the largest and the smallest of them.
struct Channels {
    int r, g, b, mx, mn;
};

Channels channelsOf(TColor color) {
    const int r = redOf(color);
    const int g = greenOf(color);
    const int b = blueOf(color);
    return {r, g, b, std::max({r, g, b}), std::min({r, g, b})};
}

// The hue of a colour whose largest channel is greater than its smallest. In the hue
// differences the (mx − mn) / 2 terms cancel: hue × delta is an integer.
int hueOf(const Channels& c) {
    const auto [r, g, b, mx, mn] = c;
    const int delta = mx - mn;
    std::int64_t hue;
    if (r == mx) {
        hue = 40 * std::int64_t(g - b);
    } else if (g == mx) {
        hue = 80 * std::int64_t(delta) + 40 * (b - r);
    } else {
        hue = hlsBlueHue * std::int64_t(delta) + 40 * (r - g);
    }
    if (hue < 0) {
        hue += hlsMax * std::int64_t(delta);
    }
    if (hue > hlsMax * std::int64_t(delta)) {
        hue -= hlsMax * std::int64_t(delta);
    }
    return int(roundRatio(hue, delta));
}

HlsColor convertToHls(TColor color) {
    const Channels c = channelsOf(color);
    const int mx = c.mx;
    const int mn = c.mn;
    const int sum = mx + mn;
    // Lraw = (sum × 240 + 255) / 510.
    const std::int64_t lightNumerator = std::int64_t(sum) * hlsMax + 255;
    HlsColor hls;
    hls.l = int(roundRatio(lightNumerator, 510));
    if (mx == mn) {
        hls.h = hlsBlueHue;
        return hls;
    }
    const int delta = mx - mn;
    const int spread = lightNumerator <= hlsHalf * 510 ? sum : 510 - sum;
    hls.s = int(roundRatio(2 * std::int64_t(delta) * hlsMax + spread, 2 * std::int64_t(spread)));
    hls.h = hueOf(c);
    return hls;
}

// A hue of any size, brought into 0..240 (240 itself stays).
int wrapHue(int h) {
    while (h < 0) {
        h += hlsMax;
    }
    while (h > hlsMax) {
        h -= hlsMax;
    }
    return h;
}

// Channel value from a hue value v: (v × 255 + 120) / 240, at most 255.
int channelOf(int v) {
    const double value = (v * 255 + hlsHalf) / double(hlsMax);
    return value > 255 ? 255 : int(roundHalfEven(std::max(0.0, value)));
}

} // namespace

int colorHue(TColor color) {
    const Channels c = channelsOf(color);
    return c.mx == c.mn ? hlsBlueHue : hueOf(c);
}

HlsColor colorRGBToHLS(TColor color) {
    // A filter converts the same colour again and again; keep the last answer.
    thread_local TColor lastColor = 0;
    thread_local HlsColor lastHls = convertToHls(0);
    color &= 0xFFFFFF;
    if (color != lastColor) {
        lastHls = convertToHls(color);
        lastColor = color;
    }
    return lastHls;
}

// Evaluated in double, one operation at a time as written, so that near-ties round the way the
// double values fall.
TColor colorHLSToRGB(int h, int l, int s) {
    l = std::clamp(l, 0, hlsMax);
    s = std::clamp(s, 0, hlsMax);
    if (s == 0) {
        const int v = int(roundHalfEven(l * 255 / double(hlsMax)));
        return rgbColor(v, v, v);
    }
    const double m2 = l <= hlsHalf ? (l * (hlsMax + s) + hlsHalf) / double(hlsMax)
                                   : l + s - (l * s + hlsHalf) / double(hlsMax);
    const double m1 = 2 * l - m2;
    auto ramp = [&](int t) { return m1 + ((m2 - m1) * t + 20) / 40; };
    auto hue = [&](int x) {
        x = wrapHue(x);
        double v = m1;
        if (x < 40) {
            v = ramp(x);
        } else if (x < hlsHalf) {
            v = m2;
        } else if (x < hlsBlueHue) {
            v = ramp(hlsBlueHue - x);
        }
        return int(roundHalfEven(v));
    };
    return rgbColor(channelOf(hue(h + 80)), channelOf(hue(h)), channelOf(hue(h - 80)));
}

int getGreyLevel(TColor color) {
    return (59 * redOf(color) + 30 * greenOf(color) + 11 * blueOf(color)) / 100;
}

TColor swapRedBlue(TColor color) {
    return ((color >> 16) & 0xFF) | (color & 0xFF00) | ((color & 0xFF) << 16);
}

TColor blendColors(TColor a, TColor b, double ratio) {
    const double r = std::clamp(ratio, 0.0, 1.0);
    auto mix = [r](int x, int y) { return int(roundHalfEven(x * r + y * (1.0 - r))); };
    return rgbColor(mix(redOf(a), redOf(b)), mix(greenOf(a), greenOf(b)),
                    mix(blueOf(a), blueOf(b)));
}

std::string colorToHex(TColor color) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", unsigned(color & 0xFFFFFF));
    return text;
}

std::int64_t colorDistance(TColor a, TColor b) {
    auto square = [](int d) { return std::int64_t(d) * d; };
    return square(redOf(a) - redOf(b)) + square(greenOf(a) - greenOf(b)) +
           square(blueOf(a) - blueOf(b));
}

TColor shiftColorHls(TColor color, int dH, int dL, int dS) {
    const HlsColor hls = colorRGBToHLS(color);
    return colorHLSToRGB(hls.h + dH, std::clamp(hls.l + dL, 0, hlsMax),
                         std::clamp(hls.s + dS, 0, hlsMax));
}

TColor32 adjustColorHLS(TColor32 pixel, int dH, int dL, int dS) {
    return (pixel & 0xFF000000) | shiftColorHls(pixel & 0xFFFFFF, dH, dL, dS);
}

// Zero pages from the system: only the words that colours reach are ever touched.
ColorSet::ColorSet()
    : words_(static_cast<std::uint64_t*>(std::calloc(wordCount, sizeof(std::uint64_t)))) {
    if (!words_) {
        throw std::bad_alloc();
    }
}

bool ColorSet::full() const {
    const std::span<const std::uint64_t> all = words();
    return std::all_of(all.begin(), all.end(), [](std::uint64_t w) { return w == ~0ull; });
}

ColorSet usedColors(const Bitmap32& bitmap) {
    ColorSet used;
    for (std::size_t i = 0; i < bitmap.pixelCount(); ++i) {
        const TColor32 pixel = bitmap.bits()[i];
        if (alphaOf(pixel) != 0) {
            used.add(toColor(pixel));
        }
    }
    return used;
}

void collectColors(const Bitmap32& bitmap, TStringListEx& list) {
    const ColorSet used = usedColors(bitmap);
    const std::span<const std::uint64_t> seen = used.words();
    std::vector<std::string> texts;
    for (std::size_t word = 0; word < seen.size(); ++word) {
        for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
            texts.push_back(std::to_string(word * 64 + std::size_t(std::countr_zero(bits))));
        }
    }
    list.addAll(std::move(texts));
}
