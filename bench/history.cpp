// Undo and redo of a full-image step, composition of many sparse or dense layers, and the memory
// a long history of brush dabs holds.
#include "BenchRatio.h"
#include "engine/DocumentProject.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <cstring>
#include <vector>

namespace {

constexpr int side = 2400;
// 2400 × 2400 gives 5,760,000 pixels, or 23,040,000 bytes at four bytes each.
constexpr std::size_t pixels = std::size_t(side) * side;

// Sets up the engine's global state and frees it when the object goes out of scope. The defaults,
// 12 × 12 cells of 200, give a sheet of `side` × `side`, and sample layers are switched off before
// any project is made.
struct Globals {
    explicit Globals(TPoint cells = {12, 12}, TPoint cell = {200, 200}) {
        initGlobals("/tmp/");
        applyGeometry(customGeometry(cells.x, cells.y, cell));
        Vars& v = vars();
        v.services.appSettings.imageMode = imCustom;
        v.services.appSettings.createSampleLayers = false;
    }
    ~Globals() { freeGlobals(); }
};

void BM_MemcpyFullImage(benchmark::State& state) {
    std::vector<TColor32> a(pixels, 1), b(pixels, 2);
    for (auto _ : state) {
        // The plain copy of one full image is the baseline that undo and redo are set beside.
        std::memcpy(b.data(), a.data(), pixels * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels) * 4);
}
BENCHMARK(BM_MemcpyFullImage)->Unit(benchmark::kMillisecond);

void BM_UndoRedoFullImageStep(benchmark::State& state) {
    Bitmap32 image(side, side, transparentWhite);
    // The store starts from the transparent image. After the clear, storeDifference records one
    // step, so the history holds two states.
    THistStore store(image);
    image.clear(0xFF336699);
    store.storeDifference(image);
    int target = -1;
    for (auto _ : state) {
        store.goToHist(image, target);
        // The target alternates between -1 and 0, since -1 - (-1) = 0 and -1 - 0 = -1. Each
        // iteration therefore moves to the other state.
        target = -1 - target;
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels) * 4);
}
BENCHMARK(BM_UndoRedoFullImageStep)->Unit(benchmark::kMillisecond);

void BM_MemcpyFiftyLayers(benchmark::State& state) {
    std::vector<TColor32> a(pixels, 1), b(pixels, 2);
    for (auto _ : state) {
        // Fifty copies per iteration give the baseline for composing fifty layers.
        for (int i = 0; i < 50; ++i) {
            std::memcpy(b.data(), a.data(), pixels * 4);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_MemcpyFiftyLayers)->Unit(benchmark::kMillisecond);

// Sparse layers: mostly transparent art with some opaque and some half-transparent strokes.
// Dense layers: every pixel painted, a third of them half transparent, as in a shaded sheet.
void paintLayer(Bitmap32& image, int i, bool dense) {
    // Layer i gets an opaque band across rows i*40 to i*40+30 and a half-transparent band down the
    // same columns. For example, i = 2 covers 80 to 110. At i = 49 the bands end at 1990, still
    // inside the sheet.
    if (!dense) {
        image.fillRect({0, i * 40, side, i * 40 + 30}, 0xFF000000 | TColor32(i * 1234567));
        image.fillRect({i * 40, 0, i * 40 + 30, side}, 0x80000000 | TColor32(i * 7654321));
        return;
    }
    // Seeding with i + 1 makes each layer differ. A seed divisible by 3 picks alpha 0x80, which is
    // about a third of the pixels.
    std::uint32_t seed = std::uint32_t(i) + 1;
    for (std::size_t p = 0; p < image.pixelCount(); ++p) {
        seed = seed * 1664525u + 1013904223u;
        const TColor32 alpha = seed % 3 == 0 ? 0x80000000 : 0xFF000000;
        image.bits()[p] = alpha | (seed >> 8);
    }
}

void composeFiftyLayers(benchmark::State& state, bool dense) {
    Globals globals;
    const auto project = newDocumentProject(vars());
    // Forty-nine layers are added here, and the counter below counts 50 layers per composition.
    for (int i = 1; i < 50; ++i) {
        project->addLayer("L", false, true, false);
    }
    for (int i = 0; i < project->count(); ++i) {
        paintLayer(project->layer(i).image, i, dense);
    }
    Bitmap32 target;
    for (auto _ : state) {
        project->drawAllVisibleLayers(target);
        benchmark::DoNotOptimize(target.bits());
    }
    // The counter holds 50 × 5,760,000 pixel-layers per iteration, inverted into seconds per
    // pixel-layer. At 1 s per iteration that is about 3.5 ns.
    state.counters["ns_per_pixel_layer"] =
        benchmark::Counter(double(pixels) * 50, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
void BM_ComposeFiftySparseLayers(benchmark::State& state) {
    composeFiftyLayers(state, false);
}
BENCHMARK(BM_ComposeFiftySparseLayers)->Unit(benchmark::kMillisecond);
void BM_ComposeFiftyDenseLayers(benchmark::State& state) {
    composeFiftyLayers(state, true);
}
BENCHMARK(BM_ComposeFiftyDenseLayers)->Unit(benchmark::kMillisecond);

// What a layer's history holds after a stroke of 8 × 8 brush dabs, one step each: its delta
// blocks and step records, against the 256 bytes of delta that each step needs at least.
void BM_HistoryBytesPerBrushStep(benchmark::State& state) {
    constexpr int dab = 8;
    constexpr int cellSide = 200;
    const int steps = int(state.range(0));
    Globals globals({1, 1}, {cellSide, cellSide});
    for (auto _ : state) {
        const auto project = newDocumentProject(vars());
        Bitmap32 work = project->currentLayer().image;
        vars().doc.currentCell = {0, 0};
        for (int i = 0; i < steps; ++i) {
            // With 25 × 25 = 625 dab spots, i = 630 gives spot 5, so x = 40 and y = 0. After 625
            // steps the dabs revisit spots with a new colour.
            const int spot = i % ((cellSide / dab) * (cellSide / dab));
            const int x = spot % (cellSide / dab) * dab;
            const int y = spot / (cellSide / dab) * dab;
            work.fillRect({x, y, x + dab, y + dab}, 0xFF000000 | TColor32(i));
            project->updateBitmap(work, false, true);
        }
        const TLayerRec& l = project->currentLayer();
        // Counts the delta blocks of both histories plus the reserved capacity of the step and
        // position vectors.
        const std::size_t held =
            l.imageHistory->blockBytes() + l.iconHistory->blockBytes() +
            l.steps.capacity() * sizeof(TLayerStep) +
            (l.imagePositions.capacity() + l.iconPositions.capacity()) * sizeof(int);
        state.counters["bytes_per_step"] = double(held) / steps;
        // Each dab is 8 × 8 × 4 = 256 bytes, so 1000 steps need at least 256,000 bytes.
        state.counters["held_per_delta_byte"] = double(held) / (double(steps) * dab * dab * 4);
        state.counters["blocks"] = l.imageHistory->blockCount();
    }
}
// One iteration is enough because each iteration builds the whole history from a new project.
BENCHMARK(BM_HistoryBytesPerBrushStep)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_UndoRedoFullImageStep", "BM_MemcpyFullImage"},
                          {"BM_ComposeFiftySparseLayers", "BM_MemcpyFiftyLayers"},
                          {"BM_ComposeFiftyDenseLayers", "BM_MemcpyFiftyLayers"}});
}
