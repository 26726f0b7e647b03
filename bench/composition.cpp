// Composition of fifty dense, half-transparent 2400 × 2400 layers into the composed sheet,
// against copying the same fifty layers into one sheet: with every CPU the composition may
// share out, and with the whole benchmark held to one CPU, where its threads only take turns.
#include "BenchRatio.h"
#include "DenseLayers.h"

#include <cstring>
#include <sched.h>

namespace {

constexpr int layerCount = 50;

struct Layers {
    Layers() {
        // Every alpha from 1 to 255 and varied colours: no pixel is skipped or copied.
        makeDenseLayers("/tmp/", layerCount, [](std::size_t p, int i) {
            const TColor32 colour = TColor32(p * 2654435761u + std::size_t(i) * 40503u);
            return (colour & 0x00FFFFFF) | TColor32(1 + (p + i) % 255) << 24;
        });
        target.setSize(vars().doc.imageSize.x, vars().doc.imageSize.y);
    }
    ~Layers() { freeGlobals(); }

    const TVLProject& project() const { return *vars().doc.project; }
    Bitmap32 target;
};

Layers& layers() {
    static Layers l;
    return l;
}

// Holds the calling thread, and the threads it starts, to the CPU it runs on.
class OneCpu {
public:
    OneCpu() {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCpu() { sched_setaffinity(0, sizeof before_, &before_); }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    cpu_set_t before_;
};

void BM_CopyLayers(benchmark::State& state) {
    Layers& l = layers();
    for (auto _ : state) {
        for (int i = 0; i < l.project().count(); ++i) {
            std::memcpy(l.target.bits(), l.project().layer(i).image.bits(), l.target.byteCount());
        }
        benchmark::DoNotOptimize(l.target.bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyLayers)->Unit(benchmark::kMillisecond);

void BM_ComposeLayers(benchmark::State& state) {
    Layers& l = layers();
    for (auto _ : state) {
        l.project().drawAllVisibleLayers(l.target);
        benchmark::DoNotOptimize(l.target.bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeLayers)->Unit(benchmark::kMillisecond);

void BM_CopyLayersOneCpu(benchmark::State& state) {
    OneCpu one;
    BM_CopyLayers(state);
}
BENCHMARK(BM_CopyLayersOneCpu)->Unit(benchmark::kMillisecond);

void BM_ComposeLayersOneCpu(benchmark::State& state) {
    OneCpu one;
    BM_ComposeLayers(state);
}
BENCHMARK(BM_ComposeLayersOneCpu)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_ComposeLayers", "BM_CopyLayers", 0},
                          {"BM_ComposeLayersOneCpu", "BM_CopyLayersOneCpu", 3.0}});
}
