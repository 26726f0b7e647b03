/*
 * Maps each image mode to its sheet geometry and writes a geometry into the shared document state;
 * lastCell holds the index of the last column and row, one less than their counts.
 */
#include "engine/ImageModes.h"

#include "engine/Vars.h"

ModeGeometry geometryOfMode(TImageMode mode) {
    switch (mode) {
    case imSpriteSheet:
        return {{72, 128}, {24, 32}, {2, 3}, {1, 2}, true};
    case imAnimation:
        return {{225, 225}, {45, 45}, {4, 4}, {0, 0}, false};
    case imTileSet:
        return {{384, 384}, {32, 32}, {11, 11}, {1, 1}, false};
    case imCustom:
        break;
    }
    // Custom, and any value outside the enum, fall back to 3 × 3 cells of 10 pixels: a 30 × 30
    // sheet with lastCell (2, 2).
    return customGeometry(3, 3, {10, 10});
}

ModeGeometry customGeometry(int columns, int rows, TPoint cellSize) {
    return {{cellSize.x * columns, cellSize.y * rows},
            cellSize,
            {columns - 1, rows - 1},
            {0, 0},
            false};
}

void applyGeometry(const ModeGeometry& g) {
    Vars& v = vars();
    v.doc.imageSize = g.imageSize;
    v.doc.cellSize = g.cellSize;
    v.doc.lastCell = g.lastCell;
    v.doc.currentCell = g.currentCell;
    v.doc.iconMaskEnabled = g.iconMaskEnabled;
}
