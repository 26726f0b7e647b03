#pragma once

#include "engine/DeferredJobs.h"
#include "engine/Types.h"

#include <cstdint>

class Bitmap32;
class QImage;
struct Document;

// Largest side of the board in board pixels (a 200-pixel cell at zoom 20); a cell from a file
// that would make it larger is shown at a smaller zoom.
constexpr int maxBoardSide = 200 * 20 + 1;

// The size of the cell, or of the icon when the icon is edited.
TPoint editedSize();
// A cell's rectangle in the sheet.
TRect cellRect(const Document& doc, TPoint cell);
// The edited cell's rectangle in the sheet, or the whole icon.
TRect editedRect();
// The zoom the board uses: the setting clamped to 1..maxZoom, and lowered while the board would
// exceed maxBoardSide.
int boardZoom();
// The board's size for a picture of `picture` pixels at zoom z: every pixel z × z inside a
// one-pixel frame, the last column and row one pixel narrower; at zoom 1 the frame goes around
// the whole picture so that its last column and row show.
TPoint boardSizeAt(TPoint picture, int z);
TPoint boardSize();

// Creates the working, composed and scratch bitmaps at the sheet's sizes, and the project.
void initBoard();
void freeBoard();

// Reloads the working bitmaps from the current layer, recomposes what the views show and
// renders the board; `full` also repaints the sheet and icon views. Without full or noDefer a
// full refresh follows 250 ms later.
void refreshAllViews(bool full, bool noDefer);

// The working or composed sheet was changed outside a refresh: the next one rebuilds both whole.
void forgetComposition();

void updateBoardLayout(bool keepSize);
void layoutSheetViews(bool keepSize, bool deferred);
// Copies the edited cell (or the icon) to its view; inset 1 spares the cell's outer ring.
void drawSheetView(int inset);
void drawSelectedCellsOverlay(Bitmap32& view);
// Frames the current cell in the sheet view in black; the window is not told.
void frameCurrentCell();
void drawTilePreview();

// The pixel of the shown cell or icon under a point of the board, clamped to it.
TPoint windowToPixel(TPoint point);

// Act only while Shift or Ctrl is held.
void zoomIn();
void zoomOut();
void updateZoomMenuItems();

void redrawLayerList(int delayMs);
// Writes "loading..." on the layer list's picture; the window does it when asked by
// `EngineView::showLayerListLoading`.
void drawLayerListLoading(QImage& listImage);

// Schedules a deferred job `delayMs` from now.
void armDeferred(DeferredJob job, int delayMs);

// Draws `source`'s part `sourceRect` with every pixel enlarged to z × z, its top-left at `at`,
// into the part `clip` of `target`, alpha forced opaque (views show RGB only). Board pixels
// whose source pixel lies outside `source` stay as they were.
void drawZoomed(Bitmap32& target, TPoint at, TRect clip, const Bitmap32& source, TRect sourceRect,
                int z);
