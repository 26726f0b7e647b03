// The used-colour scan on the largest custom sheet (12 × 12 cells of 200 × 200), with few
// colours and with a distinct colour in almost every pixel, against copying every cell; and
// the transforms of a 200 × 200 selection against a copy of it.
#include "BenchRatio.h"
#include "engine/BitmapTransforms.h"
#include "engine/Board.h"
#include "engine/ColorPanels.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"

#include <QTemporaryDir>
#include <chrono>

namespace {

constexpr int cellSide = 200;
constexpr int cells = 12;
// The sheet is 12 × 200 = 2400 pixels on a side, 5,760,000 pixels in all, which every benchmark
// below that calls startSheet scans or copies.
constexpr int side = cellSide * cells;

// Sets up the globals and fills the sheet; the caller must call freeGlobals when done, as each
// benchmark here does after its loop.
void startSheet(bool manyColors) {
    // Static, so every call reuses one folder, which is removed only when the program exits.
    static QTemporaryDir folder;
    initGlobals(folder.path().toStdString() + "/");
    Vars& v = vars();
    applyGeometry(customGeometry(cells, cells, {cellSide, cellSide}));
    v.services.appSettings.imageMode = imCustom;
    v.doc.currentImage.setSize(side, side);
    v.caches.colorPanels.usedColors.setSize(200, 400);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < v.doc.currentImage.pixelCount(); ++i) {
        // A linear congruential step, wrapping modulo 2^32 through unsigned overflow; starting
        // from seed 1 makes every run draw the same sheet.
        seed = seed * 1664525u + 1013904223u;
        // Few colours: the top four bits (0 to 15) times 0x111111 give 16 greys, for example 3 →
        // 0x333333 and 15 → 0xFFFFFF. Many colours: the top 24 bits become the RGB value. Alpha is
        // always forced opaque.
        v.doc.currentImage.bits()[i] =
            0xFF000000u | (manyColors ? seed >> 8 : (seed >> 28) * 0x111111);
    }
}

// The baseline: one iteration copies all 144 cells, which is the pixel work a whole scan has to
// read at least once.
void BM_CopyAllCells(benchmark::State& state) {
    startSheet(false);
    const Vars& v = vars();
    Bitmap32 cell;
    for (auto _ : state) {
        for (int r = 0; r < cells; ++r) {
            for (int c = 0; c < cells; ++c) {
                // The cell position is given as column then row.
                cell = v.doc.currentImage.copyRect(cellRect(v.doc, {c, r}));
                benchmark::DoNotOptimize(cell.bits());
            }
        }
    }
    freeGlobals();
}
BENCHMARK(BM_CopyAllCells)->Unit(benchmark::kMillisecond);

// A whole scan, tick by tick; the slowest tick is reported too.
void usedColorScan(benchmark::State& state, bool manyColors) {
    startSheet(manyColors);
    Vars& v = vars();
    double slowestMs = 0;
    int ticks = 0;
    for (auto _ : state) {
        // Each iteration starts the scan from the first cell, so every iteration times a whole
        // scan.
        v.caches.usedColorScanPos = {0, 0};
        bool done = false;
        // ticks is reset for each scan, so the counter reports the last scan's tick count, while
        // slowestMs keeps the maximum over all iterations.
        ticks = 0;
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            // The loop ends when updateUsedColors returns true; each call is timed on its own to
            // find the slowest tick.
            done = updateUsedColors();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            slowestMs = std::max(slowestMs, took.count());
            ++ticks;
        }
    }
    state.counters["ticks"] = ticks;
    state.counters["slowest_tick_ms"] = slowestMs;
    freeGlobals();
}
void BM_UsedColorScanFewColors(benchmark::State& state) {
    usedColorScan(state, false);
}
void BM_UsedColorScanManyColors(benchmark::State& state) {
    usedColorScan(state, true);
}
BENCHMARK(BM_UsedColorScanFewColors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsedColorScanManyColors)->Unit(benchmark::kMillisecond);

Bitmap32 selection() {
    Bitmap32 b(cellSide, cellSide);
    for (std::size_t i = 0; i < b.pixelCount(); ++i) {
        // The product is taken in size_t, so bits above 32 survive the shift until the cast keeps
        // 24 of them; neighbouring pixels get scattered colours.
        b.bits()[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
    }
    return b;
}

void BM_CopySelection(benchmark::State& state) {
    const Bitmap32 b = selection();
    for (auto _ : state) {
        Bitmap32 copy = b;
        benchmark::DoNotOptimize(copy.bits());
    }
}
BENCHMARK(BM_CopySelection)->Unit(benchmark::kMicrosecond);

void BM_Transform(benchmark::State& state) {
    const Bitmap32 b = selection();
    // The argument runs from 0 to 5 through DenseRange below.
    const auto op = TransformOp(state.range(0));
    for (auto _ : state) {
        Bitmap32 result = transformed(b, op);
        benchmark::DoNotOptimize(result.bits());
    }
}
// Registers BM_Transform/0 through BM_Transform/5, the names that main pairs with the copy
// baseline.
BENCHMARK(BM_Transform)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Each pair names a benchmark and the baseline it is set against; the names must match the
    // registered ones exactly, including the /n suffixes.
    return runWithRatios(argc, argv,
                         {{"BM_UsedColorScanFewColors", "BM_CopyAllCells"},
                          {"BM_UsedColorScanManyColors", "BM_CopyAllCells"},
                          {"BM_Transform/0", "BM_CopySelection"},
                          {"BM_Transform/1", "BM_CopySelection"},
                          {"BM_Transform/2", "BM_CopySelection"},
                          {"BM_Transform/3", "BM_CopySelection"},
                          {"BM_Transform/4", "BM_CopySelection"},
                          {"BM_Transform/5", "BM_CopySelection"}});
}
