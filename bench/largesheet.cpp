// Edits on a 2400 × 2400 custom sheet (12 × 12 cells of 200) with 1, 10 and 50 visible layers,
// each with its commit, history step and redraw of a 1024 × 768 visible board: a 1000-move
// size-1 brush stroke, Fill of the cell, a paste of a 200 × 200 selection that is dropped, and
// undo and redo of brush steps.
// Each prints its time per edit and its ratio to the same edit on a sheet of one 200 × 200 cell
// with as many layers; fill and paste on the large sheet also against one layer, with the edited
// layer on top, in the middle and at the bottom of the layers. Every case is
// set up and timed several times and its median compared, so that one slow run on a busy
// machine does not swing the ratio.
#include "BenchRatio.h"
#include "CustomSheetBoard.h"
#include "engine/Board.h"
#include "engine/DocumentProject.h"
#include "engine/EditOps.h"
#include "engine/ImageModes.h"
#include "engine/RectSelection.h"
#include "engine/Tools.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <string>

namespace {

constexpr int cellSide = CustomSheetBoard::cellSide;
constexpr int largeColumns = 12;
const TRect window1024x768{0, 0, 1024, 768};

// Where the edited layer lies among the others.
enum Position { top, middle, bottom };

// A sheet shown through a 1024 × 768 window of the board, its current layer at `position`.
struct Sheet : CustomSheetBoard {
    Sheet(int columns, int layers, Position position = top)
        : CustomSheetBoard(columns, layers, window1024x768) {
        if (position != top) {
            vars().doc.project->current = position == middle ? layers / 2 : layers - 1;
            refreshAllViews(true, true);
        }
    }
};

void perEdit(benchmark::State& state, int edits) {
    state.counters["edit"] = benchmark::Counter(
        edits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void brushStroke(benchmark::State& state, int columns) {
    Sheet sheet(columns, int(state.range(0)));
    runBrushStrokes(state);
    perEdit(state, strokeMoves);
}

constexpr int fills = 50;

// Fills alternate between two colours, so that each one repaints the whole cell.
void fillCell(benchmark::State& state, int columns, Position position = top) {
    Sheet sheet(columns, int(state.range(0)), position);
    Vars& v = vars();
    v.tools.currentTool = toolFill;
    for (auto _ : state) {
        for (int i = 0; i < fills; ++i) {
            v.services.appSettings.primaryColor = i % 2 ? 0x336699 : 0x996633;
            toolAction({cellSide / 2, cellSide / 2}, phaseDown);
            toolAction({cellSide / 2, cellSide / 2}, phaseUp);
        }
    }
    perEdit(state, fills);
}

constexpr int pastes = 50;

// Pastes alternate between two pictures of the whole cell, each dropped at once.
void pasteCell(benchmark::State& state, int columns, Position position = top) {
    Sheet sheet(columns, int(state.range(0)), position);
    Vars& v = vars();
    v.tools.currentTool = toolRect;
    Bitmap32 pictures[2] = {Bitmap32(cellSide, cellSide, 0xFF336699),
                            Bitmap32(cellSide, cellSide, 0xFF996633)};
    copySelection();
    for (auto _ : state) {
        for (int i = 0; i < pastes; ++i) {
            v.tools.clipboardImage = pictures[i % 2];
            pasteSelection(false);
            dropSelection();
        }
    }
    perEdit(state, pastes);
}

constexpr int undoRedoSteps = 50;

// Undo and redo of the steps of a 50-move stroke, one step at a time, each with the full
// refresh the Edit menu's Undo and Redo make.
void undoRedo(benchmark::State& state, int columns) {
    Sheet sheet(columns, int(state.range(0)));
    Vars& v = vars();
    v.tools.currentTool = toolBrush;
    for (int i = 0; i < undoRedoSteps; ++i) {
        toolAction({i, i}, i == 0 ? phaseDown : phaseMove);
    }
    TVLProject& project = *v.doc.project;
    for (auto _ : state) {
        for (int i = 0; i < undoRedoSteps; ++i) {
            applyLayerStep(vars(), project.undoLayer());
            refreshAllViews(true, false);
        }
        for (int i = 0; i < undoRedoSteps; ++i) {
            applyLayerStep(vars(), project.redoLayer());
            refreshAllViews(true, false);
        }
    }
    perEdit(state, 2 * undoRedoSteps);
}

constexpr int layerCounts[] = {1, 10, 50};
constexpr int iterations = 4;
constexpr int repetitions = 5;

void layerArgs(benchmark::internal::Benchmark* b) {
    for (int layers : layerCounts) {
        b->Arg(layers);
    }
    b->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

// The name of a case's median.
std::string median(const std::string& edit, int layers) {
    return edit + "/" + std::to_string(layers) + "/iterations:" + std::to_string(iterations) +
           "/repeats:" + std::to_string(repetitions) + "_median";
}

BENCHMARK_CAPTURE(brushStroke, Cell, 1)->Apply(layerArgs);
BENCHMARK_CAPTURE(brushStroke, LargeSheet, largeColumns)->Apply(layerArgs);
BENCHMARK_CAPTURE(fillCell, Cell, 1)->Apply(layerArgs);
BENCHMARK_CAPTURE(fillCell, LargeSheet, largeColumns)->Apply(layerArgs);
BENCHMARK_CAPTURE(fillCell, LargeSheetMiddle, largeColumns, middle)->Apply(layerArgs);
BENCHMARK_CAPTURE(fillCell, LargeSheetBottom, largeColumns, bottom)->Apply(layerArgs);
BENCHMARK_CAPTURE(pasteCell, Cell, 1)->Apply(layerArgs);
BENCHMARK_CAPTURE(pasteCell, LargeSheet, largeColumns)->Apply(layerArgs);
BENCHMARK_CAPTURE(pasteCell, LargeSheetMiddle, largeColumns, middle)->Apply(layerArgs);
BENCHMARK_CAPTURE(pasteCell, LargeSheetBottom, largeColumns, bottom)->Apply(layerArgs);
BENCHMARK_CAPTURE(undoRedo, Cell, 1)->Apply(layerArgs);
BENCHMARK_CAPTURE(undoRedo, LargeSheet, largeColumns)->Apply(layerArgs);

std::vector<BenchRatio> ratios() {
    std::vector<BenchRatio> ratios;
    for (const std::string edit : {"brushStroke", "fillCell", "pasteCell", "undoRedo"}) {
        for (int layers : layerCounts) {
            ratios.push_back(
                {median(edit + "/LargeSheet", layers), median(edit + "/Cell", layers)});
        }
    }
    // The layers below and above the edited one must cost little beside the edit itself, with
    // the edited layer on top, in the middle or at the bottom of fifty.
    for (const std::string edit : {"fillCell", "pasteCell"}) {
        const std::string large = edit + "/LargeSheet";
        for (const std::string position : {"", "Middle", "Bottom"}) {
            ratios.push_back({median(large + position, 50), median(large, 1), 2.0});
        }
    }
    return ratios;
}

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv, ratios());
}
