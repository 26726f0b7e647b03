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

// Keeps the colour in its hue's max-heap when it is among the hue's first `kept_`. Once the hues
// up to `lastHue_` hold `kept_` colours, a colour of a later hue can never be handed out.
void UsedColorSet::keep(int hue, TColor color) {
    if (hue > lastHue_ || kept_ == 0) {
        return;
    }
    std::vector<std::uint64_t>& bucket = byHue_[std::size_t(hue)];
    const std::uint64_t key = textKey(color);
    if (bucket.size() < kept_) {
        bucket.push_back(key);
        std::push_heap(bucket.begin(), bucket.end());
        ++keptUpToLastHue_;
        while (lastHue_ > 0 && keptUpToLastHue_ - byHue_[std::size_t(lastHue_)].size() >= kept_) {
            keptUpToLastHue_ -= byHue_[std::size_t(lastHue_)].size();
            --lastHue_;
        }
    } else if (key < bucket.front()) {
        std::pop_heap(bucket.begin(), bucket.end());
        bucket.back() = key;
        std::push_heap(bucket.begin(), bucket.end());
    }
}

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

void UsedColorSet::clear(std::size_t kept) {
    seen_ = ColorSet();
    for (auto& hue : byHue_) {
        hue.clear();
    }
    size_ = 0;
    kept_ = kept;
    lastHue_ = hueCount - 1;
    keptUpToLastHue_ = 0;
}

void UsedColorSet::addPixels(const Bitmap32& bitmap) {
    for (std::size_t i = 0; i < bitmap.pixelCount(); ++i) {
        const TColor32 pixel = bitmap.bits()[i];
        const TColor color = toColor(pixel);
        if (alphaOf(pixel) != 0 && !seen_.contains(color)) {
            seen_.add(color);
            const int hue = std::clamp(colorHue(color), 0, hueCount - 1);
            keep(hue, color);
            ++size_;
        }
    }
}

// Only what is asked for is put in order: a hue that holds more than is still wanted gives
// just its first ones.
std::vector<TColor> UsedColorSet::firstInHueOrder(std::size_t count) const {
    count = std::min(count, kept_);
    std::vector<TColor> colors;
    colors.reserve(std::min(count, size_));
    std::vector<std::uint64_t> keys;
    for (const auto& bucket : byHue_) {
        keys.resize(std::min(count - colors.size(), bucket.size()));
        std::partial_sort_copy(bucket.begin(), bucket.end(), keys.begin(), keys.end());
        for (const std::uint64_t key : keys) {
            colors.push_back(colorOfKey(key));
        }
    }
    return colors;
}
