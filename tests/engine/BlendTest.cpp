#include "engine/Bitmap32.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The blend in doubles, rounded half to even, as the editor defines it.
std::uint32_t referenceChannel(std::uint32_t a, std::uint32_t f, std::uint32_t b) {
    return std::uint32_t(std::nearbyint((double(f) * a + double(b) * (255 - a)) / 255));
}

std::uint32_t referenceAlpha(std::uint32_t a, std::uint32_t backAlpha) {
    return std::uint32_t(std::nearbyint(a + double(backAlpha) * (255 - a) / 255));
}

// Every (alpha, foreground, background) triple of every channel, through the row blend that
// the composition and the tools use: a source column per foreground, a row per background.
// The channels carry the values in different orders, so a channel mixed up with another shows.
TEST(BlendTest, IntegerBlendEqualsTheDoubleFormulaForEveryTriple) {
    Bitmap32 source(256, 256);
    source.setDrawMode(DrawMode::Blend);
    Bitmap32 background(256, 256);
    for (std::uint32_t b = 0; b < 256; ++b) {
        for (std::uint32_t f = 0; f < 256; ++f) {
            background.setPixel(int(f), int(b),
                                (b << 24) | (b << 16) | ((b ^ 0x3C) << 8) | (255 - b));
        }
    }
    std::vector<std::uint8_t> expected(256 * 256);
    int wrong = 0;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            for (std::uint32_t f = 0; f < 256; ++f) {
                expected[b * 256 + f] = std::uint8_t(referenceChannel(a, f, b));
                source.setPixel(int(f), int(b),
                                (a << 24) | (f << 16) | ((255 - f) << 8) | (f ^ 0xA5));
            }
        }
        Bitmap32 blended = background;
        blended.draw(0, 0, source);
        for (std::uint32_t b = 0; b < 256 && wrong < 10; ++b) {
            const std::uint32_t alpha = referenceAlpha(a, b);
            const std::uint8_t* greens = &expected[(b ^ 0x3C) * 256];
            const std::uint8_t* blues = &expected[(255 - b) * 256];
            for (std::uint32_t f = 0; f < 256; ++f) {
                const TColor32 want = (alpha << 24) | (std::uint32_t(expected[b * 256 + f]) << 16) |
                                      (std::uint32_t(greens[255 - f]) << 8) | blues[f ^ 0xA5];
                const TColor32 got = blended.pixel(int(f), int(b));
                if (got != want && ++wrong <= 10) {
                    ADD_FAILURE() << std::hex << "alpha " << a << " fg " << f << " bg " << b << ": "
                                  << got << " instead of " << want;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
