#pragma once

#include "engine/Bitmap32.h"

// The Edit menu's transforms, in the order of their operation codes.
enum class TransformOp { FlipHorizontal, FlipVertical, Rotate90, Rotate180, Rotate270, DoubleSize };

// Doubling stops once the width reaches this many pixels; the height is left to the drop, which
// clips to the cell.
inline constexpr int doubleSizeLimit = 1000;

Bitmap32 flippedHorizontally(const Bitmap32& source);
Bitmap32 flippedVertically(const Bitmap32& source);
// Rotate 90 turns clockwise; Rotate 270 is its inverse.
Bitmap32 rotated90(const Bitmap32& source);
Bitmap32 rotated180(const Bitmap32& source);
Bitmap32 rotated270(const Bitmap32& source);
// Every pixel becomes a 2 × 2 block; a bitmap with a side at the limit comes back unchanged.
Bitmap32 doubledSize(const Bitmap32& source);

Bitmap32 transformed(const Bitmap32& source, TransformOp op);
