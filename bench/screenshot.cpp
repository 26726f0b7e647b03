// Reducing a full-HD screenshot to 256 colours for the bug report: our Wu quantiser and PNG
// writer against ImageMagick's -colors 256 on the same pixels, with the mean colour error of
// both, and our file's size against optipng -o2 of the same reduced picture.
#include "BenchRatio.h"
#include "crashreport/toolkit/pictures/NVBitmap.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Set by the two benchmarks after their loops and read in main once all runs are over. A benchmark
// that did not run leaves its value at 0, and a failed read-back gives -1.
double oursError = 0;
double theirsError = 0;

constexpr int Width = 1920;
constexpr int Height = 1080;

// A desktop: a gradient wallpaper, flat windows with title bars, text-like speckles and a
// photo-like panel.
INVBitmap screenshotLike() {
    // The wallpaper's red goes from 40 at the top to 40 + 1079·80/1080 = 119 at the bottom, green
    // from 60 to 159 across, and blue stays at 140.
    INVBitmap b = NVBitmap::create(Width, Height);
    // A fixed seed, so every run draws the same desktop.
    std::mt19937 random(11);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            b->setRgb(x, y,
                      std::uint32_t(40 + y * 80 / Height) << 16 |
                          std::uint32_t(60 + x * 100 / Width) << 8 | 140);
        }
    }
    const std::uint32_t faces[] = {0xF0F0F0, 0xE8E0D8, 0xFFFFFF, 0x2B2B2B};
    for (int w = 0; w < 12; ++w) {
        // left is at most 1419 and width at most 499, so x stays below 1918; top is at most 679
        // and height at most 399, so y stays below 1078. Every window therefore stays inside the
        // picture.
        const int left = int(random() % (Width - 500)), top = int(random() % (Height - 400));
        const int width = 300 + int(random() % 200), height = 200 + int(random() % 200);
        const std::uint32_t face = faces[random() % 4];
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                // The title bar's blue byte grows by (x − left)/8, at most 62, so 0xAA + 62 = 232
                // never carries into green.
                const bool title = y < top + 24;
                // About one pixel in fifteen of the window body goes dark: every fifth step of
                // (x/3 + y/7), and one in three of those at random.
                const bool glyph = !title && (x / 3 + y / 7) % 5 == 0 && random() % 3 == 0;
                b->setRgb(x, y,
                          title   ? 0x3366AA + std::uint32_t((x - left) / 8)
                          : glyph ? 0x101010
                                  : face);
            }
        }
    }
    // A 600 × 400 panel: red 28 to 228, green 40 to 160 and blue 90 to 129 with random noise,
    // giving many distinct colours for the quantiser.
    for (int y = 600; y < 1000; ++y) {
        for (int x = 1200; x < 1800; ++x) {
            const double v = std::sin(x * 0.05) * std::cos(y * 0.03);
            b->setRgb(x, y,
                      std::uint32_t(128 + 100 * v) << 16 |
                          std::uint32_t(100 + 60 * std::sin((x + y) * 0.01)) << 8 |
                          std::uint32_t(90 + (random() % 40)));
        }
    }
    return b;
}

// Built once through files(). It writes the picture as packed RGB bytes to in.rgb for ImageMagick
// and keeps the same bytes in raw, which meanError compares against. The process id in the
// folder's name keeps concurrent runs apart.
struct Files {
    Files()
        : folder(std::filesystem::temp_directory_path() /
                 ("tamberly-screenshot-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder);
        picture = screenshotLike();
        std::string rgb;
        // 1920 × 1080 × 3 = 6,220,800 bytes.
        rgb.reserve(std::size_t(Width) * Height * 3);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const std::uint32_t c = picture->rgb(x, y);
                // Each char keeps the low byte of its shift: red, then green, then blue. Alpha is
                // dropped.
                rgb += char(c >> 16);
                rgb += char(c >> 8);
                rgb += char(c);
            }
        }
        raw = rgb;
        std::ofstream(path("in.rgb"), std::ios::binary) << rgb;
    }
    // Runs at static destruction, after main returns.
    ~Files() { std::filesystem::remove_all(folder); }
    std::string path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    INVBitmap picture;
    std::string raw;
};

Files& files() {
    static Files f;
    return f;
}

// Mean absolute difference per channel between the picture and a PNG read back by ImageMagick.
double meanError(const std::string& png) {
    const std::string back = files().path("back.rgb");
    if (std::system(("convert " + png + " -depth 8 rgb:" + back).c_str()) != 0) {
        return -1;
    }
    std::ifstream in(back, std::ios::binary);
    const std::string decoded((std::istreambuf_iterator<char>(in)), {});
    const std::string& raw = files().raw;
    // A size that does not match raw, such as from a different depth or dimensions, gives -1
    // rather than a misleading mean.
    if (decoded.size() != raw.size()) {
        return -1;
    }
    double sum = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        sum += std::abs(int(static_cast<unsigned char>(raw[i])) -
                        int(static_cast<unsigned char>(decoded[i])));
    }
    // The mean is taken over all 6,220,800 channel values.
    return sum / double(raw.size());
}

void BM_OursReduceTo256(benchmark::State& state) {
    std::string png;
    for (auto _ : state) {
        png = files().picture->asPngText(0);
        benchmark::DoNotOptimize(png.data());
    }
    // Written after the timed loop, so writing the file and measuring its error are not part of
    // the measured time; the PNG is the one from the last iteration.
    const std::string path = files().path("ours.png");
    std::ofstream(path, std::ios::binary) << png;
    oursError = meanError(path);
    state.counters["mean_error"] = oursError;
    state.counters["png_KB"] = double(png.size()) / 1024;
    const std::string optimised = files().path("ours-optipng.png");
    std::filesystem::remove(optimised);
    if (std::system(("optipng -quiet -o2 -out " + optimised + " " + path).c_str()) == 0) {
        state.counters["optipng_KB"] = double(std::filesystem::file_size(optimised)) / 1024;
        // Above 1 means our file is larger than optipng's.
        state.counters["size_vs_optipng"] =
            double(png.size()) / double(std::filesystem::file_size(optimised));
    }
}
BENCHMARK(BM_OursReduceTo256)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ImageMagickColors256(benchmark::State& state) {
    const std::string out = files().path("magick.png");
    // +dither turns off dithering and png8: forces an 8-bit palette PNG, so both sides produce the
    // same kind of output.
    const std::string command = "convert -size " + std::to_string(Width) + "x" +
                                std::to_string(Height) + " -depth 8 rgb:" + files().path("in.rgb") +
                                " +dither -colors 256 png8:" + out;
    for (auto _ : state) {
        // Each iteration starts a separate process, so the measured time includes process start-up
        // and reading and writing the files.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
        }
    }
    theirsError = meanError(out);
    state.counters["mean_error"] = theirsError;
    state.counters["png_KB"] = double(std::filesystem::file_size(out)) / 1024;
}
BENCHMARK(BM_ImageMagickColors256)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The names carry the /iterations:5/real_time suffixes that Iterations(5) and UseRealTime add
    // at registration.
    const int result = runWithRatios(argc, argv,
                                     {{"BM_OursReduceTo256/iterations:5/real_time",
                                       "BM_ImageMagickColors256/iterations:5/real_time"}});
    // Requiring both to be positive skips a benchmark that was filtered out (0) or failed to read
    // back (-1).
    if (oursError > 0 && theirsError > 0) {
        std::printf("ratio %-45s / %-30s = %.2f\n", "mean colour error, ours", "ImageMagick",
                    oursError / theirsError);
    }
    return result;
}
