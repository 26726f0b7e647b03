#pragma once

#include "engine/ColorMath.h"

#include <array>
#include <cstdint>
#include <vector>

class Bitmap32;

// The colours gathered by the used-colour scan, handed out in the order the Used Colors panel
// shows them: by hue, colours of equal hue in the text order of their decimal values. Adding a
// cell costs its pixels only and the panel asks for its few swatches, so that a sheet of
// millions of colours never makes a scan step slow.
class UsedColorSet {
public:
    void clear();
    // Adds the `TColor` of every pixel whose alpha is not 0, once each.
    void addPixels(const Bitmap32& bitmap);
    std::size_t size() const { return size_; }
    // The first `count` colours in panel order.
    std::vector<TColor> firstInHueOrder(std::size_t count) const;

private:
    static constexpr int hueCount = hlsMax + 1;
    static std::uint64_t textKey(TColor c);
    static TColor colorOfKey(std::uint64_t key);

    ColorSet seen_;
    std::array<std::vector<std::uint64_t>, hueCount> byHue_; // text keys, as found
    std::size_t size_ = 0;
};
