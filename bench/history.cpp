// Undo and redo of a full-image step, composition of many layers, and the memory of a long
// history of one-pixel edits.
#include "BenchRatio.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

constexpr int side = 2400;
constexpr std::size_t pixels = std::size_t(side) * side;

struct Globals {
    Globals() {
        initGlobals("/tmp/");
        applyGeometry(customGeometry(12, 12, {200, 200}));
        Vars& v = vars();
        v.appSettings.imageMode = imCustom;
        v.appSettings.createSampleLayers = false;
    }
    ~Globals() { freeGlobals(); }
};

void BM_MemcpyFullImage(benchmark::State& state) {
    std::vector<TColor32> a(pixels, 1), b(pixels, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), pixels * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels) * 4);
}
BENCHMARK(BM_MemcpyFullImage)->Unit(benchmark::kMillisecond);

void BM_UndoRedoFullImageStep(benchmark::State& state) {
    Bitmap32 image(side, side, transparentWhite);
    THistStore store(image);
    image.clear(0xFF336699);
    store.storeDifference(image);
    int target = -1;
    for (auto _ : state) {
        store.goToHist(image, target);
        target = -1 - target;
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels) * 4);
}
BENCHMARK(BM_UndoRedoFullImageStep)->Unit(benchmark::kMillisecond);

void BM_MemcpyFiftyLayers(benchmark::State& state) {
    std::vector<TColor32> a(pixels, 1), b(pixels, 2);
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            std::memcpy(b.data(), a.data(), pixels * 4);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_MemcpyFiftyLayers)->Unit(benchmark::kMillisecond);

// Layers of mostly transparent art with some opaque and some half-transparent strokes.
void BM_ComposeFiftyLayers(benchmark::State& state) {
    Globals globals;
    TVLProject project;
    for (int i = 1; i < 50; ++i) {
        project.addLayer("L", false, true, false);
    }
    for (int i = 0; i < project.count(); ++i) {
        Bitmap32& image = project.layer(i).image;
        image.fillRect({0, i * 40, side, i * 40 + 30}, 0xFF000000 | TColor32(i * 1234567));
        image.fillRect({i * 40, 0, i * 40 + 30, side}, 0x80000000 | TColor32(i * 7654321));
    }
    Bitmap32 target;
    for (auto _ : state) {
        project.drawAllVisibleLayers(target);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["ns_per_pixel_layer"] =
        benchmark::Counter(double(pixels) * 50, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComposeFiftyLayers)->Unit(benchmark::kMillisecond);

// Heap growth per layer step of a one-pixel brush stroke, beyond the layer's own bitmaps and
// the history's first block, which exist before the first step.
void BM_HistoryBytesPerOnePixelStep(benchmark::State& state) {
    Globals globals;
    for (auto _ : state) {
        TVLProject project;
        Bitmap32 work = project.currentLayer().image;
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 1000; ++i) {
            vars().currentCell = {i % 12, 0};
            work.setPixel(i, i, 0xFF000000);
            project.updateBitmap(work, false, true);
        }
        const std::size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_step"] = double(after - before) / 1000.0;
    }
}
BENCHMARK(BM_HistoryBytesPerOnePixelStep)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_UndoRedoFullImageStep", "BM_MemcpyFullImage"},
                          {"BM_ComposeFiftyLayers", "BM_MemcpyFiftyLayers"}});
}
