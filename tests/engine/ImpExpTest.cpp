/*
 * Tests same-size PNG import into a 72 × 128 sheet, the parsing of animation entries and the GIF
 * export of sheet cells. Import results are compared with raw pixel fixtures, and every refusal
 * must show one status message on the error colour. The export tests put a sheet into a
 * sprite-sheet project layer, then check the GIF with gifsicle and a helper that writes each frame
 * back as an RGBA file. Two helpers turn byte buffers into bitmaps; they differ only in where red
 * and blue lie.
 */
#include "engine/ImpExp.h"

#include "EngineFixture.h"
#include "PictureFixtures.h"
#include "engine/Gr32Png2.h"

#include <QFile>
#include <QJsonArray>
#include <cstring>

namespace {

// A bitmap of the pixels in `bytes`: B, G, R, A each, row by row.
Bitmap32 bitmapOfBgra(const QByteArray& bytes, int width, int height) {
    // The bytes are copied only when their count matches the bitmap's byte count exactly. A short
    // or missing file leaves the bitmap as constructed, so the comparison that follows fails
    // instead of reading out of range.
    Bitmap32 b(width, height);
    if (bytes.size() == qsizetype(b.byteCount())) {
        std::memcpy(b.bits(), bytes.constData(), b.byteCount());
    }
    return b;
}

// A bitmap of the pixels in `bytes`: R, G, B, A each, as the picture checker writes them.
Bitmap32 bitmapOfRgba(const QByteArray& bytes, int width, int height) {
    Bitmap32 b = bitmapOfBgra(bytes, width, height);
    for (std::size_t i = 0; i < b.pixelCount(); ++i) {
        const TColor32 p = b.bits()[i];
        // Swaps the bytes at bits 0–7 and 16–23 and keeps green and alpha under the 0xFF00FF00
        // mask, so 0xFF332211 becomes 0xFF112233.
        b.bits()[i] = (p & 0xFF00FF00) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
    return b;
}

} // namespace

class ImpExpTest : public EngineFixture {
protected:
    // The sheet as it was before a refused import.
    const Bitmap32 untouched{72, 128, 0xFF336699};
};

TEST_F(ImpExpTest, ImportTakesEveryKindOfPngOfTheRightSize) {
    // Each fixture is a 72 × 128 PNG of a different colour type, bit depth or interlacing. It must
    // import equal to its .expected raw B, G, R, A file and leave the status line empty.
    for (const char* name : {"rgba", "rgb", "grey", "grey16", "palette_trns", "interlaced"}) {
        SCOPED_TRACE(name);
        Bitmap32 sheet = untouched;
        ASSERT_TRUE(importPngSameSize(sheet, fixturePath(QString(name) + ".png")));
        const QByteArray expected =
            readFileBytes(QString::fromStdString(fixturePath(QString(name) + ".expected")));
        EXPECT_EQ(sheet, bitmapOfBgra(expected, 72, 128));
        EXPECT_EQ(vars().services.statusLine.look().text, "");
    }
}

TEST_F(ImpExpTest, RefusedImportsShowTheMessageAndLeaveTheSheet) {
    // The refusals cover a wrong size, an oversized width, a non-PNG, a cut file, a picture over
    // the limit, a decompression bomb and a missing file. All of them show the same
    // wrongPngSizeMessage on the error colour.
    for (const char* name :
         {"wrong_size", "wide_65608", "text", "truncated", "over_limit", "bomb", "missing"}) {
        SCOPED_TRACE(name);
        // The status line is reset first, so the message checked below can only come from this
        // import.
        showStatusMessage("", statusOkColor);
        Bitmap32 sheet = untouched;
        EXPECT_FALSE(importPngSameSize(sheet, fixturePath(QString(name) + ".png")));
        EXPECT_EQ(sheet, untouched);
        EXPECT_EQ(vars().services.statusLine.look().text, wrongPngSizeMessage);
        EXPECT_EQ(vars().services.statusLine.look().background, statusErrorColor);
    }
}

// Save then import. A transparent pixel must come back as transparentWhite whatever its own colour
// was, and every other pixel comes back opaque, including the half-transparent red block.
TEST_F(ImpExpTest, SavedSheetImportsBackWithTransparentWhite) {
    Bitmap32 sheet(72, 128, 0xFF102030);
    sheet.fillRect({5, 5, 30, 40}, 0x00ABCDEF);
    sheet.fillRect({40, 50, 60, 70}, 0x80FF0000);
    sheet.setPixel(0, 0, 0xFFFFFFFF);
    const std::string path = folder.filePath("sheet.png").toStdString();
    saveBitmapPng(sheet, path);

    Bitmap32 imported(72, 128);
    ASSERT_TRUE(importPngSameSize(imported, path));
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 72; ++x) {
            const TColor32 p = sheet.pixel(x, y);
            const TColor32 want = alphaOf(p) == 0 ? transparentWhite : p | 0xFF000000;
            ASSERT_EQ(imported.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST_F(ImpExpTest, AnimationEntriesGiveCellsAndDelays) {
    const TPoint cell{24, 32};
    // With last {2, 3}, there are three columns and four rows of 24 × 32 cells, which fill the 72
    // × 128 sheet.
    const TPoint last{2, 3};
    struct Case {
        const char* entry;
        TRect source;
        int delay;
    };
    // The entry format is "#column.row@milliseconds". Column 2, row 1 gives x 48–72 and y 32–64.
    // The delay becomes tenths of the milliseconds with the fraction dropped: 250 → 25, 100 → 10,
    // 9 → 0. A negative delay gives 0 and a huge one is capped at 65535.
    for (const Case& c :
         {Case{"#2.1@250", {48, 32, 72, 64}, 25}, Case{"#0.0@9", {0, 0, 24, 32}, 0},
          Case{"#2.3@100", {48, 96, 72, 128}, 10}, Case{"#0.0@-250", {0, 0, 24, 32}, 0},
          Case{"#1.2@2000000000", {24, 64, 48, 96}, 65535}}) {
        EXPECT_EQ(parseAnimationEntry(c.entry, cell, last), (GifFrame{c.source, c.delay}))
            << c.entry;
    }
    // Rejected entries include cells beyond the last column or row, a negative index, a missing
    // '#', a missing or empty delay, letters, a missing row, extra parts, a hex delay, a number
    // too large and an empty string.
    for (const char* bad :
         {"#3.0@100", "#0.4@100", "#-1.0@100", "2.1@250", "#2.1", "#2.1@", "#a.1@100", "#2@100",
          "#2.1.0@100", "#2.1@250@3", "#1.1@0x10", "#99999999999.0@100", ""}) {
        EXPECT_THROW(parseAnimationEntry(bad, cell, last), std::invalid_argument) << bad;
    }
}

class GifExportTest : public ImpExpTest {
protected:
    // A sprite sheet whose one layer holds `sheet`.
    void useSheet(const Bitmap32& sheet) {
        // Opens a new sprite-sheet project and puts the sheet into its layer, so the export reads
        // its cells from there.
        TVLProject& project = newProject(imSpriteSheet, false);
        project.updateBitmap(sheet, false, true);
    }

    // What Pillow reads: the facts, and frame i as a bitmap.
    QJsonObject readGif(const QString& path) {
        // With "gif-read", the helper returns the GIF's facts and writes frame i to "<i>.rgba" in
        // the test folder.
        return pictureFacts({"gif-read", path, folder.path()});
    }
    Bitmap32 frame(int i, TPoint size) {
        return bitmapOfRgba(readFileBytes(folder.filePath(QString::number(i) + ".rgba")), size.x,
                            size.y);
    }
};

TEST_F(GifExportTest, FramesAreTheCellsWithTheirDelaysAndTransparency) {
    Bitmap32 sheet(72, 128, 0xFF00FF00);
    sheet.fillRect({48, 32, 72, 64}, 0xFF0000FF);
    sheet.fillRect({50, 40, 60, 50}, 0x00000000); // transparent
    // Alpha 0xFE is not fully opaque, so these pixels must become transparent, just like alpha 0.
    sheet.fillRect({60, 40, 70, 50}, 0xFE123456); // almost opaque: transparent in a GIF
    sheet.setPixel(71, 63, 0xFFFFFFFF);
    useSheet(sheet);

    const QString path = folder.filePath("anim.gif");
    exportGifAnimation(path.toStdString(), {"#2.1@250", "#0.0@100"});

    const ProcessRun info = runProcess("gifsicle", {"--info", path});
    EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("2 images")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("loop forever"));
    // Both frames must use background disposal. Their delays of 250 and 100 ms show as 0.25 s and
    // 0.10 s.
    EXPECT_EQ(info.out.count("disposal background"), 2);
    EXPECT_TRUE(info.out.contains("delay 0.25s"));
    EXPECT_TRUE(info.out.contains("delay 0.10s"));

    const QJsonObject facts = readGif(path);
    EXPECT_EQ(facts["size"].toArray(), (QJsonArray{24, 32}));
    // The default of -1 makes a missing loop fact fail; 0 is the value checked here.
    EXPECT_EQ(facts["loop"].toInt(-1), 0);
    const QJsonArray frames = facts["frames"].toArray();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_FALSE(frames[0].toObject()["transparency"].isNull());
    // Cell (0, 0) is solid green, so its frame needs no transparent index.
    EXPECT_TRUE(frames[1].toObject()["transparency"].isNull()) << "an opaque cell";

    for (int i = 0; i < 2; ++i) {
        const TRect source = i == 0 ? TRect{48, 32, 72, 64} : TRect{0, 0, 24, 32};
        const Bitmap32 read = frame(i, {24, 32});
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 24; ++x) {
                const TColor32 p = sheet.pixel(source.left + x, source.top + y);
                const TColor32 got = read.pixel(x, y);
                // Opaque pixels must come back exactly, and every other pixel must read back with
                // alpha 0.
                if (alphaOf(p) == 0xFF) {
                    ASSERT_EQ(got, p) << "frame " << i << " at " << x << "," << y;
                } else {
                    ASSERT_EQ(alphaOf(got), 0) << "frame " << i << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(GifExportTest, FramesOfManyColoursKeepTheirTransparency) {
    Bitmap32 sheet(72, 128, transparentWhite);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Each pixel on every seventh diagonal is a transparent hole, and the other pixels
            // spread over many colours.
            const bool hole = (x + y) % 7 == 0;
            sheet.setPixel(x, y,
                           hole ? 0x00000000
                                : 0xFF000000 | TColor32(x * 10) << 16 | TColor32(y * 8) << 8 |
                                      TColor32((x * y) % 256));
        }
    }
    useSheet(sheet);
    const QString path = folder.filePath("colours.gif");
    exportGifAnimation(path.toStdString(), {"#0.0@40"});

    const QJsonObject facts = readGif(path);
    const QJsonArray frames = facts["frames"].toArray();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_FALSE(frames[0].toObject()["transparency"].isNull());
    const Bitmap32 read = frame(0, {24, 32});
    int largestError = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 24; ++x) {
            const TColor32 p = sheet.pixel(x, y);
            const TColor32 got = read.pixel(x, y);
            ASSERT_EQ(alphaOf(got), alphaOf(p)) << x << "," << y;
            // The error is measured only on opaque pixels, over blue, green and red.
            for (int shift = 0; shift < 24 && alphaOf(p) == 0xFF; shift += 8) {
                largestError = std::max(
                    largestError, std::abs(int((p >> shift) & 0xFF) - int((got >> shift) & 0xFF)));
            }
        }
    }
    // No channel of an opaque pixel may be off by more than 16 after the GIF's colour reduction.
    EXPECT_LE(largestError, 16) << "255 colours stand for about 650";
}

TEST_F(GifExportTest, BadEntryWritesNothing) {
    useSheet(Bitmap32(72, 128, 0xFF000000));
    const QString path = folder.filePath("anim.gif");
    // The first entry is valid and the second is not. The throw must come before any file is
    // created, as the check below requires.
    EXPECT_THROW(exportGifAnimation(path.toStdString(), {"#0.0@100", "#3.0@100"}),
                 std::invalid_argument);
    EXPECT_THROW(exportGifAnimation(path.toStdString(), {"#0.0@100", "#x.0@100"}),
                 std::invalid_argument);
    EXPECT_FALSE(QFile::exists(path));
}
