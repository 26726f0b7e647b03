#pragma once

#include "engine/ColorMath.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

class Bitmap32;

// The colours gathered by the used-colour scan, handed out in the order the Used Colors panel
// shows them: by hue, colours of equal hue in the text order of their decimal values. Adding a
// cell costs its pixels only and the panel asks for its few swatches, so that a sheet of
// millions of colours never makes a scan step slow. Only the colours that can be among the
// first `kept` in that order are held, as no more can be asked for: the memory and the work
// of a colour seen for the first time stay small however many colours the sheet holds.
class UsedColorSet {
public:
    // Starts again, empty, to hand out at most `kept` colours.
    void clear(std::size_t kept);
    // Adds the `TColor` of every pixel whose alpha is not 0, once each.
    void addPixels(const Bitmap32& bitmap);
    // How many colours were added.
    std::size_t size() const { return size_; }
    std::size_t kept() const { return kept_; }
    // The first `count` colours in panel order, `kept` at most.
    std::vector<TColor> firstInHueOrder(std::size_t count) const;

private:
    static constexpr int hueCount = hlsMax + 1;
    static std::uint64_t textKey(TColor c);
    static TColor colorOfKey(std::uint64_t key);
    void keep(int hue, TColor color);

    ColorSet seen_;
    // Text keys, each hue a max-heap of its first `kept_`.
    std::array<std::vector<std::uint64_t>, hueCount> byHue_;
    std::size_t size_ = 0;
    std::size_t kept_ = std::numeric_limits<std::size_t>::max();
    int lastHue_ = hueCount - 1;      // the last hue whose colours may be handed out
    std::size_t keptUpToLastHue_ = 0; // how many colours the hues up to it hold
};
