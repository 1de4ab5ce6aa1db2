// SPDX-License-Identifier: MIT
#include "display/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zarvin {
namespace {

constexpr std::uint32_t kCanary = 0xDEADBEEF;

// A table whose entries are all different, so a wrong index shows as a wrong colour.
ColorTable DistinctTable() {
    ColorTable table{};
    for (int i = 0; i < 256; ++i) {
        table[i].rgbRed = static_cast<std::uint8_t>(i);
        table[i].rgbGreen = static_cast<std::uint8_t>(255 - i);
        table[i].rgbBlue = static_cast<std::uint8_t>(i ^ 0x5A);
        table[i].rgbReserved = 0;
    }
    return table;
}

std::uint32_t Expected(int index) {
    return 0xFF000000u | (static_cast<std::uint32_t>(index) << 16) |
           (static_cast<std::uint32_t>(255 - index) << 8) |
           static_cast<std::uint32_t>(index ^ 0x5A);
}

// A source picture with pixel (x, y) = (x + 7y) mod 251 and the stride padding set
// to 0xFF, an index that no picture pixel uses.
struct Picture {
    std::vector<std::uint8_t> memory;
    FrameBuffer view;

    Picture(std::uint16_t width, std::uint16_t height) {
        view.width = width;
        view.height = height;
        view.stride = FrameStride(width);
        memory.assign(view.stride * height + 1, 0xFF);
        view.pixels = memory.data();
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x) view.Row(y)[x] = Index(x, y);
    }
    static std::uint8_t Index(std::size_t x, std::size_t y) {
        return static_cast<std::uint8_t>((x + 7 * y) % 251);
    }
};

TEST(PresentTest, ColorTableEntriesBecomeOpaqueRgb32Pixels) {
    ColorTable table{};
    table[0] = RgbQuad{0x30, 0x20, 0x10, 0};     // blue, green, red
    table[1] = RgbQuad{0xFF, 0x00, 0x80, 0x77};  // the reserved byte never shows
    EXPECT_EQ(ColorTablePixel(table[0]), 0xFF102030u);
    EXPECT_EQ(ColorTablePixel(table[1]), 0xFF8000FFu);
}

// Every path this processor runs; the plain C++ one must agree with the others. Each
// test below runs once per path, listed by the path's name.
std::string ParamName(const testing::TestParamInfo<SimdPath>& info) {
    return std::string(PathName(info.param));
}

const auto kAllPaths = testing::ValuesIn(RunnablePaths(DetectCpuFeatures()));

class BlitTest : public testing::TestWithParam<SimdPath> {};
INSTANTIATE_TEST_SUITE_P(Paths, BlitTest, kAllPaths, ParamName);

TEST_P(BlitTest, CopiesOneToOneUnshearedAndLeavesStridePaddingAlone) {
    Presenter presenter(GetParam());
    const ColorTable table = DistinctTable();
    // Around the 64-pixel blocks of the fast path, and the odd width with stride 320.
    constexpr std::uint16_t kWidths[] = {1, 3, 4, 5, 63, 64, 65, 130, 318, 320};
    for (const std::uint16_t width : kWidths) {
        SCOPED_TRACE(width);
        const std::uint16_t height = 5;
        Picture picture(width, height);
        const std::size_t dstPixelsPerRow = width + 3u;  // a destination wider than the picture
        std::vector<std::uint32_t> dst(dstPixelsPerRow * height, kCanary);
        presenter.Blit(picture.view, table, dst.data(), dstPixelsPerRow * 4);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x)
                ASSERT_EQ(dst[y * dstPixelsPerRow + x], Expected(Picture::Index(x, y)))
                    << "x " << x << " y " << y;
            for (std::size_t x = width; x < dstPixelsPerRow; ++x)
                ASSERT_EQ(dst[y * dstPixelsPerRow + x], kCanary) << "wrote past the row at y " << y;
        }
    }
}

// A presenter may keep what it derived from the colour table between pictures; every
// picture must still show the table it was given, when the table changes from one
// picture to the next, stays for several, and returns.
TEST_P(BlitTest, EveryPictureShowsTheColourTableItWasGiven) {
    Presenter presenter(GetParam());
    const ColorTable first = DistinctTable();
    ColorTable second = first;
    for (RgbQuad& quad : second) quad.rgbGreen = static_cast<std::uint8_t>(quad.rgbGreen ^ 0x81);
    const ColorTable* const sequence[] = {&first,  &first, &first,  &second,
                                          &second, &first, &second, &first};
    Picture picture(318, 3);  // an odd width: pixels left over after every grouping
    std::vector<std::uint32_t> dst(318 * 3);
    for (std::size_t step = 0; step < std::size(sequence); ++step) {
        SCOPED_TRACE(testing::Message() << "picture " << step);
        const ColorTable& table = *sequence[step];
        std::fill(dst.begin(), dst.end(), kCanary);
        presenter.Blit(picture.view, table, dst.data(), 318 * 4);
        for (std::size_t y = 0; y < 3; ++y)
            for (std::size_t x = 0; x < 318; ++x)
                ASSERT_EQ(dst[y * 318 + x], ColorTablePixel(table[Picture::Index(x, y)]))
                    << "x " << x << " y " << y;
    }
}

struct StretchCase {
    std::uint16_t srcWidth, srcHeight;
    int dstWidth, dstHeight;
    std::vector<int> columns;  // source column of each destination column
    std::vector<int> rows;     // source row of each destination row
};

class StretchTest : public testing::TestWithParam<SimdPath> {};
INSTANTIATE_TEST_SUITE_P(Paths, StretchTest, kAllPaths, ParamName);

TEST_P(StretchTest, TakesTheNearestSourcePixelRoundingDown) {
    Presenter presenter(GetParam());
    const StretchCase cases[] = {
        {2, 2, 4, 4, {0, 0, 1, 1}, {0, 0, 1, 1}},              // exact factor 2
        {2, 1, 6, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0}},           // exact factor 3
        {3, 2, 7, 5, {0, 0, 0, 1, 1, 2, 2}, {0, 0, 0, 1, 1}},  // uneven enlargement
        {4, 4, 2, 2, {0, 2}, {0, 2}},                          // shrink by 2
        {5, 3, 2, 1, {0, 2}, {0}},                             // uneven shrink
        {318, 2, 2, 2, {0, 159}, {0, 1}},                      // odd width, stride 320
        {4, 3, 4, 6, {0, 1, 2, 3}, {0, 0, 1, 1, 2, 2}},        // height only
        {3, 4, 6, 4, {0, 0, 1, 1, 2, 2}, {0, 1, 2, 3}},        // width only
    };
    const ColorTable table = DistinctTable();
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcWidth << "x" << c.srcHeight << " -> " << c.dstWidth
                                        << "x" << c.dstHeight);
        Picture picture(c.srcWidth, c.srcHeight);
        const std::size_t dstPixelsPerRow = static_cast<std::size_t>(c.dstWidth) + 1;
        std::vector<std::uint32_t> dst(dstPixelsPerRow * c.dstHeight + 1, kCanary);
        presenter.Stretch(picture.view, table, dst.data(), dstPixelsPerRow * 4, c.dstWidth,
                          c.dstHeight);
        for (int y = 0; y < c.dstHeight; ++y) {
            for (int x = 0; x < c.dstWidth; ++x)
                ASSERT_EQ(dst[y * dstPixelsPerRow + x],
                          Expected(Picture::Index(c.columns[x], c.rows[y])))
                    << "x " << x << " y " << y;
            ASSERT_EQ(dst[y * dstPixelsPerRow + c.dstWidth], kCanary) << "wrote past row " << y;
        }
        EXPECT_EQ(dst.back(), kCanary);
    }
}

// The fast path works in blocks of 64 destination columns; across block edges,
// with every index value and odd sizes, it must agree with the portable path. At the
// edge of a shrink to half: a block spans 128 source columns, all it holds (1000 to
// 493), or 129, left to the portable path (1000 to 492, 256 to 126).
TEST(PresentTest, FastStretchAgreesWithThePortableOne) {
    struct Size {
        std::uint16_t srcWidth, srcHeight;
        int dstWidth, dstHeight;
    };
    const Size sizes[] = {
        {63, 3, 64, 5},    {64, 2, 65, 2},    {100, 3, 250, 7},  {127, 2, 128, 3},
        {318, 5, 1000, 9}, {320, 4, 1920, 9}, {640, 3, 1921, 5}, {65, 2, 129, 2},
        {320, 6, 200, 4},  {318, 3, 317, 3},  {256, 2, 128, 2},  // shrinks down to half
        {1000, 2, 499, 2}, {640, 3, 100, 2},                     // and below half
        {1000, 2, 493, 2}, {1000, 2, 492, 2}, {256, 2, 127, 2},  {256, 2, 126, 2},  // edge
    };
    const ColorTable table = DistinctTable();
    Presenter fastest(SimdPath::Avx512);
    Presenter portablePath(SimdPath::Portable);
    std::uint32_t seed = 99;
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.srcWidth << "x" << size.srcHeight << " -> "
                                        << size.dstWidth << "x" << size.dstHeight);
        Picture picture(size.srcWidth, size.srcHeight);
        for (std::size_t y = 0; y < size.srcHeight; ++y) {
            for (std::size_t x = 0; x < size.srcWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                picture.view.Row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
            }
        }
        const std::size_t perRow = static_cast<std::size_t>(size.dstWidth) + 2;
        std::vector<std::uint32_t> fast(perRow * size.dstHeight, kCanary), portable(fast);
        fastest.Stretch(picture.view, table, fast.data(), perRow * 4, size.dstWidth,
                        size.dstHeight);
        portablePath.Stretch(picture.view, table, portable.data(), perRow * 4, size.dstWidth,
                             size.dstHeight);
        ASSERT_EQ(fast, portable);
        EXPECT_EQ(fast[perRow - 1], kCanary);
    }
}

TEST(PresentTest, StretchToTheSameSizeEqualsTheOneToOneCopy) {
    const ColorTable table = DistinctTable();
    Picture picture(318, 7);
    std::vector<std::uint32_t> stretched(318 * 7, kCanary), copied(318 * 7, 0);
    Presenter presenter;
    presenter.Stretch(picture.view, table, stretched.data(), 318 * 4, 318, 7);
    presenter.Blit(picture.view, table, copied.data(), 318 * 4);
    EXPECT_EQ(stretched, copied);
    EXPECT_EQ(stretched[317 + 318 * 6], Expected(Picture::Index(317, 6)));
}

TEST(PresentTest, EmptySizesWriteNothing) {
    const ColorTable table = DistinctTable();
    Picture picture(4, 4);
    Picture empty(0, 4);
    std::vector<std::uint32_t> dst(64, kCanary);
    Presenter presenter;
    presenter.Stretch(picture.view, table, dst.data(), 32, 0, 4);
    presenter.Stretch(picture.view, table, dst.data(), 32, 4, 0);
    presenter.Stretch(picture.view, table, dst.data(), 32, -3, 4);
    presenter.Stretch(empty.view, table, dst.data(), 32, 8, 8);
    presenter.Blit(empty.view, table, dst.data(), 32);
    for (const std::uint32_t pixel : dst) ASSERT_EQ(pixel, kCanary);
}

}  // namespace
}  // namespace zarvin
