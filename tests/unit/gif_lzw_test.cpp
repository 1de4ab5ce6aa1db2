// SPDX-License-Identifier: MIT
// The exporter's LZW compression of GIF pictures against giflib's, which wrote the
// exporter's files before: the image data after the descriptor must be the same bytes
// for pictures of every kind and length (long runs, noise that fills the code table
// again and again, lengths around the sub-blocks' and the code widths' edges).
#include "gif_lzw.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zarvin::exporter {
namespace {

using Bytes = std::vector<std::uint8_t>;

int Collect(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// giflib's image data for the pixels as one row: what follows its image descriptor.
Bytes GiflibData(const Bytes& pixels) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Collect, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    EXPECT_NE(gif, nullptr);
    EXPECT_NE(map, nullptr);
    if (gif == nullptr || map == nullptr) return {};
    const int width = static_cast<int>(pixels.size());
    EXPECT_EQ(EGifPutScreenDesc(gif, width, 1, 8, 0, map), GIF_OK);
    out.clear();
    Bytes line = pixels;
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, 1, false, nullptr), GIF_OK);
    EXPECT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
    const Bytes data(out.begin() + 10, out.end());  // after the 10 bytes of the descriptor
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return data;
}

struct Source {
    const char* name;
    unsigned values;  // indices 0 .. values - 1
    unsigned repeat;  // in 16ths: how often a pixel repeats the one before
};

TEST(GifLzw, WritesTheBytesGiflibWrites) {
    const Source sources[] = {
        {"one colour", 1, 0},   {"two colours", 2, 8},    {"noise of 16", 16, 4},
        {"full noise", 256, 0}, {"runs of 256", 256, 15},
    };
    const std::size_t lengths[] = {1, 2, 3, 254, 255, 256, 511, 4093, 4096, 65535, 300000};
    GifLzw lzw;
    std::uint32_t seed = 3;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const Source& source : sources) {
        for (std::size_t length : lengths) {
            Bytes pixels(length);
            for (std::size_t i = 0; i < length; ++i) {
                const std::uint32_t r = next();
                pixels[i] = i > 0 && (r >> 4) % 16 < source.repeat
                                ? pixels[i - 1]
                                : static_cast<std::uint8_t>((r >> 20) % source.values);
            }
            Bytes ours{0xEE};  // appended to what the vector holds
            lzw.Encode(pixels.data(), pixels.size(), ours);
            ASSERT_EQ(ours.front(), 0xEE);
            EXPECT_EQ(Bytes(ours.begin() + 1, ours.end()), GiflibData(pixels))
                << source.name << ", " << length << " pixels";
        }
    }
}

}  // namespace
}  // namespace zarvin::exporter
