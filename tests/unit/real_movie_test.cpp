// SPDX-License-Identifier: MIT
// Decodes the real FLI movie from ../shared/flics end to end, when it is there.
// The expected checksums were cross-checked frame by frame against ffmpeg's decoder.
#include <gtest/gtest.h>

#include <filesystem>

#include "flic/frame_decoder.h"

namespace zarvin {
namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t PictureCrc(const FrameBuffer& frame) {
    std::uint32_t crc = 0;
    for (std::size_t y = 0; y < frame.height; ++y) crc = Crc32(frame.Row(y), frame.width, crc);
    return crc;
}

struct NoPrompt : DecodeHooks {
    int palettes = 0;
    void ApplyDisplayPalette() override { ++palettes; }
    void UnknownChunk(std::uint16_t) override {
        ADD_FAILURE() << "a.fli has only known chunk types";
    }
};

TEST(RealMovie, AFliDecodesEveryRecord) {
    const std::filesystem::path path = std::filesystem::path(ZARVIN_SHARED_FLICS) / "a.fli";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;

    auto store = std::make_unique<MovieStore>();
    MovieFile file;
    ASSERT_EQ(OpenMovieFile(path.string(), store->header, file), OpenResult::Opened);
    ASSERT_TRUE(ReadMovie(*store, file).Ok());
    EXPECT_EQ(store->header.frames, 384);
    EXPECT_EQ(store->header.width, 320);
    EXPECT_EQ(store->header.height, 200);
    EXPECT_EQ(store->header.speed, 71);

    OwnedFrameBuffer frame;
    ASSERT_TRUE(frame.Allocate(320, 200));
    RawPalette palette{};
    NoPrompt hooks;
    std::vector<std::uint32_t> crcs;
    for (std::uint32_t i = 0; i <= store->header.frames; ++i) {
        DecodeFrame(store->frameTable[static_cast<std::uint16_t>(i)], frame.View(), palette, hooks);
        crcs.push_back(PictureCrc(frame.View()));
        if (i == 0) {
            EXPECT_EQ(palette[1].red, 8);  // COLOR_64 components times 4
            EXPECT_EQ(palette[2].blue, 16);
        }
    }
    EXPECT_GE(hooks.palettes, 1);
    EXPECT_EQ(crcs[0], 3720833777u);
    EXPECT_EQ(crcs[100], 1816956077u);
    EXPECT_EQ(crcs[383], 3322177599u);
    EXPECT_EQ(crcs[384], crcs[0]);  // the ring frame turns the last picture into the first
    FreeMovie(*store);
}

}  // namespace
}  // namespace zarvin
