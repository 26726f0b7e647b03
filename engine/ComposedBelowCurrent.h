#pragma once

#include "engine/Bitmap32.h"
#include "engine/LayersAboveCurrent.h"

#include <cstdint>
#include <vector>

// The visible layers under the current one composed, kept by the views so that recomposing
// after an edit of the current layer starts from them instead of from every layer: right
// inside `valid` for the layers `stack` (uids, top first). Beside it, where the layers above
// the current one are not transparent.
struct ComposedBelowCurrent {
    Bitmap32 image;
    std::vector<std::uint64_t> stack;
    TRect valid;
    LayersAboveCurrent above;
};
