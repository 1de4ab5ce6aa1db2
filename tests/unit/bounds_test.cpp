// SPDX-License-Identifier: MIT
// Bounds on memory for hostile files: whatever a file's header and chunk headers
// claim, the loader holds no more bytes than the file has, allocates nothing for a
// chunk the file cannot hold, and the frame buffer refuses a size it cannot have.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "display/frame_buffer.h"
#include "flic/movie_store.h"
#include "flic/record_cursor.h"
#include "guarded_frame.h"
#include "movie_export.h"
#include "output_stream.h"
#include "png_pipeline.h"
#include "temp_dir.h"
#include "worker_count.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZARVIN_SANITIZER_ALLOCATOR 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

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
    EXPECT_EQ(record.slots[1].size, 0u) << "a size recorded that no buffer holds";
    EXPECT_FALSE(record.slots[1].data);
    EXPECT_EQ(HeldBy(record).bytes, 10u);
    ReleaseFrameChunks(record);
    EXPECT_EQ(HeldBy(record).bytes, 0u);
}

// A record read into again (the read-ahead passes its records back) keeps the buffers
// that are large enough; a read that failed on a chunk's claim must not leave that claim
// as the size of a smaller buffer, or the next read fills the buffer past its end.
TEST(Bounds, ARecordReadIntoAgainAfterAFailureHoldsWhatItsSizesSay) {
    TempDir dir;
    Movie small = Flc(64, 8, {Frame{{Chunk{FLI_COPY, Bytes(10, 1)}}}});
    Movie claims = Flc(64, 8, {Frame{{Chunk{FLI_COPY, Bytes(20, 2)}}}});
    claims.frames[0].chunks[0].size = 1000 + 6;  // more than the file holds
    const Bytes pattern = [] {
        Bytes bytes(500);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        return bytes;
    }();
    Movie large = Flc(64, 8, {Frame{{Chunk{FLI_COPY, pattern}}}});

    auto record = std::make_unique<FrameRecord>();
    const auto read = [&](const char* name, const Movie& movie) {
        FlicHeader header{};
        MovieFile file;
        EXPECT_EQ(OpenMovieFile(dir.Write(name, movie), header, file), OpenResult::Opened);
        EXPECT_TRUE(SeekFirstFrame(file, header).Ok());
        return ReadFrame(file, header, *record);
    };
    ASSERT_TRUE(read("small.flc", small).Ok());
    EXPECT_EQ(read("claims.flc", claims).error, ReadError::EndOfFile);
    EXPECT_LE(record->slots[0].DataSize(), 10u) << "the size of a buffer of 10 bytes";
    ASSERT_TRUE(read("large.flc", large).Ok());
    ASSERT_EQ(record->slots[0].DataSize(), pattern.size());
    EXPECT_EQ(Bytes(record->slots[0].data.get(), record->slots[0].data.get() + pattern.size()),
              pattern);
    ReleaseFrameChunks(*record);
}

// The bytes the process's heap holds in use now, every thread's allocations counted.
std::size_t HeapInUse() {
#ifdef ZARVIN_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A walk of a long file read ahead holds about the read-ahead's megabyte, whatever the
// file's length: here 60 MB of records of one picture each. The thread is first left
// to read as far as it will, while the cursor holds still, then the cursor walks on.
TEST(Bounds, AMovieReadAheadHoldsAboutAMegabyteAndAPicture) {
    TempDir dir;
    constexpr std::uint16_t kWidth = 320, kHeight = 200;
    constexpr std::size_t kPicture = std::size_t{kWidth} * kHeight;
    std::string path;
    {
        Movie movie = Flc(kWidth, kHeight, {});
        for (int i = 0; i < 940; ++i) {  // 940 records of 64,006 bytes
            movie.frames.push_back(
                Frame{{Chunk{FLI_COPY, Bytes(kPicture, static_cast<std::uint8_t>(i))}}});
        }
        path = dir.Write("long.flc", movie);
    }
    ASSERT_GE(std::filesystem::file_size(path), std::uintmax_t{60'000'000});

    RecordCursor cursor;
    ASSERT_EQ(cursor.Open(path), OpenResult::Opened);
    ASSERT_TRUE(cursor.Start().Ok());
    cursor.SetReadAhead(true);
    const std::size_t before = HeapInUse();
    std::size_t peak = before;
    ASSERT_TRUE(cursor.Next().Ok());
    // Until the heap has held still for 200 ms (the thread waits; a loaded machine may
    // hold the thread back for a while), 10 s at most.
    std::size_t last = 0;
    for (int still = 0, polls = 0; still < 100 && polls < 5000; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::size_t now = HeapInUse();
        still = now == last ? still + 1 : 0;
        last = now;
        peak = std::max(peak, now);
    }
    std::uint32_t records = 1;
    while (cursor.HasNext()) {
        ASSERT_TRUE(cursor.Next().Ok()) << "record " << cursor.Index();
        if (cursor.Ended()) break;
        EXPECT_EQ(cursor.Record().slots[0].data[0], static_cast<std::uint8_t>(cursor.Index()));
        ++records;
        peak = std::max(peak, HeapInUse());
    }
    EXPECT_EQ(records, 940u);
    const std::size_t grown = peak - before;
    EXPECT_GE(grown, kReadAheadBytes / 2) << "the thread read ahead";
    // Beyond the megabyte: the record that passes it, the cursor's record and the one
    // it takes next while it still holds that.
    EXPECT_LE(grown, kReadAheadBytes + 3 * (kPicture + sizeof(FrameRecord)))
        << grown << " bytes held at most";
}

// The exporter's workers hold a few pictures each, whatever the movie's length: PNG
// frames, a GIF and an APNG of 150 pictures of noise (which compress least), 320 x 200, on four
// workers, read from memory (no read-ahead), the heap looked at after every record.
TEST(Bounds, ExportWorkersHoldAFewPicturesEach) {
    TempDir dir;
    constexpr std::uint16_t kWidth = 320, kHeight = 200;
    constexpr std::size_t kPicture = std::size_t{kWidth} * kHeight;
    constexpr unsigned kWorkers = 4;
    Movie movie = Flc(kWidth, kHeight, {});
    std::uint32_t seed = 1;
    for (int i = 0; i < 150; ++i) {
        Bytes noise(kPicture);
        for (std::uint8_t& p : noise)
            p = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        movie.frames.push_back(Frame{{Chunk{FLI_COPY, std::move(noise)}}});
    }
    const Bytes bytes = flicwriter::Write(movie);
    const exporter::MovieInput input("noise", bytes);
    exporter::ScopedWorkerCount workers(kWorkers);

    struct Case {
        const char* name;
        std::size_t bound;  // bytes held beyond the decoder's picture
        std::function<exporter::ExportResult(const exporter::ExportEvents&)> run;
    } cases[] = {
        // Workers + 2 batches (of 8 such pictures); each worker's compressor (under 1
        // MiB) and its picture's file twice over.
        {"PNG frames",
         (kWorkers + 2) * exporter::PngPipeline::BatchSize(kWidth, kHeight) * (kPicture + kHeight) +
             kWorkers * ((1 << 20) + 2 * kPicture),
         [&](const exporter::ExportEvents& events) {
             return exporter::ExportPngs(input, (dir.Path() / "png").string(), {}, events);
         }},
        // Workers + 2 slots of an area, the previous picture's, and its compressed bytes
        // (at most 1.5 a pixel); the picture remembered; each worker's tables and code
        // stream; the output's buffer of a megabyte.
        {"GIF",
         (kWorkers + 2) * 4 * kPicture + kPicture + kWorkers * (2 * kPicture + 65536) + (1 << 20),
         [&](const exporter::ExportEvents& events) {
             exporter::OutputStream out((dir.Path() / "noise.gif").string(),
                                        exporter::OutputStream::Replace{true});
             return exporter::ExportAnimation(input, out, {}, events);
         }},
        // Workers + 2 frames of an area's indices and its compressed bytes; each
        // worker's compressor and its rows twice over; the output's buffer.
        {"APNG",
         (kWorkers + 2) * 3 * kPicture + kPicture + kWorkers * ((1 << 20) + 4 * kPicture) +
             (1 << 20),
         [&](const exporter::ExportEvents& events) {
             exporter::OutputStream out((dir.Path() / "noise.png").string(),
                                        exporter::OutputStream::Replace{true});
             exporter::AnimationOptions options;
             options.format = exporter::AnimationFormat::Apng;
             return exporter::ExportAnimation(input, out, options, events);
         }},
    };
    for (const Case& c : cases) {
        const std::size_t before = HeapInUse();
        // Looked at by a thread of its own while the export runs.
        std::atomic<bool> running{true};
        std::size_t peak = before;
        std::thread sampler([&] {
            while (running.load()) {
                peak = std::max(peak, HeapInUse());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const exporter::ExportResult result = c.run({});
        running = false;
        sampler.join();
        ASSERT_TRUE(result.Ok()) << c.name;
        const std::size_t grown = peak - before;
        EXPECT_LE(grown, c.bound + kPicture) << c.name << ": " << grown << " bytes held at most";
        EXPECT_GE(grown, 4 * kPicture) << c.name << ": the pictures handed over are held";
    }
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
