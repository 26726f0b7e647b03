/*
 * Builds the edit target for the current cell or the icon, keeping its area inside the bitmap, and
 * maps cell-relative points into that area.
 */
#include "engine/EditTarget.h"

#include "engine/Vars.h"

#include <algorithm>
#include <cstdint>

namespace {

// Cell coordinates come from project files; the products are formed in 64 bits and cut to the
// bitmap so that nothing overflows.
TRect cellRectInBitmap(const Document& doc, const Bitmap32& bitmap) {
    // Example: cell (2, 3) of 24 by 32 gives (48, 96, 72, 128); negative values or values past the
    // bitmap are cut to its edges, which can leave an empty area.
    auto cut = [](std::int64_t value, int limit) {
        return int(std::clamp<std::int64_t>(value, 0, limit));
    };
    const std::int64_t left = std::int64_t(doc.currentCell.x) * doc.cellSize.x;
    const std::int64_t top = std::int64_t(doc.currentCell.y) * doc.cellSize.y;
    return {cut(left, bitmap.width()), cut(top, bitmap.height()),
            cut(left + doc.cellSize.x, bitmap.width()), cut(top + doc.cellSize.y, bitmap.height())};
}

} // namespace

TPoint EditTarget::clamp(TPoint point) const {
    // Each coordinate is shifted by the area's corner and held within it: in area (48, 96, 72,
    // 128), the point (30, -5) becomes (71, 96).
    auto along = [](std::int64_t value, int first, int end) {
        return int(std::clamp<std::int64_t>(value, first, end - 1));
    };
    return {along(std::int64_t(area.left) + point.x, area.left, area.right),
            along(std::int64_t(area.top) + point.y, area.top, area.bottom)};
}

EditTarget editTarget() {
    Vars& v = vars();
    if (v.doc.iconEdited()) {
        return {v.doc.currentIcon, v.caches.composedIcon, v.doc.currentIcon.boundsRect(), true};
    }
    return {v.doc.currentImage, v.caches.composedImage, cellRectInBitmap(v.doc, v.doc.currentImage),
            false};
}
