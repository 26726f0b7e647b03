// One frame of the drawing board: a 200 × 200 cell at zoom 20 (a 4001 × 4001 board) with the
// grid, rendered whole and as a 1920 × 1080 visible part, against a memcpy of the board's bytes.
#include "engine/Board.h"

#include "BenchRatio.h"
#include "engine/BoardRender.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"

#include <cstring>
#include <vector>

namespace {

constexpr int boardSide = 200 * 20 + 1;
constexpr std::size_t boardBytes = std::size_t(boardSide) * boardSide * sizeof(TColor32);

struct Board {
    explicit Board(TRect visible) {
        initGlobals("/tmp/");
        applyGeometry(customGeometry(3, 3, {200, 200}));
        Vars& v = vars();
        v.currentCell = {1, 1};
        v.appSettings.imageMode = imCustom;
        v.appSettings.createSampleLayers = false;
        v.appSettings.zoomLevel = 20;
        v.appSettings.showGrid = true;
        initBoard();
        for (int y = 0; y < v.imageSize.y; ++y) {
            for (int x = 0; x < v.imageSize.x; ++x) {
                v.composedImage.setPixel(x, y, 0xFF000000u | TColor32(x * 2654435761u + y));
            }
        }
        v.boardVisibleRect = visible;
        renderBoard(); // sizes the board and builds the grid once
    }
    ~Board() {
        freeBoard();
        freeGlobals();
    }
};

void BM_MemcpyBoard(benchmark::State& state) {
    std::vector<char> a(boardBytes, 1), b(boardBytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), boardBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyBoard)->Unit(benchmark::kMillisecond);

void BM_RenderWholeBoard(benchmark::State& state) {
    Board board({});
    for (auto _ : state) {
        renderBoard();
        benchmark::DoNotOptimize(vars().boardBitmap.bits());
    }
}
BENCHMARK(BM_RenderWholeBoard)->Unit(benchmark::kMillisecond);

void BM_RenderVisibleFullScreen(benchmark::State& state) {
    Board board({1000, 1000, 1000 + 1920, 1000 + 1080});
    for (auto _ : state) {
        renderBoard();
        benchmark::DoNotOptimize(vars().boardBitmap.bits());
    }
}
BENCHMARK(BM_RenderVisibleFullScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_RenderWholeBoard", "BM_MemcpyBoard"},
                          {"BM_RenderVisibleFullScreen", "BM_MemcpyBoard"}});
}
