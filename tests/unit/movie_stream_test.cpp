// SPDX-License-Identifier: MIT
#include "flic/movie_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "flic/movie_store.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

using flicwriter::Bytes;
using flicwriter::Chunk;
using flicwriter::Frame;
using flicwriter::Movie;

// Builds a tiny FLC movie in memory, sends it through a pipe and checks what ReadMovieStream hands
// back. One test varies the size limit and measures both the bytes held and the bytes still in the
// pipe. The other cuts the movie at chosen places, then opens and reads each version twice, from a
// temporary file and from the streamed bytes, and expects equal results. Each pipe is filled and
// its write end closed before reading starts, so one thread can play both sides.
Bytes SmallFlc() {
    Movie movie;
    movie.width = 4;
    movie.height = 2;
    movie.frames = {
        Frame{{Chunk{COLOR_256, {1, 0, 1, 0, 10, 20, 30}}, Chunk{FLI_COPY, Bytes(8, 7)}}},
        Frame{{Chunk{BLACK, {}}}}, Frame{{Chunk{BLACK, {}}}},  // ring frame
    };
    return flicwriter::Write(movie);
}

// A pipe that holds `bytes` (fewer than a pipe's buffer) and then ends.
struct FilledPipe {
    // Stays -1 when pipe() fails; reads on it then fail, and Left() returns 0.
    int readEnd = -1;
    explicit FilledPipe(const Bytes& bytes) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        readEnd = ends[0];
        // Nobody is reading yet, so more bytes than the pipe can buffer would block here for good.
        // Closing the write end afterwards is what lets a reader see the end of the stream.
        EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
    }
    ~FilledPipe() { ::close(readEnd); }
    // Consumes what it counts, so a second call gives 0. A single read is enough because the test
    // movies are far smaller than the array.
    std::size_t Left() const {
        std::uint8_t rest[65536];
        const ssize_t n = ::read(readEnd, rest, sizeof rest);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
};

// No more than the limit is held: the byte after it ends the reading, and the rest of
// the stream is left unread.
TEST(MovieStreamTest, HoldsAtMostTheLimit) {
    Bytes movie = SmallFlc();
    const std::size_t size = movie.size();
    struct Case {
        std::size_t limit;
        StreamOutcome outcome;
        std::size_t held;
        std::size_t left;
    } cases[] = {
        {size, StreamOutcome::Read, size, 0},
        {size - 1, StreamOutcome::TooLarge, size, 0},
        {200, StreamOutcome::TooLarge, 201, size - 201},
        {100, StreamOutcome::TooLarge, 101, size - 101},  // inside the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        FilledPipe pipe(movie);
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(ReadMovieStream(pipe.readEnd, bytes, c.limit).outcome, c.outcome);
        EXPECT_EQ(bytes.size(), c.held);
        // Capacity is checked as well as size, since a vector that grows by doubling could reserve
        // far more than it holds. With a limit of 100 it may reserve 101 bytes at most.
        EXPECT_LE(bytes.capacity(), c.limit + 1);
        EXPECT_EQ(pipe.Left(), c.left);
    }
}

// The bytes of a stream are read by the loader as the file with those bytes is.
TEST(MovieStreamTest, MemoryReadsAsTheFile) {
    test::TempDir dir;
    const Bytes whole = SmallFlc();
    // The cuts follow the layout: a 128-byte file header, then frames with a 16-byte header and
    // chunks with a 6-byte one. A BLACK frame is therefore 16 + 6 = 22 bytes, the amount removed
    // to drop the ring frame.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"whole", whole},
        {"ring frame missing", Bytes(whole.begin(), whole.end() - 22)},
        {"ring frame cut short", Bytes(whole.begin(), whole.end() - 3)},
        {"cut inside frame 0", Bytes(whole.begin(), whole.begin() + 150)},
        {"header only", Bytes(whole.begin(), whole.begin() + 128)},
        {"short header", Bytes(whole.begin(), whole.begin() + 100)},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("movie.flc", c.bytes);
        FilledPipe pipe(c.bytes);
        std::vector<std::uint8_t> streamed;
        ASSERT_EQ(ReadMovieStream(pipe.readEnd, streamed).outcome, StreamOutcome::Read);
        ASSERT_EQ(streamed, c.bytes);

        auto fromFile = std::make_unique<MovieStore>();
        auto fromMemory = std::make_unique<MovieStore>();
        MovieFile file, memory;
        const OpenResult fileOpen = OpenMovie(path, *fromFile, file);
        const OpenResult memoryOpen =
            OpenMovieMemory(streamed.data(), streamed.size(), fromMemory->header, memory);
        ASSERT_EQ(memoryOpen, fileOpen);
        // The results were just asserted equal, so neither source opened and there is nothing to
        // read.
        if (fileOpen != OpenResult::Opened) continue;
        const ReadStatus fileStatus = ReadMovie(*fromFile, file);
        const ReadStatus memoryStatus = ReadMovie(*fromMemory, memory);
        EXPECT_EQ(memoryStatus.error, fileStatus.error);
        EXPECT_EQ(fromMemory->MovieLoaded, fromFile->MovieLoaded);
        EXPECT_EQ(fromMemory->ringFrame, fromFile->ringFrame);
        if (!fromFile->MovieLoaded) continue;
        const FrameRecord& a = fromFile->frameTable[0];
        const FrameRecord& b = fromMemory->frameTable[0];
        ASSERT_EQ(b.ChunkCount(), a.ChunkCount());
        // Slot 1 is compared over 8 bytes, the size of the FLI_COPY picture of 4 x 2 pixels.
        EXPECT_EQ(0, std::memcmp(b.slots[1].data.get(), a.slots[1].data.get(), 8));
        FreeMovie(*fromFile);
        FreeMovie(*fromMemory);
    }
}

// A file behind the descriptor (standard input redirected from one) is read from where
// the descriptor stands, into room taken once for what is left of it, rather than
// grown by doubling, which copies what has arrived at every step.
TEST(MovieStreamTest, AFileIsReadIntoRoomTakenOnce) {
    test::TempDir dir;
    Movie movie;
    movie.width = 640;
    movie.height = 480;
    movie.frames = {Frame{{Chunk{FLI_COPY, Bytes(640 * 480, 9)}}}, Frame{{Chunk{BLACK, {}}}}};
    const Bytes whole = flicwriter::Write(movie);
    Bytes file(1000, 'x');  // the movie from byte 1000 on
    file.insert(file.end(), whole.begin(), whole.end());
    const std::string path = dir.Write("movie.flc", file);
    for (const off_t start : {off_t{1000}, off_t{0}}) {
        SCOPED_TRACE(start);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, start, SEEK_SET), start);
        std::vector<std::uint8_t> bytes;
        const StreamOutcome outcome = ReadMovieStream(fd, bytes).outcome;
        ::close(fd);
        EXPECT_EQ(outcome, StreamOutcome::Read);
        if (start == 1000) {
            EXPECT_EQ(bytes, whole);
            EXPECT_EQ(bytes.capacity(), whole.size() + 1);
        } else {
            EXPECT_EQ(bytes.size(), kFlicHeaderSize);  // no header there: refused at once
        }
    }
}

}  // namespace
}  // namespace zarvin
