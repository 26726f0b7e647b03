// Palette reduction by one on a photo-like 2400 × 2400 sheet (millions of colours), against a
// sort of its pixel values.
#include "BenchRatio.h"
#include "engine/Bitmap32.h"
#include "engine/ColorFilters.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int side = 2400;

// Each pixel takes the top 24 bits of a linear congruential generator's next state, with alpha
// forced to opaque. Nearby pixels are therefore unrelated, and almost every colour is distinct.
Bitmap32 photoLike() {
    Bitmap32 b(side, side);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < b.pixelCount(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        b.bits()[i] = 0xFF000000u | (seed >> 8);
    }
    return b;
}

void BM_SortPixels(benchmark::State& state) {
    const Bitmap32 image = photoLike();
    for (auto _ : state) {
        // The copy happens inside the timed loop because std::sort works in place, so every
        // iteration sorts unsorted data. The copy's cost counts toward the baseline.
        std::vector<TColor32> pixels(image.bits(), image.bits() + image.pixelCount());
        std::sort(pixels.begin(), pixels.end());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_SortPixels)->Unit(benchmark::kMillisecond);

void BM_ReducePaletteByOne(benchmark::State& state) {
    const Bitmap32 original = photoLike();
    for (auto _ : state) {
        // Copying the original and making the icon stay outside the timing, so every reduction
        // starts from the same unreduced sheet.
        state.PauseTiming();
        Bitmap32 image = original;
        Bitmap32 icon(32, 32, 0xFF123456);
        state.ResumeTiming();
        reducePaletteByOne(image, icon, 1);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ReducePaletteByOne)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Sets the palette reduction beside the sort of the same pixels.
    return runWithRatios(argc, argv, {{"BM_ReducePaletteByOne", "BM_SortPixels"}});
}
