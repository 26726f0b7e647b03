// Flood fill of a whole sheet and of a sheet cell by cell, against replacing the colour of every
// pixel of the sheet; the fill of one cell as a figure of its own;
// a long brush stroke with its commits, history and redraws, against copying the sheet once.
#include "engine/Tools.h"

#include "BenchRatio.h"
#include "CustomSheetBoard.h"
#include "engine/Board.h"
#include "engine/FloodFill.h"
#include "engine/ImageModes.h"

#include <algorithm>

namespace {

constexpr int cellSide = 200;
constexpr int sheetSide = 2400;

// Fills alternate between two colours so that every fill has a whole region to paint.
TColor32 nextColour(TColor32 current) {
    return current == 0xFF336699 ? 0xFF996633 : 0xFF336699;
}

// The baseline of a fill: every pixel of the old colour replaced over the whole sheet, which
// reads and writes what a fill does, without following regions. A sheet is far larger than the
// caches, as is the work of a fill on it.
void BM_ReplaceSheet(benchmark::State& state) {
    Bitmap32 sheet(sheetSide, sheetSide, 0xFF336699);
    for (auto _ : state) {
        const TColor32 old = sheet.pixel(0, 0);
        std::replace(sheet.bits(), sheet.bits() + sheet.pixelCount(), old, nextColour(old));
        benchmark::DoNotOptimize(sheet.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * sheetSide * sheetSide);
}
BENCHMARK(BM_ReplaceSheet)->Unit(benchmark::kMillisecond);

// One fill of a uniform side × side bitmap from its centre.
void fillSquare(benchmark::State& state, int side) {
    Bitmap32 square(side, side, 0xFF336699);
    for (auto _ : state) {
        floodFill(square, {side / 2, side / 2}, nextColour(square.pixel(0, 0)),
                  square.boundsRect());
        benchmark::DoNotOptimize(square.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// What one click of the Fill tool costs on a cell; an absolute figure, it sits in the cache.
void BM_FillUniformCell(benchmark::State& state) {
    fillSquare(state, cellSide);
}
BENCHMARK(BM_FillUniformCell);

void BM_FillWholeSheet(benchmark::State& state) {
    fillSquare(state, sheetSide);
}
BENCHMARK(BM_FillWholeSheet)->Unit(benchmark::kMillisecond);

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

const TRect wholeBoard{};
const TRect window1024x768{0, 0, 1024, 768};
const TRect offScreen{0, 0, 1, 1};

// One stroke of 1000 moves to new pixels; each move paints, commits a layer step to the
// history and redraws the board and the sheet view. "move" is the time per move.
void brushStroke(benchmark::State& state, int columns, TRect visible) {
    CustomSheetBoard board(columns, 1, visible);
    runBrushStrokes(state);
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
        {{"BM_FillWholeSheet", "BM_ReplaceSheet"}, {"BM_FillSheetCellByCell", "BM_ReplaceSheet"}});
}
