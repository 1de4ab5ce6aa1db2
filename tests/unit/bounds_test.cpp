// SPDX-License-Identifier: MIT
// Bounds on memory for hostile files: whatever a file's header and chunk headers
// claim, the loader holds no more bytes than the file has, allocates nothing for a
// chunk the file cannot hold, and the frame buffer refuses a size it cannot have.
#include <gtest/gtest.h>

#include <filesystem>

#include "display/frame_buffer.h"
#include "flic/movie_store.h"
#include "guarded_frame.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

using flicwriter::Bytes;
using flicwriter::Chunk;
using flicwriter::Flc;
using flicwriter::Frame;
using flicwriter::Movie;
using test::Held;
using test::HeldBy;
using test::TempDir;

TEST(Bounds, LoadingHoldsAtMostTheFileAndNothingAfterAFailure) {
    TempDir dir;
    const Frame kilobyteChunks{std::vector<Chunk>(100, Chunk{FLI_COPY, Bytes(1024, 1)})};

    Movie hugeClaims =
        Flc(320, 200, {kilobyteChunks, Frame{{Chunk{BYTE_RUN, Bytes(4, 0)}}}, Frame{}});
    hugeClaims.frames[1].chunks[0].size = 0xFFFFFFFFu;  // after 100 KB that were held

    // 4000 + ring, of the largest picture accepted
    Movie emptyGiant = Flc(4096, 4096, std::vector<Frame>(kMaxFrames + 1));

    Movie promises = Flc(4096, 4096, {kilobyteChunks, Frame{}});
    promises.frameCount = kMaxFrames;  // holds 2 of 4001

    Movie justPastEnd = Flc(8, 8, {Frame{{Chunk{FLI_COPY, Bytes(64, 1)}}}});
    justPastEnd.frames[0].chunks[0].size = 64 + 6 + 1;  // one byte more than the file has

    struct Case {
        const char* name;
        Movie movie;
        bool loads;
    } cases[] = {
        {"chunk claiming 4 GB", hugeClaims, false},
        {"4000 empty frames of 4096 x 4096", emptyGiant, true},
        {"frames promising more than the file", promises, false},
        {"chunk one byte past the end", justPastEnd, false},
        {"100 chunks of 1 KB", Flc(320, 200, {kilobyteChunks, kilobyteChunks}), true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("movie.flc", c.movie);
        const std::uint64_t fileSize = std::filesystem::file_size(path);
        auto store = std::make_unique<MovieStore>();
        MovieFile file;
        ASSERT_EQ(OpenMovieFile(path, store->header, file), OpenResult::Opened) << c.name;
        const ReadStatus status = ReadMovie(*store, file);
        EXPECT_EQ(status.Ok(), c.loads) << c.name;
        const Held held = HeldBy(*store);
        if (c.loads) {
            EXPECT_LE(held.bytes, fileSize) << c.name;
            EXPECT_LE(held.largest, fileSize) << c.name;
        } else {
            EXPECT_EQ(held.bytes, 0u) << c.name;
        }
        FreeMovie(*store);
        EXPECT_EQ(HeldBy(*store).bytes, 0u) << c.name;
    }
}

// Playback from file reads one frame at a time: a chunk the file cannot hold gets no
// block, while the blocks read before it stay for the caller to release.
TEST(Bounds, ReadFrameAllocatesNothingForAChunkTheFileCannotHold) {
    TempDir dir;
    Movie movie =
        Flc(8, 8, {Frame{{Chunk{BYTE_RUN, Bytes(10, 0)}, Chunk{FLI_COPY, Bytes(64, 1)}}}});
    movie.frames[0].chunks[1].size = 0x7FFFFFFF;
    auto store = std::make_unique<MovieStore>();
    MovieFile file;
    ASSERT_EQ(OpenMovieFile(dir.Write("movie.flc", movie), store->header, file),
              OpenResult::Opened);
    ASSERT_TRUE(SeekFirstFrame(file, store->header).Ok());

    FrameRecord& record = store->frameTable[0];
    EXPECT_EQ(ReadFrame(file, store->header, record).error, ReadError::EndOfFile);
    EXPECT_EQ(record.slots[1].size, 0x7FFFFFFFu);
    EXPECT_FALSE(record.slots[1].data);
    EXPECT_EQ(HeldBy(record).bytes, 10u);
    ReleaseFrameChunks(record);
    EXPECT_EQ(HeldBy(record).bytes, 0u);
}

TEST(Bounds, FrameBufferRefusesWhatItCannotHave) {
    struct Case {
        std::uint16_t width, height;
        bool allocates;
    } cases[] = {
        {65535, 65535, false},  // 4 GB
        {32769, 65535, false},  // just over 2^31 - 1 bytes with the stride
        {318, 200, true},
        {0, 5, true},  // no pixels, nothing to refuse
    };
    for (const Case& c : cases) {
        OwnedFrameBuffer buffer;
        EXPECT_EQ(buffer.Allocate(c.width, c.height), c.allocates) << c.width << "x" << c.height;
        EXPECT_EQ(buffer.View().pixels != nullptr, c.allocates) << c.width << "x" << c.height;
        if (c.allocates) {
            EXPECT_EQ(buffer.View().ByteSize(), FrameStride(c.width) * c.height);
        }
    }
}

}  // namespace
}  // namespace zarvin
