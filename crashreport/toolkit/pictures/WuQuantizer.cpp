/*
 * Builds a palette with Wu's box-cutting method. Pixels are counted into a 33-cube histogram of
 * 5-bit colour cells along with their channel sums and squared sums. accumulateMoments turns these
 * into prefix sums, so any box's totals come from eight lookups. WuQuantize then repeatedly splits
 * the box with the largest variance at the plane that best separates its colours, and finally
 * writes each box's mean colour into the palette.
 */
#include "crashreport/toolkit/pictures/WuQuantizer.h"

#include "crashreport/toolkit/pictures/NVBitmap.h"

#include <algorithm>
#include <vector>

namespace {

// Index 0 on each axis stays zero, so a box's exclusive lower bound may be 0 and the prefix sums
// need no edge tests; cells 1 to 32 hold data.
constexpr int Side = 33;
constexpr int Cells = Side * Side * Side;

constexpr int cellIndex(int r, int g, int b) {
    return r * Side * Side + g * Side + b;
}

// A box of histogram cells: the lower bounds are exclusive, the upper ones inclusive.
struct Box {
    int r0 = 0, r1 = 0, g0 = 0, g1 = 0, b0 = 0, b1 = 0;
    int volume = 0;
};

enum class Axis { Red, Green, Blue };

struct Moments {
    std::vector<std::int64_t> weight, red, green, blue;
    std::vector<double> square;

    Moments() : weight(Cells), red(Cells), green(Cells), blue(Cells), square(Cells) {}
};

void buildHistogram(const NVBitmap& bitmap, Moments& m) {
    std::array<int, 256> squares{};
    for (int i = 0; i < 256; ++i) {
        squares[i] = i * i;
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        const unsigned char* p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            const int b = p[0], g = p[1], r = p[2];
            // A pixel goes to the cell given by its top five bits plus one: red 200, green 100 and
            // blue 8 land in cell (26, 13, 2).
            const int i = cellIndex((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
            ++m.weight[i];
            m.red[i] += r;
            m.green[i] += g;
            m.blue[i] += b;
            m.square[i] += squares[r] + squares[g] + squares[b];
        }
    }
}

// Turns the cell sums into sums over the cube from the origin to each cell.
void accumulateMoments(Moments& m) {
    // A running line sum is kept along blue, the area arrays add lines across green for each blue
    // position, and the finished slice below in red is added. Each cell thus ends up with the sum
    // over all cells from (1,1,1) to itself, which every volume call requires.
    for (int r = 1; r < Side; ++r) {
        std::array<std::int64_t, Side> areaW{}, areaR{}, areaG{}, areaB{};
        std::array<double, Side> area2{};
        for (int g = 1; g < Side; ++g) {
            std::int64_t lineW = 0, lineR = 0, lineG = 0, lineB = 0;
            double line2 = 0;
            for (int b = 1; b < Side; ++b) {
                const int i = cellIndex(r, g, b);
                lineW += m.weight[i];
                lineR += m.red[i];
                lineG += m.green[i];
                lineB += m.blue[i];
                line2 += m.square[i];
                areaW[b] += lineW;
                areaR[b] += lineR;
                areaG[b] += lineG;
                areaB[b] += lineB;
                area2[b] += line2;
                const int below = cellIndex(r - 1, g, b);
                m.weight[i] = m.weight[below] + areaW[b];
                m.red[i] = m.red[below] + areaR[b];
                m.green[i] = m.green[below] + areaG[b];
                m.blue[i] = m.blue[below] + areaB[b];
                m.square[i] = m.square[below] + area2[b];
            }
        }
    }
}

// Inclusion-exclusion over the eight corners gives the sum over the cells with r0 < r ≤ r1, and
// likewise for g and b.
template <typename T> T volume(const Box& c, const std::vector<T>& m) {
    return m[cellIndex(c.r1, c.g1, c.b1)] - m[cellIndex(c.r1, c.g1, c.b0)] -
           m[cellIndex(c.r1, c.g0, c.b1)] + m[cellIndex(c.r1, c.g0, c.b0)] -
           m[cellIndex(c.r0, c.g1, c.b1)] + m[cellIndex(c.r0, c.g1, c.b0)] +
           m[cellIndex(c.r0, c.g0, c.b1)] - m[cellIndex(c.r0, c.g0, c.b0)];
}

// The part of a box's sum that lies below the cut plane (without the plane term itself).
std::int64_t bottom(const Box& c, Axis axis, const std::vector<std::int64_t>& m) {
    switch (axis) {
    case Axis::Red:
        return -m[cellIndex(c.r0, c.g1, c.b1)] + m[cellIndex(c.r0, c.g1, c.b0)] +
               m[cellIndex(c.r0, c.g0, c.b1)] - m[cellIndex(c.r0, c.g0, c.b0)];
    case Axis::Green:
        return -m[cellIndex(c.r1, c.g0, c.b1)] + m[cellIndex(c.r1, c.g0, c.b0)] +
               m[cellIndex(c.r0, c.g0, c.b1)] - m[cellIndex(c.r0, c.g0, c.b0)];
    case Axis::Blue:
        return -m[cellIndex(c.r1, c.g1, c.b0)] + m[cellIndex(c.r1, c.g0, c.b0)] +
               m[cellIndex(c.r0, c.g1, c.b0)] - m[cellIndex(c.r0, c.g0, c.b0)];
    }
    return 0;
}

// The sum of the box's slab from the lower bound to the plane at position on the axis.
std::int64_t top(const Box& c, Axis axis, int p, const std::vector<std::int64_t>& m) {
    switch (axis) {
    case Axis::Red:
        return m[cellIndex(p, c.g1, c.b1)] - m[cellIndex(p, c.g1, c.b0)] -
               m[cellIndex(p, c.g0, c.b1)] + m[cellIndex(p, c.g0, c.b0)];
    case Axis::Green:
        return m[cellIndex(c.r1, p, c.b1)] - m[cellIndex(c.r1, p, c.b0)] -
               m[cellIndex(c.r0, p, c.b1)] + m[cellIndex(c.r0, p, c.b0)];
    case Axis::Blue:
        return m[cellIndex(c.r1, c.g1, p)] - m[cellIndex(c.r1, c.g0, p)] -
               m[cellIndex(c.r0, c.g1, p)] + m[cellIndex(c.r0, c.g0, p)];
    }
    return 0;
}

// The summed squared distance of the box's pixels from their mean: the sum of squares minus the
// squared channel sums divided by the pixel count.
double variance(const Box& c, const Moments& m) {
    const double dr = double(volume(c, m.red));
    const double dg = double(volume(c, m.green));
    const double db = double(volume(c, m.blue));
    return volume(c, m.square) - (dr * dr + dg * dg + db * db) / double(volume(c, m.weight));
}

struct CutChoice {
    double value = 0;
    int position = -1;
};

struct Sums {
    std::int64_t r, g, b, w;
};

double spread(const Sums& s) {
    return (double(s.r) * double(s.r) + double(s.g) * double(s.g) + double(s.b) * double(s.b)) /
           double(s.w);
}

// Tries every plane in [first, last) and keeps the one that maximises spread over both halves,
// which is the same as minimising their combined variance because the box's sum of squares is
// fixed. bottom plus top gives the lower half for plane i. Planes that leave either half empty are
// skipped, so position stays -1 and value 0 when no cut is possible.
CutChoice maximize(const Box& c, Axis axis, int first, int last, const Sums& whole,
                   const Moments& m) {
    const Sums base{bottom(c, axis, m.red), bottom(c, axis, m.green), bottom(c, axis, m.blue),
                    bottom(c, axis, m.weight)};
    CutChoice best;
    for (int i = first; i < last; ++i) {
        const Sums half{base.r + top(c, axis, i, m.red), base.g + top(c, axis, i, m.green),
                        base.b + top(c, axis, i, m.blue), base.w + top(c, axis, i, m.weight)};
        if (half.w == 0) {
            continue;
        }
        const Sums rest{whole.r - half.r, whole.g - half.g, whole.b - half.b, whole.w - half.w};
        if (rest.w == 0) {
            continue;
        }
        const double value = spread(half) + spread(rest);
        if (value > best.value) {
            best = {value, i};
        }
    }
    return best;
}

int boxVolume(const Box& b) {
    return (b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0);
}

// set1 keeps the lower part of the winning axis and set2 receives the upper part. Ties favour red,
// then green. Only the red branch can see position -1, because another axis wins only with a value
// above 0, which needs a cut to have been found.
bool cut(Box& set1, Box& set2, const Moments& m) {
    const Sums whole{volume(set1, m.red), volume(set1, m.green), volume(set1, m.blue),
                     volume(set1, m.weight)};
    const CutChoice red = maximize(set1, Axis::Red, set1.r0 + 1, set1.r1, whole, m);
    const CutChoice green = maximize(set1, Axis::Green, set1.g0 + 1, set1.g1, whole, m);
    const CutChoice blue = maximize(set1, Axis::Blue, set1.b0 + 1, set1.b1, whole, m);

    set2.r1 = set1.r1;
    set2.g1 = set1.g1;
    set2.b1 = set1.b1;
    if (red.value >= green.value && red.value >= blue.value) {
        if (red.position < 0) {
            return false;
        }
        set1.r1 = set2.r0 = red.position;
        set2.g0 = set1.g0;
        set2.b0 = set1.b0;
    } else if (green.value >= red.value && green.value >= blue.value) {
        set1.g1 = set2.g0 = green.position;
        set2.r0 = set1.r0;
        set2.b0 = set1.b0;
    } else {
        set1.b1 = set2.b0 = blue.position;
        set2.r0 = set1.r0;
        set2.g0 = set1.g0;
    }
    set1.volume = boxVolume(set1);
    set2.volume = boxVolume(set2);
    return true;
}

} // namespace

int WuQuantize(const NVBitmap& bitmap, int maxColors, Palette256& palette) {
    palette.fill(0);
    maxColors = std::clamp(maxColors, 1, 256);
    Moments m;
    buildHistogram(bitmap, m);
    accumulateMoments(m);

    std::vector<Box> boxes(maxColors);
    std::vector<double> boxVariance(maxColors, 0.0);
    // The first box covers every cell, from 0 exclusive to 32 inclusive on each axis.
    boxes[0].r1 = boxes[0].g1 = boxes[0].b1 = Side - 1;
    int count = maxColors;
    int next = 0;
    for (int i = 1; i < maxColors; ++i) {
        if (cut(boxes[next], boxes[i], m)) {
            boxVariance[next] = boxes[next].volume > 1 ? variance(boxes[next], m) : 0.0;
            boxVariance[i] = boxes[i].volume > 1 ? variance(boxes[i], m) : 0.0;
        } else {
            // A box that cannot be cut gets variance 0 and i steps back, so the same slot is
            // filled by cutting the next box chosen.
            boxVariance[next] = 0.0;
            --i;
        }
        next = 0;
        double largest = boxVariance[0];
        for (int k = 1; k <= i; ++k) {
            if (boxVariance[k] > largest) {
                largest = boxVariance[k];
                next = k;
            }
        }
        // When no box has variance left, the loop stops with i + 1 boxes. A single-colour picture
        // puts every pixel in one cell, so the first cut fails and count is 1.
        if (largest <= 0.0) {
            count = i + 1;
            break;
        }
    }

    for (int k = 0; k < count; ++k) {
        const std::int64_t weight = volume(boxes[k], m.weight);
        // A box with no pixels leaves its entry zero. Other boxes get the mean of each channel,
        // rounded down.
        if (weight == 0) {
            continue;
        }
        palette[k * 3] = static_cast<std::uint8_t>(volume(boxes[k], m.red) / weight);
        palette[k * 3 + 1] = static_cast<std::uint8_t>(volume(boxes[k], m.green) / weight);
        palette[k * 3 + 2] = static_cast<std::uint8_t>(volume(boxes[k], m.blue) / weight);
    }
    return count;
}
