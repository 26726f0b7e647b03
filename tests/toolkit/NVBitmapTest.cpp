/*
 * Tests NVBitmap's pixel store, its BMP and PNG writers and its BMP reader, the Wu palette
 * quantiser, scaling and saving, mostly by checking the bytes it produces with outside programs.
 * Pictures are built in memory from fixed colours, seeded noise or a gradient, written with
 * asBmpText, asPngText, saveBmp or savePng, and read back by Pillow through decode, by
 * ImageMagick's identify, by pngcheck, or by LoadBitmapFile and ParseBmpText. The PNG checks read
 * the IHDR bytes directly to see which bit depth and colour type the writer chose.
 */
#include "crashreport/toolkit/pictures/NVBitmap.h"

#include "OutsideTools.h"
#include "crashreport/toolkit/pictures/Screenshot.h"
#include "crashreport/toolkit/pictures/WuQuantizer.h"

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a picture with Pillow and prints mode, size, palette length and every pixel as RGB.
const char* DecodeWithPillow = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
pal = im.getpalette() if im.mode == 'P' else None
print(im.mode, im.size[0], im.size[1], len(pal) // 3 if pal else 0)
rgb = im.convert('RGB')
print(' '.join('%06x' % (r << 16 | g << 8 | b) for (r, g, b) in rgb.getdata()))
)";

// Pillow's reading of a file: mode, size, number of palette entries and each pixel as 0xRRGGBB in
// row order.
struct Decoded {
    std::string mode;
    int width = 0, height = 0, paletteEntries = 0;
    std::vector<std::uint32_t> pixels;
};

Decoded decode(const QString& file) {
    // The first output line fills the four header fields, and every later word is one hexadecimal
    // pixel.
    std::istringstream out(runPython(DecodeWithPillow, {file}));
    Decoded d;
    out >> d.mode >> d.width >> d.height >> d.paletteEntries;
    std::string hex;
    while (out >> hex) {
        d.pixels.push_back(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    return d;
}

// Writes the bytes in binary mode into the temporary folder and returns the path; the unnamed
// ofstream closes at the end of the statement, before the path is used.
std::string writeTemp(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Random 24-bit pixels; the fixed seed makes the picture, and so its compressed size, the same on
// every run.
INVBitmap noise(int width, int height, unsigned seed) {
    INVBitmap b = NVBitmap::create(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            b->setRgb(x, y, random() & 0xFFFFFF);
        }
    }
    return b;
}

// Smooth colour fields, the kind of picture a screenshot of a drawing program is.
INVBitmap gradient(int width, int height) {
    INVBitmap b = NVBitmap::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises with x and green with y from 0 up to at most 254, while blue repeats every
            // 256 steps along the diagonals.
            const std::uint32_t r = 255 * x / width, g = 255 * y / height, bl = (x + y) % 256;
            b->setRgb(x, y, r << 16 | g << 8 | bl);
        }
    }
    return b;
}

// Bit depth and colour type as the file states them.
const char* IhdrFormat = "%[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]";

// IHDR data starts 16 bytes into a PNG (8-byte signature, 4-byte length, 4-byte chunk type);
// offset 8 in it is the bit depth and offset 9 the colour type, where 3 means palette.
std::uint8_t ihdrByte(const std::string& png, int offset) {
    return static_cast<std::uint8_t>(png[16 + offset]);
}

} // namespace

// Zero or negative sides give no bitmap, and neither does 70000 × 70000.
TEST(NVBitmap, RejectsEmptyOrHugeSizes) {
    EXPECT_FALSE(NVBitmap::create(0, 5));
    EXPECT_FALSE(NVBitmap::create(5, -1));
    EXPECT_FALSE(NVBitmap::create(70000, 70000));
    EXPECT_TRUE(NVBitmap::create(1, 1));
}

// A 3 × 2 picture gives a 54-byte header and 12 bytes per row, so four bytes per pixel. Offset 10
// holds the offset of the pixel data, and offset 22 the low byte of the height. With blue stored
// first, byte 8 of the first stored row is the blue of pixel x = 2 on the bottom row, which is the
// blue pixel set at (2, 1).
TEST(NVBitmap, BmpTextIsBottomUpAndReadByOthers) {
    QTemporaryDir dir;
    INVBitmap b = NVBitmap::create(3, 2);
    b->setRgb(0, 0, 0xFF0000);
    b->setRgb(2, 1, 0x0000FF);
    const std::string text = b->asBmpText();
    ASSERT_EQ(text.size(), 54u + 3 * 2 * 4);
    EXPECT_EQ(text.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<std::uint8_t>(text[10]), 54);
    EXPECT_EQ(static_cast<std::uint8_t>(text[22]), 2) << "positive height: stored bottom-up";
    // The first stored row is the bottom one, whose last pixel is blue.
    EXPECT_EQ(static_cast<std::uint8_t>(text[54 + 8]), 0xFF);

    const std::string path = dir.filePath("shot.bmp").toStdString();
    ASSERT_TRUE(b->saveBmp(path));
    const std::string identify =
        runTool("identify", {"-format", "%w %h %m", QString::fromStdString(path)});
    // identify reports width, height and format name.
    EXPECT_EQ(identify, "3 2 BMP3");
    const Decoded d = decode(QString::fromStdString(path));
    ASSERT_EQ(d.pixels.size(), 6u);
    EXPECT_EQ(d.pixels[0], 0xFF0000u);
    EXPECT_EQ(d.pixels[5], 0x0000FFu);
    // A pixel that was never set reads back as black.
    EXPECT_EQ(d.pixels[1], 0u);

    // Our own reader takes it back, and takes a top-down file with its true height.
    INVBitmap back = LoadBitmapFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(back->rgb(2, 1), 0x0000FFu);
}

TEST(NVBitmap, LoadsTopDownAndRejectsDamagedFiles) {
    QTemporaryDir dir;
    // A 24-bit top-down picture of 2 × 3, written by Python from the format's table.
    const std::string path = dir.filePath("topdown.bmp").toStdString();
    // The header is packed by hand with a negative height, so rows are stored top-down. Each pixel
    // takes three bytes, blue first: the first pixel has blue y × 40 and red 200, the second is
    // pure green, and each 6-byte row is padded to 8. So (0, 0) is 0xC80000, and (0, 2) adds blue
    // 80 = 0x50.
    runPython(R"(
import struct, sys
w, h = 2, 3
rows = b''.join(bytes([y * 40, 0, 200, 0, 255, 0]) + b'\0\0' for y in range(h))
head = struct.pack('<IiiHHIIiiII', 40, w, -h, 1, 24, 0, len(rows), 0, 0, 0, 0)
open(sys.argv[1], 'wb').write(b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54) + head + rows)
)",
              {QString::fromStdString(path)});
    INVBitmap b = LoadBitmapFile(path);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 2);
    EXPECT_EQ(b->height(), 3);
    EXPECT_EQ(b->rgb(0, 0), 0xC80000u);
    EXPECT_EQ(b->rgb(0, 2), 0xC80050u) << "the first stored row is the top one";
    EXPECT_EQ(b->rgb(1, 1), 0x00FF00u);

    // Palette pictures of 1, 4 and 8 bits as Pillow and ImageMagick save them, against
    // Pillow's own reading of the same files.
    for (const auto& [mode, bits] : {std::pair{"1", 1}, std::pair{"P4", 4}, std::pair{"P", 8}}) {
        // For each depth, Pillow (or ImageMagick, for 4 bits) saves a 13 × 5 colour pattern, and
        // the script prints Pillow's own RGB reading of that file as the expected pixels.
        const std::string palettePath =
            dir.filePath(QString("palette-%1.bmp").arg(mode)).toStdString();
        const std::string expected = runPython(R"(
import subprocess, sys
from PIL import Image
path, mode = sys.argv[1], sys.argv[2]
im = Image.new('RGB', (13, 5))
im.putdata([((x * 37) % 256, (y * 61) % 256, (x * y * 17) % 256) for y in range(5) for x in range(13)])
if mode == 'P4':
    im.save(path + '.png')
    subprocess.run(['convert', path + '.png', '-colors', '16', '-type', 'Palette', 'BMP3:' + path], check=True)
else:
    (im.convert('1') if mode == '1' else im.quantize(200)).save(path)
back = Image.open(path).convert('RGB')
print(' '.join('%06x' % (r << 16 | g << 8 | b) for (r, g, b) in back.getdata()))
)",
                                               {QString::fromStdString(palettePath), mode});
        std::ifstream file(palettePath, std::ios::binary);
        const std::string header((std::istreambuf_iterator<char>(file)), {});
        ASSERT_GT(header.size(), 30u);
        // Offset 28 of a BMP is the bits-per-pixel field, which confirms that the file has the
        // depth under test.
        EXPECT_EQ(static_cast<unsigned char>(header[28]), bits) << mode;
        INVBitmap pal = LoadBitmapFile(palettePath);
        ASSERT_TRUE(pal) << mode;
        std::string ours;
        for (int y = 0; y < pal->height(); ++y) {
            for (int x = 0; x < pal->width(); ++x) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%06x", pal->rgb(x, y));
                ours += (ours.empty() ? "" : " ") + std::string(hex);
            }
        }
        // print ends the expected text with a newline, so one is added to ours.
        EXPECT_EQ(ours + "\n", expected) << mode;
    }

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Pixel data one byte short is rejected.
    EXPECT_FALSE(ParseBmpText(bytes.substr(0, bytes.size() - 1))) << "pixels cut short";
    std::string wide = bytes;
    // Offset 18 is the low byte of the width; 127 columns need far more pixel data than this
    // 2-column file holds.
    wide[18] = '\x7F';
    EXPECT_FALSE(ParseBmpText(wide)) << "a width beyond the data";
    // A bare signature without a header is rejected, and so is a path that does not exist.
    EXPECT_FALSE(ParseBmpText("BM"));
    EXPECT_FALSE(LoadBitmapFile(dir.filePath("missing.bmp").toStdString()));
}

// A picture of two colours is written as an 8-bit palette PNG (colour type 3) whose palette still
// has all 256 entries, and Pillow reads every pixel back exactly.
TEST(NVBitmapPng, TwoColoursKeepExactlyTheirColours) {
    QTemporaryDir dir;
    INVBitmap b = NVBitmap::create(17, 9);
    b->fill(0x1E90FF);
    // Gold dots at every even x, each on row x mod 9.
    for (int x = 0; x < 17; x += 2) {
        b->setRgb(x, x % 9, 0xFFD700);
    }
    const std::string png = b->asPngText(0);
    EXPECT_EQ(ihdrByte(png, 8), 8);
    EXPECT_EQ(ihdrByte(png, 9), 3);
    const QString path = QString::fromStdString(writeTemp(dir, "two.png", png));
    // pngcheck -v states the palette size and whether the file has errors; its output is printed
    // on failure.
    const std::string check = runTool("pngcheck", {"-v", path});
    EXPECT_NE(check.find("256 palette entries"), std::string::npos) << check;
    EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
    EXPECT_EQ(runTool("identify", {"-format", IhdrFormat, path}), "8 3");
    const Decoded d = decode(path);
    EXPECT_EQ(d.mode, "P");
    EXPECT_EQ(d.paletteEntries, 256);
    ASSERT_EQ(d.pixels.size(), 17u * 9u);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 17; ++x) {
            EXPECT_EQ(d.pixels[y * 17 + x], b->rgb(x, y)) << x << "," << y;
        }
    }
}

// For the gradient, WuQuantize fills all 256 entries, and the mean absolute error per channel
// after a round trip through the PNG stays below 6.
TEST(NVBitmapPng, QuantisesManyColoursCloselyAndLeavesUnusedEntriesBlack) {
    QTemporaryDir dir;
    INVBitmap b = gradient(300, 200);
    Palette256 palette;
    EXPECT_EQ(WuQuantize(*b, 256, palette), 256);
    const QString path = QString::fromStdString(writeTemp(dir, "many.png", b->asPngText(0)));
    runTool("pngcheck", {"-q", path});
    const Decoded d = decode(path);
    ASSERT_EQ(d.pixels.size(), 300u * 200u);
    double error = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            const std::uint32_t a = d.pixels[y * 300 + x], e = b->rgb(x, y);
            for (int shift : {0, 8, 16}) {
                error += std::abs(int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF));
            }
        }
    }
    // The summed absolute differences over 300 × 200 pixels and 3 channels, turned into a mean per
    // channel.
    EXPECT_LT(error / (300.0 * 200.0 * 3.0), 6.0);

    // 256 colours in 256 different histogram cells are all kept exactly: every cut separates.
    INVBitmap cells = NVBitmap::create(64, 4);
    // Masking with 0xF8F8F8 keeps each channel's top five bits, and 0x040404 puts every colour at
    // the same spot inside its cell. A duplicate is drawn again, so exactly 256 different colours
    // are placed.
    std::mt19937 random(3);
    std::set<std::uint32_t> used;
    for (int i = 0; i < 256; ++i) {
        std::uint32_t c;
        do {
            c = (random() & 0xF8F8F8) | 0x040404;
        } while (!used.insert(c).second);
        cells->setRgb(i % 64, i / 64, c);
    }
    const QString exact = QString::fromStdString(writeTemp(dir, "cells.png", cells->asPngText(0)));
    const Decoded back = decode(exact);
    for (int i = 0; i < 256; ++i) {
        // Pixel i of the decoded list sits at (i mod 64, i / 64).
        ASSERT_EQ(back.pixels[std::size_t(i)], cells->rgb(i % 64, i / 64)) << i;
    }

    // Three colours need three boxes; the rest of the palette stays zero.
    INVBitmap three = NVBitmap::create(3, 1);
    three->setRgb(0, 0, 0x102030);
    three->setRgb(1, 0, 0xF0E0D0);
    three->setRgb(2, 0, 0x808080);
    // The same palette, full after the 256-colour run, is reused. Three colours fill its first 9
    // values, three components each, so every later value must have been cleared to 0.
    EXPECT_EQ(WuQuantize(*three, 256, palette), 3);
    EXPECT_TRUE(std::all_of(palette.begin() + 9, palette.end(), [](auto v) { return v == 0; }));
}

// asPngText(1) takes the grey path: it turns the bitmap itself grey and writes a 4-bit palette of
// 16 levels. A 5-pixel row at 4 bits fills two bytes and half of a third.
TEST(NVBitmapPng, GreyPathOfOddWidthHalfFillsTheLastByte) {
    QTemporaryDir dir;
    INVBitmap b = NVBitmap::create(5, 2);
    const std::uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int x = 0; x < 5; ++x) {
        b->setRgb(x, 0, colours[x]);
        b->setRgb(x, 1, 0x7F7F7F);
    }
    const std::string png = b->asPngText(1);
    EXPECT_EQ(ihdrByte(png, 8), 4);
    // Pure red becomes grey 76, which is 0x4C.
    EXPECT_EQ(b->rgb(2, 0), 0x4C4C4Cu) << "the bitmap itself turned grey";
    const QString path = QString::fromStdString(writeTemp(dir, "grey.png", png));
    const std::string check = runTool("pngcheck", {"-v", path});
    EXPECT_NE(check.find("16 palette entries"), std::string::npos) << check;
    EXPECT_NE(check.find("4-bit palette"), std::string::npos) << check;
    EXPECT_EQ(runTool("identify", {"-format", IhdrFormat, path}), "4 3");
    const Decoded d = decode(path);
    // Grey values 0, 255, 76, 150, 29 and 127 on the 16 levels.
    const std::vector<std::uint32_t> expected = {0x000000, 0xFFFFFF, 0x494949, 0x9B9B9B, 0x1C1C1C,
                                                 0x7D7D7D, 0x7D7D7D, 0x7D7D7D, 0x7D7D7D, 0x7D7D7D};
    EXPECT_EQ(d.pixels, expected);
}

// The mode byte decides whether asPngText may switch to the grey path: with this noise, modes 2
// and 3 give a 4-bit file, and modes 0 and 5 an 8-bit one.
TEST(NVBitmapPng, ModeThresholdsChooseTheSmallerGreyPicture) {
    // Noise of 400 × 300 makes a colour file of about 120,000 bytes and a grey one of half.
    struct Case {
        std::uint8_t mode;
        bool grey;
    };
    for (const Case c : {Case{0, false}, Case{2, true}, Case{3, true}, Case{5, false}}) {
        // Fresh noise for each case, because the grey path alters the bitmap; whether one pixel
        // changed shows which path was taken.
        INVBitmap b = noise(400, 300, 7);
        const std::uint32_t before = b->rgb(10, 10);
        const std::string png = b->asPngText(c.mode);
        // The file size is printed on failure, so a case near the threshold can be seen.
        EXPECT_EQ(ihdrByte(png, 8), c.grey ? 4 : 8) << int(c.mode) << " " << png.size();
        EXPECT_EQ(b->rgb(10, 10) != before, c.grey) << int(c.mode);
    }
}

// savePng replaces an existing file and leaves it readable and writable by its owner only. saveBmp
// onto a symbolic link reports success yet leaves the link's target unchanged. Saving into a
// folder that does not exist fails.
TEST(NVBitmap, SaveReplacesFilesButNeverFollowsLinks) {
    QTemporaryDir dir;
    INVBitmap b = NVBitmap::create(4, 4);
    const std::string path = dir.filePath("shot.png").toStdString();
    writeTemp(dir, "shot.png", "old");
    ASSERT_TRUE(b->savePng(path, 0));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 3);

    const std::string target = writeTemp(dir, "target", "keep");
    const std::string link = dir.filePath("link.bmp").toStdString();
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(b->saveBmp(link));
    std::ifstream in(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep");
    EXPECT_FALSE(b->saveBmp(dir.filePath("no/such/folder.bmp").toStdString()));
}

// scaledCopy fits the picture inside the requested box, keeps its aspect ratio, and enlarges as
// well as reduces. 400 × 200 into 100 × 100 is limited by width (100 / 400 = 0.25), giving 100 ×
// 50; 1 × 1 into 7 × 3 is limited by height, giving 3 × 3. A zero side gives no copy.
TEST(NVBitmap, ScaledCopyFitsTheAspectRatio) {
    struct Case {
        int w, h, toW, toH, expectW, expectH;
    };
    for (const Case c : {Case{400, 200, 100, 100, 100, 50}, Case{400, 200, 400, 400, 400, 200},
                         Case{200, 400, 100, 100, 50, 100}, Case{100, 100, 300, 300, 300, 300},
                         Case{1, 1, 7, 3, 3, 3}}) {
        INVBitmap b = NVBitmap::create(c.w, c.h);
        INVBitmap s = b->scaledCopy(c.toW, c.toH);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width(), c.expectW) << c.w << "x" << c.h << " -> " << c.toW << "x" << c.toH;
        EXPECT_EQ(s->height(), c.expectH);
    }
    EXPECT_FALSE(NVBitmap::create(4, 4)->scaledCopy(0, 4));
}

// A flat colour must survive both a reduction to 37 and an enlargement to 160 within 3 per
// channel; every fifth pixel in each direction is checked.
TEST(NVBitmap, ResamplingKeepsFlatColoursAndClampsOvershoot) {
    for (const auto& [toW, toH] : {std::pair{37, 37}, std::pair{160, 160}}) {
        INVBitmap flat = NVBitmap::create(64, 64);
        flat->fill(0x336699);
        INVBitmap s = flat->scaledCopy(toW, toH);
        for (int y = 0; y < s->height(); y += 5) {
            for (int x = 0; x < s->width(); x += 5) {
                // A reduction samples the filter off its knots: its weights sum to 1 within
                // about 0.7 %, per pass.
                for (const int shift : {0, 8, 16}) {
                    const int v = int(s->rgb(x, y) >> shift & 0xFF);
                    ASSERT_NEAR(v, int(0x336699 >> shift & 0xFF), 3) << toW << " " << x;
                }
            }
        }
    }
    // A hard black-white edge rings below 0 and above 255; the result is clamped, not wrapped.
    INVBitmap edge = NVBitmap::create(8, 8);
    // Left half black, right half white; after enlarging by 4, the edge lies near x = 16.
    for (int y = 0; y < 8; ++y) {
        for (int x = 4; x < 8; ++x) {
            edge->setRgb(x, y, 0xFFFFFF);
        }
    }
    INVBitmap s = edge->scaledCopy(32, 32);
    for (int x = 0; x < 32; ++x) {
        const std::uint32_t v = s->rgb(x, 16) & 0xFF;
        // Only pixels well clear of the edge are checked: near black below x = 10 and near white
        // above x = 19, while those between may take any value.
        EXPECT_TRUE(x < 10 ? v < 16 : x > 19 ? v > 239 : true) << x << " " << v;
    }
    // Exact black and white corners show that ringing past 0 and 255 was clamped.
    EXPECT_EQ(s->rgb(0, 0), 0u);
    EXPECT_EQ(s->rgb(31, 31), 0xFFFFFFu);
}
