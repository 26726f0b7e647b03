// PNG export of a large sheet against zlib on the same rows, and the animated GIF export from the
// same PNG frames that ImageMagick reads; sizes are printed as ratios too, against gifsicle's
// optimised merge as well.
#include "BenchRatio.h"
#include "engine/Gr32Png2.h"
#include "engine/ImpExp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <random>
#include <zlib.h>

namespace {

// The 100 frames fill a 10 × 10 grid of 200-pixel cells.
constexpr int cellSide = 200;
constexpr int frameCount = 100;

enum class Colors { Few, Many };

// Sprite-like cells: a transparent background with filled shapes and scattered detail. With
// few colours every pixel comes from a palette of 200; with many the shapes are gradients.
Bitmap32 makeSheet(int columns, int rows, Colors colors) {
    Bitmap32 sheet(columns * cellSide, rows * cellSide, transparentWhite);
    // The fixed seed makes every sheet of a kind the same on each run.
    std::mt19937 random(42);
    std::vector<TColor32> palette(200);
    for (TColor32& c : palette) {
        // Each palette colour has an opaque 0xFF alpha and random RGB.
        c = 0xFF000000 | (random() & 0xFFFFFF);
    }
    auto pick = [&] { return palette[random() % palette.size()]; };
    for (int cell = 0; cell < columns * rows; ++cell) {
        const int left = (cell % columns) * cellSide;
        const int top = (cell / columns) * cellSide;
        for (int shape = 0; shape < 12; ++shape) {
            // Shapes start within the cell's first 150 pixels and measure 10 to 50, so the
            // furthest pixel is at 149 + 49 = 198 and stays inside the cell.
            const int x = left + int(random() % 150);
            const int y = top + int(random() % 150);
            const int w = 10 + int(random() % 41);
            const int h = 10 + int(random() % 41);
            const TColor32 base = pick();
            for (int py = y; py < y + h; ++py) {
                for (int px = x; px < x + w; ++px) {
                    // Red grows by 2 per column and green by 1 per row of the shape. For example,
                    // (10, 3) gives 0x140300, which is XORed into the base colour for Many.
                    const TColor32 shade = TColor32((px - x) * 2) << 16 | TColor32(py - y) << 8;
                    sheet.setPixel(px, py, colors == Colors::Few ? base : base ^ shade);
                }
            }
        }
        // Each cell also gets 2000 single pixels from the palette, in both kinds.
        for (int dot = 0; dot < 2000; ++dot) {
            sheet.setPixel(left + int(random() % cellSide), top + int(random() % cellSide), pick());
        }
    }
    return sheet;
}

// Frame i is the cell at column i % 10 and row i / 10, so i = 23 has its left at 600 and its top
// at 400. Every frame's second field is 10.
std::vector<GifFrame> allFrames() {
    std::vector<GifFrame> frames;
    for (int i = 0; i < frameCount; ++i) {
        const int left = (i % 10) * cellSide;
        const int top = (i / 10) * cellSide;
        frames.push_back({{left, top, left + cellSide, top + cellSide}, 10});
    }
    return frames;
}

// Byte sizes by key, filled by the benchmarks and read by printSizeRatio after they have all run.
// A benchmark that failed leaves its key absent.
std::map<std::string, qint64> sizes;

// The frames as single GIF and PNG files for the outside tools, made once per kind.
struct FrameFiles {
    // Each frame is written as a one-frame GIF and as a PNG of its cell. The zero-padded names
    // f000 to f099 make the shell's f*.gif and f*.png globs list the frames in order.
    explicit FrameFiles(Colors colors) : sheet(makeSheet(10, 10, colors)) {
        const std::vector<GifFrame> frames = allFrames();
        for (int i = 0; i < frameCount; ++i) {
            const QString name = folder.filePath(QString("f%1").arg(i, 3, 10, QChar('0')));
            QFile gif(name + ".gif");
            gif.open(QIODevice::WriteOnly);
            gif.write(encodeGifAnimation(sheet, {frames[std::size_t(i)]}));
            saveBitmapPng(sheet.copyRect(frames[std::size_t(i)].source),
                          (name + ".png").toStdString());
        }
    }
    QTemporaryDir folder;
    Bitmap32 sheet;
};

// Both statics are built on the first call, whichever kind is asked for. They live to the end of
// the program, and so do their folders and files.
FrameFiles& frameFiles(Colors colors) {
    static FrameFiles few(Colors::Few);
    static FrameFiles many(Colors::Many);
    return colors == Colors::Few ? few : many;
}

// The first non-zero exit fails the benchmark and returns before the output's size is recorded.
void runCommand(benchmark::State& state, const std::string& command, const QString& output,
                const std::string& sizeKey) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    sizes[sizeKey] = QFileInfo(output).size();
}

void BM_GifExport(benchmark::State& state, Colors colors, const std::string& sizeKey) {
    const Bitmap32& sheet = frameFiles(colors).sheet;
    const std::vector<GifFrame> frames = allFrames();
    QByteArray gif;
    for (auto _ : state) {
        gif = encodeGifAnimation(sheet, frames);
        benchmark::DoNotOptimize(gif.data());
    }
    sizes[sizeKey] = gif.size();
}

// The export from the PNG frames that ImageMagick reads too: decoding, quantising and encoding,
// the whole of what the outside tool does.
void BM_GifExportFromPngFrames(benchmark::State& state, Colors colors, const std::string& sizeKey) {
    const QDir folder(frameFiles(colors).folder.path());
    const std::vector<GifFrame> frames = allFrames();
    QByteArray gif;
    for (auto _ : state) {
        // A fresh sheet each iteration means that decoding and placing all the PNG frames is timed
        // with the encoding.
        Bitmap32 sheet(10 * cellSide, 10 * cellSide, transparentWhite);
        for (int i = 0; i < frameCount; ++i) {
            Bitmap32 frame;
            bool alphaUsed = false;
            const QString name = folder.filePath(QString("f%1.png").arg(i, 3, 10, QChar('0')));
            if (!loadPngFileToBitmap32(frame, name.toStdString(), alphaUsed)) {
                state.SkipWithError("cannot read a frame");
                return;
            }
            const TRect at = frames[std::size_t(i)].source;
            sheet.draw(at.left, at.top, frame);
        }
        gif = encodeGifAnimation(sheet, frames);
        benchmark::DoNotOptimize(gif.data());
    }
    sizes[sizeKey] = gif.size();
}

// gifsicle reads only GIF: it merges the frames that our export has already quantised, so its
// time is no baseline; the size of its optimised merge is.
void BM_Gifsicle(benchmark::State& state, Colors colors, const std::string& sizeKey) {
    const QDir folder(frameFiles(colors).folder.path());
    const QString output = folder.filePath("gifsicle.gif");
    // The merge takes the frames in glob order with a delay of 10, background disposal, looping
    // forever, and -O1 optimisation.
    const std::string command =
        "gifsicle -O1 --no-warnings --merge --loopcount=0 --disposal=background "
        "--delay=10 " +
        folder.path().toStdString() + "/f*.gif -o " + output.toStdString();
    runCommand(state, command, output, sizeKey);
}

void BM_ImageMagick(benchmark::State& state, Colors colors, const std::string& sizeKey) {
    const QDir folder(frameFiles(colors).folder.path());
    const QString output = folder.filePath("magick.gif");
    const std::string command = "/usr/bin/convert -delay 10 -dispose Background -loop 0 " +
                                folder.path().toStdString() + "/f*.png " + output.toStdString();
    runCommand(state, command, output, sizeKey);
}

BENCHMARK_CAPTURE(BM_GifExport, few, Colors::Few, "gif few")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GifExportFromPngFrames, few, Colors::Few, "gif from png few")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gifsicle, few, Colors::Few, "gifsicle few")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, few, Colors::Few, "magick few")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GifExport, many, Colors::Many, "gif many")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GifExportFromPngFrames, many, Colors::Many, "gif from png many")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gifsicle, many, Colors::Many, "gifsicle many")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, many, Colors::Many, "magick many")->Unit(benchmark::kMillisecond);

const Bitmap32& bigSheet() {
    // 12 × 12 cells of 200 pixels make a 2400-pixel square sheet, with gradient shapes.
    static const Bitmap32 sheet = makeSheet(12, 12, Colors::Many);
    return sheet;
}

void BM_PngSheet2400(benchmark::State& state) {
    QByteArray png;
    for (auto _ : state) {
        png = encodeBitmapPng(bigSheet());
        benchmark::DoNotOptimize(png.data());
    }
    sizes["png"] = png.size();
}
BENCHMARK(BM_PngSheet2400)->Unit(benchmark::kMillisecond);

// The same rows as bytes R, G, B after a filter byte of 0, deflated at level 9.
void BM_ZlibLevel9Rows(benchmark::State& state) {
    const Bitmap32& sheet = bigSheet();
    std::vector<Bytef> raw;
    // Each row becomes a 0 byte followed by R, G and B per pixel, with alpha dropped. That is 2400
    // × (1 + 7200) bytes.
    for (std::size_t i = 0; i < sheet.pixelCount(); ++i) {
        if (i % std::size_t(sheet.width()) == 0) {
            raw.push_back(0);
        }
        const TColor32 p = sheet.bits()[i];
        raw.insert(raw.end(), {Bytef(p >> 16), Bytef(p >> 8), Bytef(p)});
    }
    // compressBound gives the worst-case output size, so compress2 always has room.
    std::vector<Bytef> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = 0;
    for (auto _ : state) {
        // compress2 overwrites packedSize with the output length, so it must be reset to the
        // buffer's capacity before each call.
        packedSize = packed.size();
        compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
        benchmark::DoNotOptimize(packed.data());
    }
    sizes["zlib"] = qint64(packedSize);
}
BENCHMARK(BM_ZlibLevel9Rows)->Unit(benchmark::kMillisecond);

void printSizeRatio(const std::string& measured, const std::string& baseline) {
    // For example, 500000 bytes over 250000 prints 2.00.
    if (sizes.count(measured) && sizes.count(baseline) && sizes[baseline] > 0) {
        std::printf("size  %-14s / %-14s = %.2f (%lld / %lld bytes)\n", measured.c_str(),
                    baseline.c_str(), double(sizes[measured]) / double(sizes[baseline]),
                    static_cast<long long>(sizes[measured]),
                    static_cast<long long>(sizes[baseline]));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The size ratios are printed after runWithRatios has run every benchmark and filled `sizes`.
    const int result = runWithRatios(argc, argv,
                                     {{"BM_GifExportFromPngFrames/few", "BM_ImageMagick/few"},
                                      {"BM_GifExportFromPngFrames/many", "BM_ImageMagick/many"},
                                      {"BM_PngSheet2400", "BM_ZlibLevel9Rows"}});
    printSizeRatio("gif few", "gifsicle few");
    printSizeRatio("gif few", "magick few");
    printSizeRatio("gif many", "gifsicle many");
    printSizeRatio("gif many", "magick many");
    printSizeRatio("png", "zlib");
    return result;
}
