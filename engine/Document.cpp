/*
 * Builds a document whose tile preview starts unrearranged: each preview cell (c, r) shows sheet
 * tile (c, r) across the seven by seven grid.
 */
#include "engine/Document.h"

#include "engine/VlProj.h"

namespace {

TilePreviewGrid identityTileGrid() {
    TilePreviewGrid grid{};
    for (int c = 0; c < tilePreviewColumns; ++c) {
        for (int r = 0; r < tilePreviewRows; ++r) {
            grid[c][r] = {c, r};
        }
    }
    return grid;
}

} // namespace

Document::Document() : tilePreviewGrid(identityTileGrid()) {}

Document::~Document() = default;
