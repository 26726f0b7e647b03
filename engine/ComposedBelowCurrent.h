#pragma once

#include "engine/Bitmap32.h"

#include <cstdint>
#include <vector>

// The visible layers under the current one composed, kept by the views so that recomposing
// after an edit of the current layer starts from them instead of from every layer: right
// inside `valid` for the layers `stack` (uids, top first).
struct ComposedBelowCurrent {
    Bitmap32 image;
    std::vector<std::uint64_t> stack;
    TRect valid;
};
