/*
 * Checks the bitmap transforms in three ways. The flips, rotations and size doubling must match
 * what ImageMagick's convert makes of the same fixture. Chained inverses must give the source
 * back. Doubling must leave a bitmap unchanged once its width reaches the limit, whatever its
 * height.
 */
#include "engine/BitmapTransforms.h"

#include "OutsideTools.h"
#include "engine/Gr32Png2.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// 5 × 3, no two pixels alike, one of them half transparent.
Bitmap32 asymmetricFixture() {
    Bitmap32 b(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Red carries x·50 and green y·100, so each pixel differs and a swapped axis shows;
            // (2, 1), for example, is 0xFF646407.
            b.setPixel(x, y, 0xFF000000u | TColor32(x * 50) << 16 | TColor32(y * 100) << 8 | 7);
        }
    }
    // The one half-transparent pixel sits at a corner, so each transform must move alpha with its
    // colour.
    b.setPixel(4, 0, 0x80102030);
    return b;
}

} // namespace

TEST(BitmapTransformsTest, AgreeWithImageMagick) {
    const QString convert = QStandardPaths::findExecutable("convert");
    ASSERT_FALSE(convert.isEmpty()) << "ImageMagick's convert is needed";
    QTemporaryDir dir;
    const QString input = dir.filePath("in.png");
    const Bitmap32 source = asymmetricFixture();
    ASSERT_TRUE(source.asImage().save(input));

    const std::pair<TransformOp, QStringList> cases[] = {
        {TransformOp::FlipHorizontal, {"-flop"}},     {TransformOp::FlipVertical, {"-flip"}},
        {TransformOp::Rotate90, {"-rotate", "90"}},   {TransformOp::Rotate180, {"-rotate", "180"}},
        {TransformOp::Rotate270, {"-rotate", "270"}}, {TransformOp::DoubleSize, {"-scale", "200%"}},
    };
    for (const auto& [op, arguments] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const QString output = dir.filePath("out.png");
        const ProcessRun run =
            runProcess(convert, QStringList{input} + arguments + QStringList{"PNG32:" + output});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        Bitmap32 expected;
        bool alphaUsed = false;
        ASSERT_TRUE(loadPngFileToBitmap32(expected, output.toStdString(), alphaUsed));
        EXPECT_EQ(transformed(source, op), expected);
    }
}

TEST(BitmapTransformsTest, InversesGiveBackTheSource) {
    const Bitmap32 b = asymmetricFixture();
    EXPECT_EQ(rotated270(rotated90(b)), b);
    EXPECT_EQ(rotated90(rotated270(b)), b);
    EXPECT_EQ(rotated180(rotated180(b)), b);
    EXPECT_EQ(rotated90(rotated90(b)), rotated180(b));
    EXPECT_EQ(flippedHorizontally(flippedVertically(b)), rotated180(b));
}

TEST(BitmapTransformsTest, DoublingStopsAtTheWidthLimitOnly) {
    // Widths of 1000 and 1200 come back unchanged, while width 999 doubles to 1998 and height 1000
    // still doubles to 2000.
    for (const TPoint size : {TPoint{1000, 4}, TPoint{1200, 1}}) {
        const Bitmap32 b(size.x, size.y, 0xFF123456);
        EXPECT_EQ(doubledSize(b), b);
    }
    EXPECT_EQ(doubledSize(Bitmap32(999, 999)).width(), 1998);
    const Bitmap32 tall = doubledSize(Bitmap32(10, 1000, 0xFF123456));
    EXPECT_EQ(tall.width(), 20);
    EXPECT_EQ(tall.height(), 2000);
}
