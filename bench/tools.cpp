// Flood fill of a whole cell and of a large sheet cell by cell, against memset of the same area.
#include "BenchRatio.h"
#include "engine/FloodFill.h"

#include <cstring>

namespace {

constexpr int cellSide = 200;
constexpr int sheetSide = 2400;

// Fills alternate between two colours so that every fill has a whole region to paint.
TColor32 nextColour(TColor32 current) {
    return current == 0xFF336699 ? 0xFF996633 : 0xFF336699;
}

void BM_MemsetCell(benchmark::State& state) {
    Bitmap32 cell(cellSide, cellSide);
    for (auto _ : state) {
        std::memset(cell.bits(), 0x5A, cell.byteCount());
        benchmark::DoNotOptimize(cell.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * cellSide * cellSide);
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
    Bitmap32 sheet(sheetSide, sheetSide);
    for (auto _ : state) {
        std::memset(sheet.bits(), 0x5A, sheet.byteCount());
        benchmark::DoNotOptimize(sheet.bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * sheetSide * sheetSide);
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

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(
        argc, argv,
        {{"BM_FillUniformCell", "BM_MemsetCell"}, {"BM_FillSheetCellByCell", "BM_MemsetSheet"}});
}
