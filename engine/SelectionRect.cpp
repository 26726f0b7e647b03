/*
 * Orders a drag rectangle's edges so it covers both the start pixel and the end pixel.
 */
#include "engine/SelectionRect.h"

#include <algorithm>

namespace {

void normalizeSpan(std::int32_t& low, std::int32_t& high) {
    const std::int32_t first = std::min(low, high);
    const std::int32_t last = std::max(low, high);
    // Equal edges also count as backwards: in that case the pixel before the start becomes the
    // left edge.
    const bool backwards = low >= high;
    low = backwards ? first - 1 : first;
    high = backwards ? last + 1 : last;
}

} // namespace

TRect normalizeRect(TRect r) {
    normalizeSpan(r.left, r.right);
    normalizeSpan(r.top, r.bottom);
    return r;
}
