/*
 * Sets the selection overlay and mark layer to blend when drawn.
 */
#include "engine/ViewCaches.h"

ViewCaches::ViewCaches() {
    sheetSelectionOverlay.setDrawMode(DrawMode::Blend);
    sheetMarkLayer.setDrawMode(DrawMode::Blend);
}
