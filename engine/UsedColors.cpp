#include "engine/UsedColors.h"

#include "engine/Bitmap32.h"

#include <algorithm>

namespace {

constexpr int maxDigits = 8; // 16777215, the largest colour

constexpr std::uint64_t powerOf10(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

int digitCount(TColor c) {
    int n = 1;
    for (; c >= 10; c /= 10) {
        ++n;
    }
    return n;
}

} // namespace

// The decimal digits padded with zeros to eight, then the digit count: numbers order like
// their texts ("100" before "20"; "2" before "20").
std::uint64_t UsedColorSet::textKey(TColor c) {
    const int digits = digitCount(c);
    return std::uint64_t(c) * powerOf10(maxDigits - digits) * 10 + std::uint64_t(digits);
}

TColor UsedColorSet::colorOfKey(std::uint64_t key) {
    const int digits = int(key % 10);
    return TColor(key / 10 / powerOf10(maxDigits - digits));
}

void UsedColorSet::clear() {
    seen_ = ColorSet();
    for (auto& hue : byHue_) {
        hue.clear();
    }
    size_ = 0;
}

void UsedColorSet::addPixels(const Bitmap32& bitmap) {
    std::vector<std::pair<int, std::uint64_t>> added;
    for (std::size_t i = 0; i < bitmap.pixelCount(); ++i) {
        const TColor32 pixel = bitmap.bits()[i];
        const TColor color = toColor(pixel);
        if (alphaOf(pixel) != 0 && !seen_.contains(color)) {
            seen_.add(color);
            added.emplace_back(std::clamp(colorRGBToHLS(color).h, 0, hueCount - 1), textKey(color));
        }
    }
    std::sort(added.begin(), added.end());
    for (auto run = added.begin(); run != added.end();) {
        const int hue = run->first;
        std::vector<std::uint64_t>& bucket = byHue_[std::size_t(hue)];
        const std::ptrdiff_t old = std::ptrdiff_t(bucket.size());
        for (; run != added.end() && run->first == hue; ++run) {
            bucket.push_back(run->second);
        }
        std::inplace_merge(bucket.begin(), bucket.begin() + old, bucket.end());
    }
    size_ += added.size();
}

std::vector<TColor> UsedColorSet::firstInHueOrder(std::size_t count) const {
    std::vector<TColor> colors;
    colors.reserve(std::min(count, size_));
    for (const auto& bucket : byHue_) {
        for (const std::uint64_t key : bucket) {
            if (colors.size() == count) {
                return colors;
            }
            colors.push_back(colorOfKey(key));
        }
    }
    return colors;
}
