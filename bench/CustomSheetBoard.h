#pragma once

#include "engine/Board.h"
#include "engine/ImageModes.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

// A custom sheet of `columns` × `columns` cells of 200 × 200 with `layers` visible layers, on a
// board at the default zoom (15: a board of 3001 × 3001) of which `visible` is on screen (empty:
// all). The top layer is current and empty; each layer below it holds an opaque and a
// half-transparent stripe across the sheet. The left button is down on the board.
struct CustomSheetBoard {
    static constexpr int cellSide = 200;

    CustomSheetBoard(int columns, int layers, TRect visible) {
        initGlobals("/tmp/");
        Vars& v = vars();
        applyGeometry(customGeometry(columns, columns, {cellSide, cellSide}));
        v.services.appSettings.imageMode = imCustom;
        v.services.appSettings.createSampleLayers = false;
        v.services.appSettings.brushSize = 1;
        v.services.appSettings.primaryColor = 0x0000FF;
        v.doc.currentCell = {0, 0};
        initBoard();
        TVLProject& project = *v.doc.project;
        for (int i = 1; i < layers; ++i) {
            project.addLayer("Layer", true, true, false);
            Bitmap32 picture = project.currentLayer().image;
            const int at = (i * 37) % cellSide;
            picture.fillRect({0, at, v.doc.imageSize.x, at + 3}, 0xFF000000 | TColor32(i * 7919));
            picture.fillRect({at, 0, at + 3, v.doc.imageSize.y}, 0x80000000 | TColor32(i * 104729));
            project.updateBitmap(picture, false, true);
        }
        project.current = 0;
        v.caches.boardVisibleRect = visible;
        refreshAllViews(true, true);
        v.tools.boardMouseButton = 0;
        v.tools.boardMouseDown = true;
    }
    ~CustomSheetBoard() {
        freeBoard();
        freeGlobals();
    }
};

// Per iteration one size-1 brush stroke of `strokeMoves` moves across the current cell, a few
// rows lower each time so that every stroke paints new pixels.
inline constexpr int strokeMoves = 1000;
template <typename State> void runBrushStrokes(State& state) {
    constexpr int side = CustomSheetBoard::cellSide;
    vars().tools.currentTool = toolBrush;
    int row = 0;
    for (auto _ : state) {
        toolAction({0, row}, phaseDown);
        for (int i = 1; i < strokeMoves; ++i) {
            toolAction({i % side, row + i / side}, phaseMove);
        }
        toolAction({0, row}, phaseUp);
        row = (row + 5) % (side - 5);
    }
}
