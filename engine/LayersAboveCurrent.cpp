#include "engine/LayersAboveCurrent.h"

#include <algorithm>
#include <bit>

void LayersAboveCurrent::keep(std::vector<std::uint64_t> uids, std::vector<const Bitmap32*> layers,
                              TPoint size, TRect want) {
    layers_ = std::move(layers);
    const int blocksPerRow = (size.x + blockSide - 1) / blockSide;
    const int blockRows = (size.y + blockSide - 1) / blockSide;
    if (uids != stack || blocksPerRow != blocksPerRow_ || blockRows != blockRows_) {
        stack = std::move(uids);
        valid = {};
        blocksPerRow_ = blocksPerRow;
        blockRows_ = blockRows;
        words_ = (layers_.size() + 63) / 64;
        masks_.assign(std::size_t(blocksPerRow_) * blockRows_ * words_, 0);
    }
    if (intersect(want, valid) != want) {
        findBlocks(want);
        valid = want;
    }
}

std::uint64_t& LayersAboveCurrent::maskWord(std::size_t layer, int blockX, int blockY) {
    return masks_[(std::size_t(blockY) * blocksPerRow_ + blockX) * words_ + layer / 64];
}

const std::uint64_t* LayersAboveCurrent::blockMask(int blockX, int blockY) const {
    return &masks_[(std::size_t(blockY) * blocksPerRow_ + blockX) * words_];
}

bool LayersAboveCurrent::holds(std::size_t layer, int blockX, int blockY) const {
    return (blockMask(blockX, blockY)[layer / 64] >> (layer % 64)) & 1;
}

// A block at the edge of `want` is judged by its pixels inside `want` alone: only those are
// blended while `want` is what is valid.
void LayersAboveCurrent::findBlocks(TRect want) {
    if (want.isEmpty() || layers_.empty()) {
        return;
    }
    const int firstX = want.left / blockSide, lastX = (want.right - 1) / blockSide;
    const int firstY = want.top / blockSide, lastY = (want.bottom - 1) / blockSide;
    for (int by = firstY; by <= lastY; ++by) {
        for (int bx = firstX; bx <= lastX; ++bx) {
            std::fill_n(&maskWord(0, bx, by), words_, 0);
        }
    }
    for (std::size_t k = 0; k < layers_.size(); ++k) {
        const std::uint64_t bit = std::uint64_t(1) << (k % 64);
        for (int y = want.top; y < want.bottom; ++y) {
            const TColor32* row = layers_[k]->scanLine(y);
            for (int bx = firstX; bx <= lastX; ++bx) {
                const int from = std::max(want.left, bx * blockSide);
                const int to = std::min(want.right, (bx + 1) * blockSide);
                TColor32 alpha = 0;
                for (int x = from; x < to; ++x) {
                    alpha |= row[x];
                }
                if (alpha >> 24) {
                    maskWord(k, bx, y / blockSide) |= bit;
                }
            }
        }
    }
}

namespace {

// Rows lie a sheet's width apart, too far for the processor to see them coming; a layer's
// blocks are mostly a few pixels wide, so the rows below the one blended are asked for early.
void prefetchAhead(const Bitmap32& layer, int x, int y, int bottom) {
    constexpr int rowsAhead = 6;
    if (y + rowsAhead < bottom) {
        __builtin_prefetch(layer.scanLine(y + rowsAhead) + x);
    }
}

} // namespace

// Layer by layer over the whole area, so that every pixel takes the layers in their order; each
// row of blocks finds its runs of neighbouring blocks the layer holds once, for all its rows.
void LayersAboveCurrent::blendOver(Bitmap32& target, TRect area) const {
    if (area.isEmpty()) {
        return;
    }
    const int firstX = area.left / blockSide, lastX = (area.right - 1) / blockSide;
    const int firstY = area.top / blockSide, lastY = (area.bottom - 1) / blockSide;
    for (std::size_t k = 0; k < layers_.size(); ++k) {
        for (int by = firstY; by <= lastY; ++by) {
            const int top = std::max(area.top, by * blockSide);
            const int bottom = std::min(area.bottom, (by + 1) * blockSide);
            for (int bx = firstX; bx <= lastX; ++bx) {
                if (!holds(k, bx, by)) {
                    continue;
                }
                int end = bx + 1;
                while (end <= lastX && holds(k, end, by)) {
                    ++end;
                }
                const int from = std::max(area.left, bx * blockSide);
                const int to = std::min(area.right, end * blockSide);
                for (int y = top; y < bottom; ++y) {
                    prefetchAhead(*layers_[k], from, y, area.bottom);
                    blendRow(layers_[k]->scanLine(y) + from, target.scanLine(y) + from, to - from);
                }
                bx = end;
            }
        }
    }
}

std::int64_t LayersAboveCurrent::pixelsToBlend(TRect area) const {
    if (area.isEmpty() || layers_.empty()) {
        return 0;
    }
    std::int64_t blocks = 0;
    for (int by = area.top / blockSide; by <= (area.bottom - 1) / blockSide; ++by) {
        for (int bx = area.left / blockSide; bx <= (area.right - 1) / blockSide; ++bx) {
            const std::uint64_t* words = blockMask(bx, by);
            for (std::size_t w = 0; w < words_; ++w) {
                blocks += std::popcount(words[w]);
            }
        }
    }
    return blocks * blockSide * blockSide;
}
