// A brush drag with the real mouse, under Xvfb with a window manager: the editor's board (a
// 200 × 200 cell at zoom 15) against Debian's small pixel editor's canvas (a 200 × 200 image at
// 1600 %), the same moves at the same pace, their drags taken in turn. Each drag costs its
// program's own CPU plus the X server's, read from /proc before the drag and after its repaint.
#include "BenchMedian.h"
#include "RatioGoal.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 5;
constexpr double goal = 1.0;
// A drag is `rows` strokes of `rowMoves` moves of `step` pixels, each a new row `rowGap` pixels
// below the last, one move every `moveSeconds`. Each run starts below the last one's rows, so
// that every move paints new pixels.
constexpr int rows = 3;
constexpr int rowMoves = 70;
constexpr int step = 8;
constexpr int rowGap = 16;
constexpr const char* moveSeconds = "0.008";
constexpr int settleMs = 500;

class Xdotool {
public:
    explicit Xdotool(const XvfbDisplay& display) : display_(display) {}

    bool operator()(const QStringList& arguments) const {
        return runQuiet(QStringLiteral("xdotool"), arguments, display_.environment());
    }
    // The first visible window whose title matches, waited for up to a minute.
    QString window(const QString& titlePattern) const {
        QByteArray found;
        if (display_.waitForWindow(titlePattern)) {
            runQuiet(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", titlePattern},
                     display_.environment(), &found);
        }
        return QString::fromLatin1(found.split('\n').value(0).trimmed());
    }
    void click(int x, int y) const { (*this)({"mousemove", N(x), N(y), "click", "1"}); }
    static QString N(int n) { return QString::number(n); }

private:
    const XvfbDisplay& display_;
};

struct Program {
    const char* name;
    QString window;
    // The top left of the drag on screen: a part of the canvas that no other window covers.
    int left;
    int top;
    QProcess process{};
    std::vector<double> ownMs{};
    std::vector<double> serverMs{};
};

// A new project of one 200 × 200 cell, made through File > New Project > Custom...; the editor
// starts at zoom 15 with the Brush.
void setUpEditor(const Xdotool& xdo, Program& editor) {
    xdo({"windowactivate", "--sync", editor.window});
    xdo.click(20, 26);
    xdo({"key", "Down", "Right", "Up", "Return"});
    const QString dialog = xdo.window(QStringLiteral("Define Custome Format"));
    // Frame Count X, Frame Count Y, Frame Width and Frame Height, then Create.
    const int fields[][3] = {{63, 62, 1}, {63, 114, 1}, {188, 62, 200}, {188, 114, 200}};
    for (const auto& [x, y, value] : fields) {
        xdo({"mousemove", "--window", dialog, Xdotool::N(x), Xdotool::N(y), "click", "1", "key",
             "ctrl+a", "type", Xdotool::N(value)});
    }
    xdo({"mousemove", "--window", dialog, "70", "142", "click", "1"});
    QThread::msleep(1000);
}

// The whole screen, the zoom list's 1600 % and the Paint tool.
void setUpPeer(const Xdotool& xdo, Program& peer) {
    xdo({"windowactivate", "--sync", peer.window, "windowsize", "--sync", peer.window, "1920",
         "1080", "windowmove", "--sync", peer.window, "0", "0"});
    QThread::msleep(300);
    xdo.click(411, 63);
    QThread::msleep(300);
    xdo({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    QThread::msleep(300);
    xdo.click(438, 63);
    QThread::msleep(300);
}

// The xdotool commands of one drag: a serpentine of `rows` rows from the run's top left.
QStringList dragCommands(const Program& p, int run, int* moves) {
    const int top = p.top + run * rows * rowGap;
    QStringList commands{"mousemove", Xdotool::N(p.left), Xdotool::N(top), "mousedown", "1"};
    *moves = 0;
    for (int row = 0; row < rows; ++row) {
        for (int i = row == 0 ? 1 : 0; i <= rowMoves; ++i) {
            const int x = p.left + step * (row % 2 == 0 ? i : rowMoves - i);
            commands << "mousemove" << Xdotool::N(x) << Xdotool::N(top + row * rowGap) << "sleep"
                     << moveSeconds;
            ++*moves;
        }
    }
    commands << "mouseup"
             << "1";
    return commands;
}

int dragOnce(const Xdotool& xdo, const XvfbDisplay& display, Program& p, int run) {
    xdo({"windowactivate", "--sync", p.window});
    QThread::msleep(settleMs);
    int moves = 0;
    const QStringList commands = dragCommands(p, run, &moves);
    const qint64 pid = p.process.processId();
    const double ownBefore = cpuSeconds(pid);
    const double serverBefore = cpuSeconds(display.serverPid());
    xdo(commands);
    QThread::msleep(settleMs);
    // Whole milliseconds: the clock ticks are 10 ms, and a tie must stay a tie.
    p.ownMs.push_back(std::round(1000 * (cpuSeconds(pid) - ownBefore)));
    p.serverMs.push_back(std::round(1000 * (cpuSeconds(display.serverPid()) - serverBefore)));
    return moves;
}

// With a folder in TAMBERLY_BENCH_SHOTS, the screen after each program's first drag goes there.
void screenshotInto(const XvfbDisplay& display, const Program& p) {
    const QString folder = qEnvironmentVariable("TAMBERLY_BENCH_SHOTS");
    if (!folder.isEmpty()) {
        runQuiet(QStringLiteral("import"),
                 {"-window", "root", folder + QStringLiteral("/drag-%1.png").arg(p.name)},
                 display.environment());
    }
}

double total(const Program& p) {
    return median(p.ownMs) + median(p.serverMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1920x1080"));
    const Xdotool xdo(display);
    QTemporaryDir peerHome;
    const QString canvas = peerHome.path() + QStringLiteral("/canvas.png");
    QImage white(200, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    white.save(canvas);

    Program programs[] = {{"tamberly", {}, 680, 720}, {"mtpaint", {}, 400, 300}};
    Program& editor = programs[0];
    Program& peer = programs[1];
    startOnDisplay(editor.process, copy.path, display);
    editor.window = xdo.window(QStringLiteral("Tamberly 3000 .Beta"));
    setUpEditor(xdo, editor);
    startOnDisplay(peer.process, QStringLiteral("mtpaint"), display,
                   {QStringLiteral("HOME=") + peerHome.path()}, {canvas});
    peer.window = xdo.window(QStringLiteral("mtPaint"));
    setUpPeer(xdo, peer);
    if (editor.window.isEmpty() || peer.window.isEmpty()) {
        std::printf("drag: a program's window did not appear\n");
        return 1;
    }

    int moves = 0;
    for (Program& p : programs) { // first drag: caches, history, the board's buffers
        moves = dragOnce(xdo, display, p, 0);
        screenshotInto(display, p);
        p.ownMs.clear();
        p.serverMs.clear();
    }
    for (int run = 1; run <= runs; ++run) {
        for (Program& p : programs) {
            dragOnce(xdo, display, p, run);
        }
    }
    for (Program& p : programs) {
        stopProgram(p.process);
        std::printf("%-8s drag of %d moves, median of %d: own %.0f ms + X server %.0f ms = "
                    "%.3f ms a move\n",
                    p.name, moves, runs, median(p.ownMs), median(p.serverMs), total(p) / moves);
    }
    printRatio("drag own CPU tamberly", "mtpaint", median(editor.ownMs) / median(peer.ownMs), 0);
    printRatio("drag X server CPU tamberly", "mtpaint",
               median(editor.serverMs) / median(peer.serverMs), 0);
    printRatio("drag own + X server CPU tamberly", "mtpaint", total(editor) / total(peer), goal);
    return 0;
}
