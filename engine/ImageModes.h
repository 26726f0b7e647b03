#pragma once

#include "engine/AppSettings.h"
#include "engine/Types.h"

// The sheet geometry that an image mode fixes.
struct ModeGeometry {
    TPoint imageSize;
    TPoint cellSize;
    TPoint lastCell;
    TPoint currentCell;
    bool iconMaskEnabled = false;
};

// Modes 0 to 2 have fixed geometry; custom sheets are `columns` × `rows` cells of `cellSize`.
ModeGeometry geometryOfMode(TImageMode mode);
ModeGeometry customGeometry(int columns, int rows, TPoint cellSize);
// Makes `g` the sheet geometry of the shared state.
void applyGeometry(const ModeGeometry& g);

// Limits of the custom format.
inline constexpr int minCustomCells = 1;
inline constexpr int maxCustomCells = 12;
inline constexpr int minCustomCellSide = 10;
inline constexpr int maxCustomCellSide = 200;
