/*
 * Tests the PNG functions: loading from bytes or files, saving, choosing a key colour and reading
 * the header size. Every refused load must leave the target bitmap exactly as it was. A saved file
 * must be 24-bit RGB with a tRNS key colour, and pngcheck and the picture-facts helper must accept
 * it and read the pixels back. Two helpers in an unnamed namespace build a picture with mixed
 * alpha and rebuild a PNG's IDAT chunks with fresh CRCs. This lets the loader meet chunk layouts
 * that a normal encoder does not write.
 */
#include "engine/Gr32Png2.h"

#include "PictureFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

// Each damaged input must fail and leave the 3×3 bitmap equal to its copy: half the file, the
// first 8 bytes only, plain text and an empty array. The full file loads only after all of them,
// into the same bitmap.
TEST(Gr32Png2, DamagedDataLeavesTheBitmapUnchanged) {
    QFile sample(":/samples/coaticon.png");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    Bitmap32 b(3, 3, 0xFF010203);
    const Bitmap32 before = b;
    bool alphaUsed = false;
    for (const QByteArray& damaged : {bytes.left(bytes.size() / 2), bytes.left(8),
                                      QByteArray("not a png at all"), QByteArray()}) {
        EXPECT_FALSE(loadPngBytesToBitmap32(b, damaged, alphaUsed));
        EXPECT_EQ(b, before);
    }
    // The good file replaces the 3×3 bitmap with the 32-pixel-wide icon and reports alpha in use.
    ASSERT_TRUE(loadPngBytesToBitmap32(b, bytes, alphaUsed));
    EXPECT_TRUE(alphaUsed);
    EXPECT_EQ(b.width(), 32);
    EXPECT_EQ(b.pixel(0, 0) >> 24, 0u) << "the icon's border is transparent";
}

namespace {

// Opaque, half-transparent and fully transparent pixels of many colours; the transparent ones
// keep colours of their own, which must not reach the file.
Bitmap32 mixedAlphaPicture() {
    Bitmap32 b(23, 17);
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            // Each channel stays within a byte: red reaches 22 × 11 = 242, green 16 × 15 = 240,
            // and blue x ^ y stays below 32.
            const TColor32 rgb = TColor32(x * 11) << 16 | TColor32(y * 15) << 8 | TColor32(x ^ y);
            // Pixels on every fourth diagonal ((x + y) % 4 == 0) are fully transparent, including
            // (0, 0). Every fifth column gets partial alpha 1 + 15y otherwise; for example (5, 2)
            // gets 31. The rest are opaque.
            const TColor32 alpha = (x + y) % 4 == 0 ? 0 : (x % 5 == 0 ? 1 + y * 15 : 255);
            b.setPixel(x, y, alpha << 24 | rgb);
        }
    }
    return b;
}

} // namespace

TEST(Gr32Png2, SavedPngIsKeyedRgbThatOutsideReadersAccept) {
    QTemporaryDir folder;
    const QString path = folder.filePath("sheet.png");
    const Bitmap32 picture = mixedAlphaPicture();
    saveBitmapPng(picture, path.toStdString());

    // The output of pngcheck -v must report the size, 24-bit RGB and a tRNS chunk, so transparency
    // is carried by a key colour rather than an alpha channel.
    const ProcessRun check = runProcess("pngcheck", {"-v", path});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("23 x 17 image, 24-bit RGB, non-interlaced"));
    EXPECT_TRUE(check.out.contains("chunk tRNS"));

    const QString pixelsPath = folder.filePath("pixels.rgba");
    // With "png-read", the helper returns the header facts and writes the decoded pixels as R, G,
    // B, A bytes to pixelsPath.
    const QJsonObject facts = pictureFacts({"png-read", path, pixelsPath});
    EXPECT_EQ(facts["color_type"].toInt(), 2);
    EXPECT_EQ(facts["bit_depth"].toInt(), 8);
    EXPECT_FALSE(facts["interlaced"].toBool());
    EXPECT_EQ(facts["zlib_level_flag"].toInt(), 3) << "zlib's flag of its strongest levels";
    // For colour type 2, tRNS holds one sample per channel, so the key colour shows as three
    // values.
    EXPECT_EQ(facts["transparency"].toArray().size(), 3);

    const QByteArray rgba = readFileBytes(pixelsPath);
    ASSERT_EQ(rgba.size(), qsizetype(picture.pixelCount() * 4));
    for (int i = 0; i < int(picture.pixelCount()); ++i) {
        const TColor32 source = picture.bits()[i];
        const auto* p = reinterpret_cast<const unsigned char*>(rgba.constData()) + 4 * i;
        // A transparent source pixel only has to read back with alpha 0. Its own colour is
        // replaced by the key, so it is not compared.
        if (alphaOf(source) == 0) {
            EXPECT_EQ(p[3], 0) << "pixel " << i;
            continue;
        }
        // The read R, G, B bytes are packed into the bitmap's ARGB layout with alpha 255.
        // Partial-alpha pixels, such as alpha 31, must therefore keep their RGB and come back
        // opaque.
        const TColor32 read = 0xFF000000 | TColor32(p[0]) << 16 | TColor32(p[1]) << 8 | p[2];
        EXPECT_EQ(p[3], 255) << "pixel " << i << ": partial alpha is written opaque";
        EXPECT_EQ(read, source | 0xFF000000) << "pixel " << i;
    }
}

TEST(Gr32Png2, KeyColourAvoidsEveryVisibleColour) {
    // Every 24-bit colour once; only the transparent pixel's colour and no excluded one is free.
    Bitmap32 all(4096, 4096);
    for (std::size_t i = 0; i < all.pixelCount(); ++i) {
        all.bits()[i] = 0x01000000 | TColor32(i);
    }
    const TColor32 freePixel = 0x00123456;
    // Alpha 0 on index 0x123456 makes its colour the only one that no visible pixel uses.
    all.bits()[0x123456] = freePixel;
    EXPECT_EQ(randomKeyColor(all), toColor(freePixel));
    // A second transparent pixel frees colour 1. Excluding the first free colour forces the
    // second, and excluding both leaves none, which throws.
    all.bits()[0x000001] = 0x00000001;
    EXPECT_EQ(randomKeyColor(all, {toColor(freePixel)}), toColor(0x000001u));
    EXPECT_THROW(randomKeyColor(all, {toColor(freePixel), toColor(0x000001u)}), std::runtime_error);
}

TEST(Gr32Png2, ReadPngSizeTakesTheFullHeaderAndRefusesOthers) {
    // Both start at 7 so that a failed call can be shown to leave them unwritten.
    std::uint32_t width = 7;
    std::uint32_t height = 7;
    // A width of 65608 does not fit in 16 bits, so the size must come from the full 32-bit header
    // fields.
    ASSERT_TRUE(readPngSize(fixturePath("wide_65608.png"), width, height));
    EXPECT_EQ(width, 65608u);
    EXPECT_EQ(height, 128u);

    QTemporaryDir folder;
    QByteArray damaged = readFileBytes(QString::fromStdString(fixturePath("rgb.png")));
    // IHDR data starts at byte 16: 8 signature bytes, then 4 length bytes and 4 type bytes. The
    // width fills bytes 16–19, so this flips the width's lowest bit.
    damaged[19] = char(damaged[19] ^ 0x01); // width changed, the header's CRC no longer fits
    const QString damagedPath = folder.filePath("damaged.png");
    writeFileBytes(damagedPath, damaged);
    // A text file, a header whose CRC does not match and a file that does not exist must all
    // return false and leave both sizes at 7.
    for (const std::string& path :
         {fixturePath("text.png"), damagedPath.toStdString(), fixturePath("missing.png")}) {
        width = height = 7;
        EXPECT_FALSE(readPngSize(path, width, height)) << path;
        EXPECT_EQ(width, 7u);
        EXPECT_EQ(height, 7u);
    }
}

TEST(Gr32Png2, HostilePicturesAreRefused) {
    // Wider than the limit; right pictures followed by 400 MB of compressed zeros.
    for (const char* name : {"over_limit.png", "bomb.png", "bomb_thin_interlaced.png"}) {
        // Every hostile fixture must be refused, and the 2×2 bitmap must keep its width.
        Bitmap32 b(2, 2, 0xFF000000);
        bool alphaUsed = false;
        EXPECT_FALSE(loadPngFileToBitmap32(b, fixturePath(name), alphaUsed)) << name;
        EXPECT_EQ(b.width(), 2);
    }
}

namespace {

using ChunkSplit = std::function<QList<QByteArray>(const QByteArray&)>;

// Writes the length big-endian, then the type and data, then a big-endian CRC-32. The CRC starts
// from zlib's initial 0 and covers type and data but not the length, hence the offset of 4.
void appendChunk(QByteArray& file, const char* type, const QByteArray& data) {
    QByteArray chunk;
    const auto length = std::uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.append(char(length >> shift));
    }
    chunk.append(type, 4).append(data);
    const auto crc = std::uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.append(char(crc >> shift));
    }
    file.append(chunk);
}

// The same picture with its compressed data cut into the IDAT chunks that `split` gives.
QByteArray rechunked(const QByteArray& png, const ChunkSplit& split) {
    // The 8-byte signature is kept. Other chunks before the first IDAT go to head and those after
    // it go to tail, and all IDAT data is joined into one stream.
    QByteArray head = png.left(8);
    QByteArray idat;
    QByteArray tail;
    // The loop stops once fewer than 12 bytes remain, the size of a chunk's length, type and CRC.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + at);
        const qsizetype length = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray chunk = png.mid(at, length + 12);
        if (type == "IDAT") {
            idat.append(png.mid(at + 8, length));
        } else {
            (idat.isEmpty() ? head : tail).append(chunk);
        }
        // Each step skips the chunk's data plus its 12 bytes of length, type and CRC.
        at += length + 12;
    }
    // The new IDAT chunks follow the head chunks in order, and tail, which ends with IEND, goes
    // after them.
    for (const QByteArray& piece : split(idat)) {
        appendChunk(head, "IDAT", piece);
    }
    return head + tail;
}

} // namespace

TEST(Gr32Png2, EveryChunkingOfTheCompressedDataImports) {
    // Noise compresses badly, so the last row alone spans thousands of one-byte chunks.
    QImage picture(2400, 3, QImage::Format_ARGB32);
    // The fixed seed gives the same picture, and so the same file, on each run.
    std::mt19937 noise(7);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Each 32-bit random value is used whole as ARGB, so alpha is random too, and the
            // loader must keep partial alpha exactly.
            picture.setPixel(x, y, noise());
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    // Puts each compressed byte in an IDAT chunk of its own.
    const auto oneByteChunks = [](const QByteArray& data) {
        QList<QByteArray> pieces;
        for (const char byte : data) {
            pieces.append(QByteArray(1, byte));
        }
        return pieces;
    };
    // Keeps the last 100 compressed bytes apart and puts 5000 empty IDAT chunks before them. The
    // decoder must therefore pass over zero-length chunks in the middle of the stream.
    const auto emptyChunksInLastRow = [](const QByteArray& data) {
        QList<QByteArray> pieces{data.left(data.size() - 100)};
        for (int i = 0; i < 5000; ++i) {
            pieces.append(QByteArray());
        }
        pieces.append(data.right(100));
        return pieces;
    };
    QTemporaryDir folder;
    int variant = 0;
    for (const ChunkSplit& split : {ChunkSplit(oneByteChunks), ChunkSplit(emptyChunksInLastRow)}) {
        const QByteArray file = rechunked(png, split);
        const QString path = folder.filePath(QString("chunked%1.png").arg(variant++));
        writeFileBytes(path, file);
        // pngcheck -q must accept the rewritten file first, so a loader failure cannot come from a
        // broken file.
        const ProcessRun check = runProcess("pngcheck", {"-q", path});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();

        Bitmap32 b;
        bool alphaUsed = false;
        ASSERT_TRUE(loadPngBytesToBitmap32(b, file, alphaUsed)) << variant;
        ASSERT_EQ(b.width(), picture.width());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // The bitmap must equal QImage's non-premultiplied ARGB value for every pixel,
                // alpha included.
                ASSERT_EQ(b.pixel(x, y), TColor32(picture.pixel(x, y))) << x << "," << y;
            }
        }
    }
}
