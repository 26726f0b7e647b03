// Input to screen: a mouse move with the Brush on the real editor's board (a 200 × 200 cell at
// zoom 15 in a 1920 × 1080 window) until the board's repaint has finished, against one memcpy
// of the visible board's bytes and against the same move with the whole visible board repainted.
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "app/ShellState.h"
#include "engine/Board.h"
#include "engine/ImageModes.h"
#include "engine/Tools.h"
#include "engine/Vars.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QWidget* board = nullptr;
std::size_t visibleBoardBytes = 0;

void openEditor(QTemporaryDir& folder, std::unique_ptr<TForm1>& form) {
    form = std::make_unique<TForm1>(StartupOptions{{}, folder.path().toStdString() + "/", {}});
    while (!form->isVisible()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    form->showNormal();
    form->resize(1920, 1080);
    Vars& v = vars();
    applyGeometry(customGeometry(3, 3, {200, 200}));
    v.services.appSettings.imageMode = imCustom;
    form->refreshAfterModeChange(false);
    v.services.appSettings.zoomLevel = 15;
    v.services.appSettings.brushSize = 1;
    v.doc.currentCell = {1, 1};
    form->setTool(toolBrush, true);
    refreshAllViews(true, true);
    updateBoardLayout(false);
    QApplication::processEvents();
    board = form->findChild<QWidget*>(QStringLiteral("Image1"));
    const QRect visible = board->visibleRegion().boundingRect();
    visibleBoardBytes = std::size_t(visible.width()) * std::size_t(visible.height()) * 4;
    std::printf("board %dx%d, visible %dx%d\n", board->width(), board->height(), visible.width(),
                visible.height());
}

void send(QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, board->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(board, &event);
}

void BM_MemcpyVisibleBoard(benchmark::State& state) {
    copyBytesEachIteration(state, visibleBoardBytes);
}
BENCHMARK(BM_MemcpyVisibleBoard)->Unit(benchmark::kMicrosecond);

// Each move reaches a new pixel, so each one paints, commits a layer step and repaints what
// changed. `wholeBoard` repaints all of the visible board after each move instead, as the
// board did before it repainted only what changed.
void moveAndRepaint(benchmark::State& state, bool wholeBoard) {
    const int z = boardZoom();
    int pixel = 40;
    send(QEvent::MouseButtonPress, {1 + pixel * z + z / 2, 1 + 100 * z});
    for (auto _ : state) {
        pixel = pixel == 160 ? 40 : pixel + 1;
        send(QEvent::MouseMove, {1 + pixel * z + z / 2, 1 + 100 * z});
        if (wholeBoard) {
            board->update();
        }
        QApplication::processEvents();
    }
    send(QEvent::MouseButtonRelease, {1 + pixel * z + z / 2, 1 + 100 * z});
}

void BM_BoardMouseMove(benchmark::State& state) {
    moveAndRepaint(state, false);
}
BENCHMARK(BM_BoardMouseMove)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_BoardMouseMoveWholeRepaint(benchmark::State& state) {
    moveAndRepaint(state, true);
}
BENCHMARK(BM_BoardMouseMoveWholeRepaint)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir folder;
    std::unique_ptr<TForm1> form;
    openEditor(folder, form);
    const int result =
        runWithRatios(argc, argv,
                      {{"BM_BoardMouseMove/iterations:2000", "BM_MemcpyVisibleBoard"},
                       {"BM_BoardMouseMove/iterations:2000",
                        "BM_BoardMouseMoveWholeRepaint/iterations:2000", 0.5}});
    form.reset();
    freeGlobals();
    return result;
}
