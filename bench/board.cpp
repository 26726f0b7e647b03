// The drawing board: a 200 × 200 cell at zoom 20 (a 4001 × 4001 board) with the grid, rendered
// whole against a memcpy of the board's bytes; after a scroll of its 1920 × 1080 visible part
// against a memcpy of that part's bytes; and after a change of one pixel against copying the
// board pixels that show it.
#include "engine/Board.h"

#include "BenchRatio.h"
#include "engine/BoardRender.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"

#include <cstring>
#include <vector>

namespace {

constexpr int zoom = 20;
constexpr int boardSide = 200 * zoom + 1;
constexpr std::size_t boardBytes = std::size_t(boardSide) * boardSide * sizeof(TColor32);

struct Board {
    explicit Board(TRect visible) {
        initGlobals("/tmp/");
        applyGeometry(customGeometry(3, 3, {200, 200}));
        Vars& v = vars();
        v.doc.currentCell = {1, 1};
        v.services.appSettings.imageMode = imCustom;
        v.services.appSettings.createSampleLayers = false;
        v.services.appSettings.zoomLevel = zoom;
        v.services.appSettings.showGrid = true;
        initBoard();
        for (int y = 0; y < v.doc.imageSize.y; ++y) {
            for (int x = 0; x < v.doc.imageSize.x; ++x) {
                v.caches.composedImage.setPixel(x, y, 0xFF000000u | TColor32(x * 2654435761u + y));
            }
        }
        v.caches.boardVisibleRect = visible;
        renderBoard(); // sizes the board and builds the grid once
    }
    ~Board() {
        freeBoard();
        freeGlobals();
    }
};

void BM_MemcpyBoard(benchmark::State& state) {
    copyBytesEachIteration(state, boardBytes);
}
BENCHMARK(BM_MemcpyBoard)->Unit(benchmark::kMillisecond);

// Every render draws the whole board, as after a change of the whole cell.
void BM_RenderWholeBoard(benchmark::State& state) {
    Board board({});
    for (auto _ : state) {
        vars().caches.composedChangedSinceRender.reset();
        renderBoard();
        benchmark::DoNotOptimize(vars().caches.boardBitmap.bits());
    }
}
BENCHMARK(BM_RenderWholeBoard)->Unit(benchmark::kMillisecond);

const TRect fullScreen{1000, 1000, 1000 + 1920, 1000 + 1080};

void BM_MemcpyFullScreen(benchmark::State& state) {
    copyBytesEachIteration(state, std::size_t(fullScreen.width()) * fullScreen.height() * 4);
}
BENCHMARK(BM_MemcpyFullScreen)->Unit(benchmark::kMicrosecond);

// Scrolls back and forth by a third of the screen; every render draws the whole visible part.
void BM_RenderAfterScroll(benchmark::State& state) {
    Board board(fullScreen);
    Vars& v = vars();
    bool shifted = false;
    for (auto _ : state) {
        shifted = !shifted;
        v.caches.boardVisibleRect = offsetRect(fullScreen, {shifted ? 640 : 0, shifted ? 360 : 0});
        renderBoard();
        benchmark::DoNotOptimize(v.caches.boardBitmap.bits());
    }
}
BENCHMARK(BM_RenderAfterScroll)->Unit(benchmark::kMicrosecond);

// The rows of one zoomed pixel, as the board holds them.
void BM_MemcpyZoomedPixel(benchmark::State& state) {
    Bitmap32 from(boardSide, zoom), to(boardSide, zoom);
    for (auto _ : state) {
        for (int y = 0; y < zoom; ++y) {
            std::memcpy(to.scanLine(y) + 1001, from.scanLine(y) + 1001, zoom * sizeof(TColor32));
        }
        benchmark::DoNotOptimize(to.bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyZoomedPixel)->Unit(benchmark::kMicrosecond);

// One pixel of the shown cell changes before each render, as a brush step leaves it.
void BM_RenderAfterOnePixel(benchmark::State& state) {
    Board board(fullScreen);
    Vars& v = vars();
    const TRect cell = editedRect();
    int step = 0;
    for (auto _ : state) {
        const TPoint p{cell.left + 60 + step % 80, cell.top + 60 + step / 80 % 40};
        ++step;
        v.caches.composedImage.setPixel(p.x, p.y, 0xFF000000u | TColor32(step));
        v.caches.composedChangedSinceRender = TRect{p.x, p.y, p.x + 1, p.y + 1};
        renderBoard();
        benchmark::DoNotOptimize(v.caches.boardBitmap.bits());
    }
}
BENCHMARK(BM_RenderAfterOnePixel)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_RenderWholeBoard", "BM_MemcpyBoard"},
                          {"BM_RenderAfterScroll", "BM_MemcpyFullScreen"},
                          {"BM_RenderAfterOnePixel", "BM_MemcpyZoomedPixel"}});
}
