#include "engine/Gr32Png2.h"

#include <QFile>
#include <gtest/gtest.h>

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
    ASSERT_TRUE(loadPngBytesToBitmap32(b, bytes, alphaUsed));
    EXPECT_TRUE(alphaUsed);
    EXPECT_EQ(b.width(), 32);
    EXPECT_EQ(b.pixel(0, 0) >> 24, 0u) << "the icon's border is transparent";
}
