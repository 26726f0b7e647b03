/*
 * Tests floodFill, which recolours the 4-connected region of pixels exactly equal to the start
 * pixel, limited to a clip rectangle. Small bitmaps are built from letter rows, and changedIn
 * reports as 0/1 rows which pixels a fill altered, so each case compares one short string. Further
 * tests fill with the start colour, fill a long serpentine path, and check random clips against a
 * Python reference.
 */
#include "engine/FloodFill.h"

#include "PythonScript.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// A bitmap from rows of letters, each letter one pixel value.
Bitmap32 fromRows(const std::vector<std::string>& rows) {
    Bitmap32 b(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            // Any letter other than the five listed becomes the same opaque colour.
            switch (rows[std::size_t(y)][std::size_t(x)]) {
            case 'w':
                b.setPixel(x, y, transparentWhite);
                break;
            case 'k':
                b.setPixel(x, y, maskBlack);
                break;
            case 'W':
                b.setPixel(x, y, opaqueWhite);
                break;
            case 'K':
                b.setPixel(x, y, 0xFF000000);
                break;
            case 'h':
                b.setPixel(x, y, 0x80FFFFFF);
                break;
            default:
                b.setPixel(x, y, 0xFF123456);
                break;
            }
        }
    }
    return b;
}

// Rows of 0/1: which pixels of `clip` differ between two bitmaps, joined by '/'.
std::string changedIn(const Bitmap32& before, const Bitmap32& after, TRect clip) {
    std::string text;
    for (int y = clip.top; y < clip.bottom; ++y) {
        if (y > clip.top) {
            text += '/';
        }
        for (int x = clip.left; x < clip.right; ++x) {
            text += before.pixel(x, y) != after.pixel(x, y) ? '1' : '0';
        }
    }
    return text;
}

} // namespace

TEST(FloodFill, FillsTheFourConnectedRegionOfTheExactValue) {
    const Bitmap32 picture = fromRows({
        "wwkwW",
        "wkwwW",
        "wwhwK",
        "Kwwkw",
    });
    struct Case {
        const char* name;
        TPoint start;
        TRect clip;
        std::string changed;
    };
    // From (0, 0) the fill reaches (1, 0), (0, 1), (0, 2), (1, 2) and, through (1, 2), (1, 3) and
    // (2, 3). The 'h' at (2, 2) has white's colour but another alpha, so it blocks, and the w
    // pixels from (2, 1) to (3, 2) stay a separate region.
    const Case cases[] = {
        {"diagonal pixels do not connect; alpha counts",
         {0, 0},
         {0, 0, 5, 4},
         "11000/10000/11000/01100"},
        {"the clip cuts the region", {3, 1}, {2, 0, 4, 2}, "01/11"},
        {"opaque and transparent white differ", {4, 0}, {0, 0, 5, 4}, "00001/00001/00000/00000"},
        {"start outside the clip", {0, 0}, {1, 0, 5, 4}, "0000/0000/0000/0000"},
        {"clip beyond the bitmap is cut to it",
         {4, 3},
         {-5, -5, 50, 50},
         "00000/00000/00000/00001"},
    };
    for (const Case& c : cases) {
        Bitmap32 b = picture;
        floodFill(b, c.start, 0xFFABCDEF, c.clip);
        // changedIn reads only inside the bitmap, so the clip is cut to the bitmap first, as the
        // fill is expected to do itself.
        const TRect shown = intersect(c.clip, b.boundsRect());
        EXPECT_EQ(changedIn(picture, b, shown), c.changed) << c.name;
    }
}

TEST(FloodFill, FillWithTheStartColourChangesNothing) {
    Bitmap32 b = fromRows({"wk", "kw"});
    const Bitmap32 before = b;
    // Refilling with the start value must leave the bitmap unchanged and still return.
    floodFill(b, {0, 0}, transparentWhite, b.boundsRect());
    EXPECT_EQ(b, before);
}

TEST(FloodFill, LargeRegionNeedsNoDeepCallStack) {
    // A one-pixel serpentine path through 200 × 200 is the worst case for a recursive fill.
    Bitmap32 b(200, 200, opaqueWhite);
    // Odd rows are black walls, each with one white gap, alternately at x = 199 (y = 1, 5, …) and
    // x = 0 (y = 3, 7, …). The white rows thus form one path of about 20 000 pixels.
    for (int y = 1; y < 200; y += 2) {
        b.fillRect({0, y, 200, y + 1}, 0xFF000000);
        b.setPixel((y / 2) % 2 == 0 ? 199 : 0, y, opaqueWhite);
    }
    floodFill(b, {0, 0}, 0xFF00FF00, b.boundsRect());
    for (int y = 0; y < 200; y += 2) {
        EXPECT_EQ(b.pixel(100, y), 0xFF00FF00u) << y;
    }
}

// The region must equal scikit-image's 4-connected flood on the same pixels.
TEST(FloodFill, AgreesWithScikitImageFlood) {
    const int w = 64;
    const int h = 48;
    std::mt19937 random(20261212);
    const TColor32 palette[] = {transparentWhite, maskBlack, opaqueWhite, 0xFF000000, 0x80FFFFFF};
    Bitmap32 picture(w, h);
    // Blocks of one colour with some noise give regions with holes and bays.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Every pixel of a 5 × 4 block seeds a fresh generator with the same value and gets
            // the same first draw, so blocks are one colour; about one pixel in five takes the
            // shared generator's draw instead.
            std::mt19937 block(unsigned(x / 5 * 131 + y / 4 * 17));
            const bool noise = random() % 5 == 0;
            picture.setPixel(x, y, palette[(noise ? random() : block()) % 5]);
        }
    }
    struct Case {
        TPoint start;
        TRect clip;
    };
    std::vector<Case> cases = {{{0, 0}, {0, 0, w, h}}, {{30, 20}, {24, 16, 48, 48}}};
    for (int i = 0; i < 30; ++i) {
        const int left = int(random() % 40);
        const int top = int(random() % 30);
        // Left is below 40 with width up to 24, and top is below 30 with height up to 18, so right
        // ≤ 63 and bottom ≤ 47 keep each clip inside 64 × 48; the start is drawn inside the clip.
        const TRect clip{left, top, left + 1 + int(random() % 24), top + 1 + int(random() % 18)};
        cases.push_back({{clip.left + int(random() % unsigned(clip.width())),
                          clip.top + int(random() % unsigned(clip.height()))},
                         clip});
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dump = dir.filePath("pixels.raw");
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(picture.bits()), qint64(picture.byteCount()));
    file.close();
    QByteArray requests;
    for (const Case& c : cases) {
        requests += QString("%1,%2,%3,%4,%5,%6\n")
                        .arg(c.start.x)
                        .arg(c.start.y)
                        .arg(c.clip.left)
                        .arg(c.clip.top)
                        .arg(c.clip.right)
                        .arg(c.clip.bottom)
                        .toUtf8();
    }
    // The script gets the dump path and size as arguments and the request lines as input. It must
    // answer one changedIn-style line per case, in the same order.
    const ScriptRun reference = runPythonScript(
        "flood_reference.py", {dump, QString::number(w), QString::number(h)}, requests);
    ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    const QList<QByteArray> expected = reference.out.trimmed().split('\n');
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        Bitmap32 b = picture;
        floodFill(b, cases[i].start, 0xFF00FF00, cases[i].clip);
        EXPECT_EQ(changedIn(picture, b, cases[i].clip), expected[qsizetype(i)].toStdString())
            << "case " << i;
    }
}
