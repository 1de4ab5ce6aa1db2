// SPDX-License-Identifier: MIT
// --thumbnail's scaling against a reference computed another way: a shrunk pixel is
// the mean of the source area it covers (counted on a grid fine enough that every
// pixel of either picture is a whole number of cells), a grown one the source pixel
// under its centre. The pictures lie in guarded frames, so that under the sanitizers a
// read beyond the picture is reported, and the padding columns show a colour of their
// own, so that a read of them shows in the result.
#include "thumbnail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guarded_frame.h"

namespace zarvin::exporter {
namespace {

constexpr std::uint8_t kPadding = 255;

ColorTable Colors() {
    ColorTable colors{};
    std::uint32_t seed = 7;
    for (RgbQuad& c : colors) {
        seed = seed * 1103515245u + 12345u;
        c.rgbRed = static_cast<std::uint8_t>(seed >> 8);
        c.rgbGreen = static_cast<std::uint8_t>(seed >> 16);
        c.rgbBlue = static_cast<std::uint8_t>(seed >> 24);
    }
    colors[kPadding] = {255, 255, 255, 0};  // far from what the pictures use
    return colors;
}

void Fill(const FrameBuffer& frame, std::uint32_t seed) {
    for (std::size_t y = 0; y < frame.height; ++y)
        for (std::size_t x = 0; x < frame.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            frame.Row(y)[x] = static_cast<std::uint8_t>((seed >> 24) % 64);  // never kPadding
        }
}

std::vector<std::uint8_t> Reference(const FrameBuffer& p, const ColorTable& colors,
                                    std::uint32_t tw, std::uint32_t th) {
    const std::uint64_t w = p.width, h = p.height;
    std::vector<std::uint8_t> rgb;
    for (std::uint64_t ty = 0; ty < th; ++ty) {
        for (std::uint64_t tx = 0; tx < tw; ++tx) {
            if (tw > w || th > h) {  // grown: the source pixel under the centre
                const double cx = (static_cast<double>(tx) + 0.5) * static_cast<double>(w) / tw;
                const double cy = (static_cast<double>(ty) + 0.5) * static_cast<double>(h) / th;
                const RgbQuad& c =
                    colors[p.Row(static_cast<std::size_t>(cy))[static_cast<std::size_t>(cx)]];
                rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
                continue;
            }
            // A grid of (w * tw) x (h * th) cells: source pixel (i / tw, j / th) and
            // target pixel (i / w, j / h); a target pixel covers w x h cells.
            std::uint64_t sum[3] = {0, 0, 0};
            for (std::uint64_t j = ty * h; j < (ty + 1) * h; ++j)
                for (std::uint64_t i = tx * w; i < (tx + 1) * w; ++i) {
                    const RgbQuad& c = colors[p.Row(j / th)[i / tw]];
                    sum[0] += c.rgbRed;
                    sum[1] += c.rgbGreen;
                    sum[2] += c.rgbBlue;
                }
            for (const std::uint64_t s : sum)
                rgb.push_back(static_cast<std::uint8_t>((s + w * h / 2) / (w * h)));
        }
    }
    return rgb;
}

TEST(ThumbnailTest, ShrunkAndGrownPicturesMatchTheReference) {
    struct Case {
        std::uint16_t width, height;
        std::uint32_t size, fitWidth, fitHeight;
    };
    const Case cases[] = {
        {7, 5, 3, 3, 2},      {5, 7, 3, 2, 3},      {10, 1, 4, 4, 1},     {1, 10, 4, 1, 4},
        {13, 13, 13, 13, 13}, {3, 2, 1, 1, 1},      {16, 9, 7, 7, 4},     {9, 16, 16, 9, 16},
        {33, 20, 32, 32, 19}, {20, 33, 19, 12, 19}, {31, 29, 30, 30, 28}, {3, 2, 7, 7, 5},
        {2, 3, 10, 7, 10},    {1, 1, 5, 5, 5},      {4, 1, 9, 9, 2},
    };
    const ColorTable colors = Colors();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " +
                     std::to_string(c.size));
        test::GuardedFrame frame(c.width, c.height, 0, kPadding);
        Fill(frame.View(), c.width * 131u + c.height);
        const RgbPicture small = Thumbnail(frame.View(), colors, c.size);
        ASSERT_EQ(small.width, c.fitWidth);
        ASSERT_EQ(small.height, c.fitHeight);
        EXPECT_EQ(small.rgb, Reference(frame.View(), colors, small.width, small.height));
        EXPECT_TRUE(frame.GuardsIntact());
    }
}

TEST(ThumbnailTest, TheLongerSideTakesTheSize) {
    struct Case {
        std::uint32_t width, height, size, fitWidth, fitHeight;
    };
    const Case cases[] = {
        {320, 200, 128, 128, 80}, {200, 320, 100, 63, 100},    {1, 4096, 4, 1, 4},
        {4096, 1, 1, 1, 1},       {4096, 4096, 256, 256, 256}, {3, 4096, 4096, 3, 4096},
    };
    for (const Case& c : cases) {
        std::uint32_t w = 0, h = 0;
        FitSize(c.width, c.height, c.size, w, h);
        EXPECT_EQ(w, c.fitWidth) << c.width << " x " << c.height << " to " << c.size;
        EXPECT_EQ(h, c.fitHeight) << c.width << " x " << c.height << " to " << c.size;
    }
}

}  // namespace
}  // namespace zarvin::exporter
