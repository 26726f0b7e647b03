#pragma once

#include "engine/Bitmap32.h"

#include <cstdint>
#include <vector>

// Which 8 × 8 blocks of each visible layer above the current one hold a pixel that is not fully
// transparent, kept with the composition below the current layer: a recomposition after an edit
// of the current layer blends only those blocks of them and reads nothing of the rest, which
// gives the same pixels as blending them whole. Right inside `valid` for the layers `stack`
// (uids, bottom first).
class LayersAboveCurrent {
public:
    std::vector<std::uint64_t> stack;
    TRect valid;

    // Makes it describe `layers` (bottom first, their uids `uids`) of a sheet `size` over
    // `want`, looking again only at what it did not hold; the layers stay in use for
    // `blendOver` until the next call.
    void keep(std::vector<std::uint64_t> uids, std::vector<const Bitmap32*> layers, TPoint size,
              TRect want);
    // Blends the kept layers' blocks within `area` (inside `valid`) over `target`, bottom first.
    void blendOver(Bitmap32& target, TRect area) const;
    // How many pixels `blendOver` blends within `area`, counted by whole blocks.
    std::int64_t pixelsToBlend(TRect area) const;

private:
    static constexpr int blockSide = 8;

    void findBlocks(TRect want);
    std::uint64_t& maskWord(std::size_t layer, int blockX, int blockY);
    const std::uint64_t* blockMask(int blockX, int blockY) const;
    bool holds(std::size_t layer, int blockX, int blockY) const;

    std::vector<const Bitmap32*> layers_;
    int blocksPerRow_ = 0;
    int blockRows_ = 0;
    std::size_t words_ = 0; // mask words per block, one bit per layer
    std::vector<std::uint64_t> masks_;
};
