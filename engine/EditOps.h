#pragma once

#include "engine/BitmapTransforms.h"
#include "engine/Types.h"

#include <optional>

// The Edit menu on the board. Content is copied into the board clipboard (never the system's)
// together with where it lay relative to its cell, so that a paste floats it at the same place
// of the current cell.
bool copySelection();
bool cutSelection();
// Paste leaves the content's transparent pixels in the image when dropped; Paste Transparent
// lets the image show through them.
void pasteSelection(bool transparent);
void deleteSelection();
// The whole cell (or icon) becomes one floating selection.
void selectAll();

// A flip, rotation or doubling: of the selection, which stays floating, or without one of the
// whole cell (or icon), committed at once.
void transformMenuCommand(TransformOp op);
// Transforms the active selection in place: it keeps its top-left and takes the new size.
void transformImage(TransformOp op);

// The cell of the sprite-sheet view under a point of the view (inside its one-pixel border);
// nothing for the border and beyond.
std::optional<TPoint> sheetPointToCell(TPoint point);
// Makes `cell` (or the icon, (-1, -1)) the edited one; in the sprite-sheet mode the status line
// names the direction its row shows.
void selectSubImage(TPoint cell);

// Copies the current cell into every cell of the working sheet; the caller commits.
void fillWithTile();

// The status-line texts of the board edits.
inline constexpr const char* onlyVisibleLayersText = "You can only draw on visible layers!";
inline constexpr const char* selectLayerFirstText = "Please select a layer first!";
