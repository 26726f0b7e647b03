// Animation playback on the 1 ms timer: 25 frames of 200 × 200 at 10 ms each, for a few
// seconds of wall time. Prints the CPU share of one core next to that of a timer that does
// nothing (the idle tick), and how many frames came later than one tick after their due time.
// A plain program: the timer runs in real time, which Google Benchmark's loops do not model.
#include "app/AnimationPreview.h"
#include "app/ColorConvert.h"
#include "engine/ImageModes.h"
#include "engine/Vars.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int frameSide = 200;
constexpr int gridSide = 5; // 25 frames
constexpr int frameMs = 10;
constexpr int runMs = 4000;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Runs `tick` on a precise 1 ms timer for runMs; the share of one core it took.
double cpuShareOf(const std::function<void(std::int64_t)>& tick) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { tick(vars().services.clock->nowMs()); });
    QElapsedTimer wall;
    const double cpuStart = processCpuMs();
    wall.start();
    timer.start();
    QTimer::singleShot(runMs, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    timer.stop();
    return (processCpuMs() - cpuStart) / double(wall.elapsed());
}

void startSheet() {
    Vars& v = vars();
    applyGeometry(customGeometry(gridSide, gridSide, {frameSide, frameSide}));
    v.services.appSettings.imageMode = imCustom;
    v.caches.composedImage.setSize(v.doc.imageSize.x, v.doc.imageSize.y);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < v.caches.composedImage.pixelCount(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // About one pixel in eight is transparent and shows the background.
        v.caches.composedImage.bits()[i] = (seed >> 29 ? 0xFF000000u : 0) | (seed >> 8);
    }
    v.doc.animationList.clear();
    for (int r = 0; r < gridSide; ++r) {
        for (int c = 0; c < gridSide; ++c) {
            v.doc.animationList.push_back("#" + std::to_string(c) + "." + std::to_string(r) + "@" +
                                          std::to_string(frameMs));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    initGlobals(folder.path().toStdString() + "/");
    startSheet();

    const double idle = cpuShareOf([](std::int64_t) {});

    AnimationPreview& preview = animationPreview();
    int frames = 0;
    int late = 0;
    std::int64_t worst = 0;
    std::int64_t due = 0;
    QImage shown;
    // The window shows each frame as an image, as the Animation window does.
    preview.onDrawn = [&] {
        shown = shownImageOf(preview.image).copy();
        ++frames;
    };
    preview.play();
    const double playing = cpuShareOf([&](std::int64_t now) {
        if (now > preview.nextFrameTick && preview.nextFrameTick != 0) {
            due = preview.nextFrameTick + 1; // the first tick at which the frame may show
            const std::int64_t lateness = now - due;
            worst = std::max(worst, lateness);
            late += lateness > 1 ? 1 : 0;
        }
        animationTick(now);
    });

    std::printf("idle tick:          %5.2f %% of one core\n", 100.0 * idle);
    std::printf("playback 25 x 200 x 200 at %d ms: %5.2f %% of one core, %d frames, %d late by "
                "more than one tick (worst %lld ms)\n",
                frameMs, 100.0 * playing, frames, late, static_cast<long long>(worst));
    std::printf("ratio playback / idle tick = %.2f\n", idle > 0 ? playing / idle : 0.0);
    freeGlobals();
    return 0;
}
