/*
 * Reduces distinct colours to at most maxColors palette entries by median cut, and maps each input
 * colour to its entry. Entry keeps each colour's input position, so runs of the list can be
 * re-sorted in place. A Box is a run [begin, end) with its widest channel and pixel total. A split
 * replaces a box by two boxes covering its run, so each entry stays in exactly one box.
 */
#include "engine/ColorQuantizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>

namespace {

// Channel 0 is red (bits 16–23), 1 is green and 2 is blue, the same order meanColor packs them in.
int channel(std::uint32_t rgb, int c) {
    return int((rgb >> (16 - 8 * c)) & 0xFF);
}

struct Entry {
    ColorCount color;
    int inputIndex;
};

struct Box {
    std::size_t begin;
    std::size_t end;
    int widestChannel = 0;
    int widestRange = 0;
    std::uint64_t pixels = 0;

    bool splittable() const { return end - begin > 1; }
};

Box measure(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
    Box box{begin, end};
    std::array<int, 3> low{255, 255, 255};
    std::array<int, 3> high{0, 0, 0};
    for (std::size_t i = begin; i < end; ++i) {
        box.pixels += entries[i].color.pixels;
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], channel(entries[i].color.rgb, c));
            high[c] = std::max(high[c], channel(entries[i].color.rgb, c));
        }
    }
    // Only a strictly wider range wins, so ties keep the lower channel; a box of identical colours
    // keeps range 0.
    for (int c = 0; c < 3; ++c) {
        if (high[c] - low[c] > box.widestRange) {
            box.widestRange = high[c] - low[c];
            box.widestChannel = c;
        }
    }
    return box;
}

// Wide boxes first; among equally wide ones the box with more pixels.
struct SplitsFirst {
    // The priority queue puts the greatest element on top, so this less-than makes the widest box,
    // then the heaviest, come out first.
    bool operator()(const Box& a, const Box& b) const {
        return a.widestRange != b.widestRange ? a.widestRange < b.widestRange : a.pixels < b.pixels;
    }
};

// Sorts the box along its widest channel and returns where its pixel-weighted median lies,
// leaving at least one colour on each side.
std::size_t medianOf(std::vector<Entry>& entries, const Box& box) {
    const auto first = entries.begin() + std::ptrdiff_t(box.begin);
    const auto last = entries.begin() + std::ptrdiff_t(box.end);
    std::sort(first, last, [c = box.widestChannel](const Entry& a, const Entry& b) {
        return channel(a.color.rgb, c) < channel(b.color.rgb, c);
    });
    std::uint64_t below = 0;
    std::size_t split = box.begin + 1;
    // The loop stops before end - 1, so split lies in [begin + 1, end - 1]. Weights 1, 1, 10 never
    // reach half of 12 and give end - 1; weights 10, 1, 1 give begin + 1 at once.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        below += entries[i].color.pixels;
        split = i + 1;
        if (2 * below >= box.pixels) {
            break;
        }
    }
    return split;
}

std::uint32_t meanColor(const std::vector<Entry>& entries, const Box& box) {
    std::array<double, 3> sum{};
    double weight = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
        // A zero-pixel colour still weighs 1, so weight is never 0 for a non-empty box.
        const double w = std::max<std::uint32_t>(entries[i].color.pixels, 1);
        weight += w;
        for (int c = 0; c < 3; ++c) {
            sum[c] += w * channel(entries[i].color.rgb, c);
        }
    }
    std::uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) {
        rgb = (rgb << 8) | std::uint32_t(std::lround(sum[c] / weight));
    }
    return rgb;
}

} // namespace

ColorReduction reduceColors(const std::vector<ColorCount>& colors, int maxColors) {
    std::vector<Entry> entries;
    entries.reserve(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        entries.push_back({colors[i], int(i)});
    }
    std::priority_queue<Box, std::vector<Box>, SplitsFirst> open;
    std::vector<Box> done;
    if (!entries.empty()) {
        open.push(measure(entries, 0, entries.size()));
    }
    // A split adds one box to the count and a finished box leaves it unchanged, so the loop stops
    // at maxColors boxes or when only single colours remain; maxColors of 1 or less keeps one box.
    while (!open.empty() && int(open.size() + done.size()) < maxColors) {
        const Box box = open.top();
        open.pop();
        if (!box.splittable()) {
            done.push_back(box);
            continue;
        }
        const std::size_t split = medianOf(entries, box);
        open.push(measure(entries, box.begin, split));
        open.push(measure(entries, split, box.end));
    }
    for (; !open.empty(); open.pop()) {
        done.push_back(open.top());
    }

    ColorReduction result;
    result.indexOf.resize(colors.size());
    for (const Box& box : done) {
        for (std::size_t i = box.begin; i < box.end; ++i) {
            result.indexOf[std::size_t(entries[i].inputIndex)] = int(result.palette.size());
        }
        result.palette.push_back(meanColor(entries, box));
    }
    return result;
}
