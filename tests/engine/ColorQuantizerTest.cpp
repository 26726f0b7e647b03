#include "engine/ColorQuantizer.h"

#include <gtest/gtest.h>
#include <set>

TEST(ColorQuantizer, FewColoursStayExactManyShareTheirBoxesMean) {
    const std::vector<ColorCount> few{{0x102030, 5}, {0xFFFFFF, 1}, {0x000000, 9}};
    const ColorReduction kept = reduceColors(few, 255);
    ASSERT_EQ(kept.palette.size(), 3u);
    for (std::size_t i = 0; i < few.size(); ++i) {
        EXPECT_EQ(kept.palette[std::size_t(kept.indexOf[i])], few[i].rgb);
    }

    // Two tight clusters of many colours: reduced to two, each the weighted mean of its own.
    std::vector<ColorCount> clusters;
    for (std::uint32_t i = 0; i < 4; ++i) {
        clusters.push_back({0x101010 + i, i == 3 ? 5u : 1u});
        clusters.push_back({0xF0F0F0 - (i << 16), 1});
    }
    const ColorReduction two = reduceColors(clusters, 2);
    ASSERT_EQ(two.palette.size(), 2u);
    // Blue mean (0x10·8 + 0+1+2+3·5) / 8 = 18.25, red mean (0xF0·4 − (0+1+2+3)) / 4 = 238.5.
    EXPECT_EQ(std::set<std::uint32_t>(two.palette.begin(), two.palette.end()),
              (std::set<std::uint32_t>{0x101012, 0xEFF0F0}));
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        EXPECT_EQ(two.palette[std::size_t(two.indexOf[i])] >> 23, clusters[i].rgb >> 23);
    }
}
