// Flood fill of a whole cell and of a large sheet cell by cell, against memset of the same area;
// a long brush stroke with its commits, history and redraws, against copying the sheet once.
#include "engine/Tools.h"

#include "BenchRatio.h"
#include "CustomSheetBoard.h"
#include "engine/Board.h"
#include "engine/FloodFill.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"

#include <cstring>

namespace {

constexpr int cellSide = 200;
constexpr int sheetSide = 2400;

// Fills alternate between two colours so that every fill has a whole region to paint.
TColor32 nextColour(TColor32 current) {
    return current == 0xFF336699 ? 0xFF996633 : 0xFF336699;
}

// The baseline of a fill: memset of a side × side bitmap.
void memsetSquare(benchmark::State& state, int side) {
    Bitmap32 square(side, side);
    for (auto _ : state) {
        std::memset(square.bits(), 0x5A, square.byteCount());
        benchmark::DoNotOptimize(square.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_MemsetCell(benchmark::State& state) {
    memsetSquare(state, cellSide);
}
BENCHMARK(BM_MemsetCell);

void BM_FillUniformCell(benchmark::State& state) {
    Bitmap32 cell(cellSide, cellSide, 0xFF336699);
    for (auto _ : state) {
        floodFill(cell, {cellSide / 2, cellSide / 2}, nextColour(cell.pixel(0, 0)),
                  cell.boundsRect());
        benchmark::DoNotOptimize(cell.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cellSide * cellSide);
}
BENCHMARK(BM_FillUniformCell);

void BM_MemsetSheet(benchmark::State& state) {
    memsetSquare(state, sheetSide);
}
BENCHMARK(BM_MemsetSheet)->Unit(benchmark::kMillisecond);

void BM_FillSheetCellByCell(benchmark::State& state) {
    Bitmap32 sheet(sheetSide, sheetSide, 0xFF336699);
    for (auto _ : state) {
        const TColor32 colour = nextColour(sheet.pixel(0, 0));
        for (int top = 0; top < sheetSide; top += cellSide) {
            for (int left = 0; left < sheetSide; left += cellSide) {
                floodFill(sheet, {left, top}, colour, {left, top, left + cellSide, top + cellSide});
            }
        }
        benchmark::DoNotOptimize(sheet.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * sheetSide * sheetSide);
}
BENCHMARK(BM_FillSheetCellByCell)->Unit(benchmark::kMillisecond);

constexpr int strokeMoves = 1000;
const TRect wholeBoard{};
const TRect window1024x768{0, 0, 1024, 768};
const TRect offScreen{0, 0, 1, 1};

// One stroke of 1000 moves to new pixels; each move paints, commits a layer step to the
// history and redraws the board and the sheet view. "move" is the time per move.
void brushStroke(benchmark::State& state, int columns, TRect visible) {
    CustomSheetBoard board(columns, 1, visible);
    vars().currentTool = toolBrush;
    int row = 0;
    for (auto _ : state) {
        toolAction({0, row}, phaseDown);
        for (int i = 1; i < strokeMoves; ++i) {
            toolAction({i % cellSide, row + i / cellSide}, phaseMove);
        }
        toolAction({0, row}, phaseUp);
        row = (row + 5) % (cellSide - 5);
    }
    state.counters["move"] = benchmark::Counter(
        strokeMoves, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BrushStrokeWholeBoard(benchmark::State& state) {
    brushStroke(state, 1, wholeBoard);
}
BENCHMARK(BM_BrushStrokeWholeBoard)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BrushStrokeWindow(benchmark::State& state) {
    brushStroke(state, 1, window1024x768);
}
BENCHMARK(BM_BrushStrokeWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BrushStrokeBoardOffScreen(benchmark::State& state) {
    brushStroke(state, 1, offScreen);
}
BENCHMARK(BM_BrushStrokeBoardOffScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BrushStroke2400SheetWindow(benchmark::State& state) {
    brushStroke(state, sheetSide / cellSide, window1024x768);
}
BENCHMARK(BM_BrushStroke2400SheetWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(
        argc, argv,
        {{"BM_FillUniformCell", "BM_MemsetCell"}, {"BM_FillSheetCellByCell", "BM_MemsetSheet"}});
}
