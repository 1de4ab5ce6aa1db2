// SPDX-License-Identifier: MIT
#include "flic/key_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoders.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

namespace fw = flicwriter;

constexpr std::uint16_t kWidth = 8;
constexpr std::uint16_t kHeight = 4;
constexpr int kFrames = 40;

// Every frame changes a few pixels with a delta against the one before (so a picture
// depends on every record before it) and every third one part of the palette.
fw::Movie DriftingMovie() {
    fw::Movie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    std::vector<std::uint8_t> previous(kWidth * kHeight, 0), current;
    RawPalette palette{}, previousPalette{};
    for (int t = 0; t <= kFrames; ++t) {
        current = previous;
        current[static_cast<std::size_t>(t * 5) % current.size()] = static_cast<std::uint8_t>(t);
        current[static_cast<std::size_t>(t * 3 + 1) % current.size()] += 7;
        palette[static_cast<std::size_t>(t % 256)] = {static_cast<std::uint8_t>(t * 6),
                                                      static_cast<std::uint8_t>(t), 9};
        fw::Frame frame;
        if (t % 3 == 0) frame.chunks.push_back(fw::EncodeColor256(palette, &previousPalette));
        frame.chunks.push_back(fw::EncodeDeltaFlc(previous, current, kWidth, kHeight));
        movie.frames.push_back(frame);
        previous = current;
        previousPalette = palette;
    }
    return movie;
}

struct Held {
    MovieStore store;
    OwnedFrameBuffer frame;
    RawPalette palette{};
};

std::unique_ptr<Held> LoadDrifting(const test::TempDir& dir) {
    auto held = std::make_unique<Held>();
    MovieFile file;
    const std::string path = dir.Write("drift.flc", DriftingMovie());
    EXPECT_EQ(OpenMovieFile(path, held->store.header, file), OpenResult::Opened);
    EXPECT_TRUE(ReadMovie(held->store, file).Ok());
    EXPECT_TRUE(held->frame.Allocate(kWidth, kHeight));
    return held;
}

// The pixels and the palette's bytes.
struct Picture {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> palette;
    bool operator==(const Picture&) const = default;
};

std::vector<std::uint8_t> Bytes(const RawPalette& palette) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(palette.data());
    return std::vector<std::uint8_t>(bytes, bytes + sizeof palette);
}

// The state after records 0 .. target decoded in order from a cleared picture and a
// black palette, as a playback and the exporter reach it.
Picture Straight(const MovieStore& store, std::uint32_t target) {
    OwnedFrameBuffer frame;
    frame.Allocate(store.header.width, store.header.height);
    RawPalette palette{};
    NoDecodeHooks hooks;
    for (std::uint32_t r = 0; r <= target; ++r) {
        DecodeFrame(store.frameTable[static_cast<std::uint16_t>(r)], frame.View(), palette, hooks);
    }
    const FrameBuffer& view = frame.View();
    return {std::vector<std::uint8_t>(view.pixels, view.pixels + view.ByteSize()), Bytes(palette)};
}

Picture Current(const Held& held) {
    const FrameBuffer& view = held.frame.View();
    return {std::vector<std::uint8_t>(view.pixels, view.pixels + view.ByteSize()),
            Bytes(held.palette)};
}

// Leftovers of another picture, which a rebuild must not build on.
void Scribble(Held& held) {
    std::memset(held.frame.View().pixels, 0xAB, held.frame.View().ByteSize());
    held.palette.fill({1, 2, 3});
}

TEST(KeyPictures, RebuiltPictureIsTheOneDecodedFromRecordZero) {
    test::TempDir dir;
    const auto held = LoadDrifting(dir);
    NoDecodeHooks hooks;
    KeyPictures keys;
    keys.Reset(kFrames + 1, held->frame.View());
    ASSERT_EQ(keys.Spacing(), kMinKeySpacing);
    // Targets on, just before and just after the key pictures, and the ring frame.
    const std::uint32_t targets[] = {0, 1, 15, 16, 17, 31, 32, 33, 39, kFrames};

    RecordCursor fromMemory(held->store);
    ASSERT_TRUE(fromMemory.Start().Ok());
    MovieFile file;
    FlicHeader header{};
    ASSERT_EQ(OpenMovieFile((dir.Path() / "drift.flc").string(), header, file), OpenResult::Opened);
    RecordCursor fromFile(file, header);
    ASSERT_TRUE(fromFile.Start().Ok());
    const auto rebuild = [&](RecordCursor& cursor, std::uint32_t target) {
        Scribble(*held);
        ASSERT_TRUE(
            RebuildPicture(cursor, target, keys, held->frame.View(), held->palette, hooks).Ok());
        EXPECT_EQ(cursor.Index(), target);
        EXPECT_EQ(Current(*held), Straight(held->store, target))
            << "record " << target << (cursor.FromFile() ? " from the file" : " from memory")
            << ", " << keys.HeldBytes() << " bytes of key pictures";
    };
    // From memory without any key picture kept yet (a step back before the playback
    // passed them), then with all of them; from the file, which keeps none. Both ways
    // of travel.
    for (RecordCursor* cursor : {&fromMemory, &fromMemory, &fromFile}) {
        for (const std::uint32_t target : targets) rebuild(*cursor, target);
        for (auto it = std::rbegin(targets); it != std::rend(targets); ++it) rebuild(*cursor, *it);
    }
    // Records 0, 16 and 32 were kept on the way from memory.
    EXPECT_EQ(keys.HeldBytes(), 3 * (held->frame.View().ByteSize() + sizeof(RawPalette)));
}

TEST(KeyPictures, LongAndLargeMoviesStayWithinTheBudget) {
    // The widest spacing allowed: a step back decodes fewer records than that (the
    // review benchmark times the 640 x 480 case).
    struct Case {
        std::uint16_t width, height;
        std::uint32_t records, widestSpacing;
    };
    const Case cases[] = {{640, 480, 3201, 64},
                          {320, 200, 4001, kMinKeySpacing},
                          {4096, 4096, 4001, 4001},
                          {64, 64, 2, kMinKeySpacing}};
    for (const Case& c : cases) {
        OwnedFrameBuffer frame;
        ASSERT_TRUE(frame.Allocate(c.width, c.height));
        const std::size_t picture = frame.View().ByteSize() + sizeof(RawPalette);
        KeyPictures keys;
        keys.Reset(c.records, frame.View());
        const RawPalette palette{};
        for (std::uint32_t r = 0; r < c.records; ++r) keys.Offer(r, frame.View(), palette);
        EXPECT_LE(keys.HeldBytes(), kKeyPictureBudget + picture)
            << c.width << " x " << c.height << ", " << c.records << " records";
        EXPECT_GE(keys.Spacing(), kMinKeySpacing);
        EXPECT_LE(keys.Spacing(), c.widestSpacing) << c.width << " x " << c.height;
        EXPECT_GT(keys.HeldBytes(), 0u) << "record 0 is always kept";
    }
}

}  // namespace
}  // namespace zarvin
