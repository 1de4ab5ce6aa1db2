// SPDX-License-Identifier: MIT
#include "flic/record_cursor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoders.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

using flicwriter::Bytes;
using flicwriter::Chunk;
using flicwriter::Frame;
using flicwriter::Movie;
using test::TempDir;

// Frames whose one chunk carries the record's number, so that a record can be told by
// its data; `count` frames and, with `ring`, the ring frame after them.
Movie NumberedMovie(std::uint16_t count, bool ring, std::uint16_t magic = kFlcMagic) {
    Movie movie;
    movie.magic = magic;
    movie.width = 4;
    movie.height = 2;
    movie.speed = 7;
    for (std::uint16_t i = 0; i < count + (ring ? 1 : 0); ++i) {
        movie.frames.push_back(Frame{{Chunk{PSTAMP, {static_cast<std::uint8_t>(i), 0}}}});
    }
    movie.frameCount = count;
    return movie;
}

// The record's number as its data say, or -1 when it holds none.
int Tag(const FrameRecord& record) {
    if (record.ChunkCount() != 1 || !record.slots[0].data) return -1;
    return record.slots[0].data[0];
}

// Plays as a looping playback does, whose Loop box is cleared once the movie went back
// to its start (and asked anew at each step, as the player does); the records taken,
// as "index:tag" pairs. EndsAfter() must foretell every Wrap().
std::string PlayTwoLaps(RecordCursor& cursor) {
    std::string order;
    for (int guard = 0; guard < 100; ++guard) {
        if (const ReadStatus status = cursor.Next(cursor.Laps() == 0); !status.Ok()) {
            return order + "failed:" + status.Message();
        }
        if (cursor.Ended()) return order + "end";
        order += std::to_string(cursor.Index()) + ":" + std::to_string(Tag(cursor.Record())) + " ";
        const bool loop = cursor.Laps() == 0;
        const bool endsAfter = cursor.EndsAfter(loop);
        if (!cursor.Wrap(loop).Ok()) return order + "wrap failed";
        if (endsAfter != cursor.Ended()) return order + "EndsAfter disagrees with Wrap";
        if (cursor.Ended()) return order + "end";
    }
    return order + "does not end";
}

struct Case {
    const char* name;
    Bytes bytes;
    std::string order;  // the records a looping playback takes over two laps
    RingFrame ring;
};

std::vector<Case> Cases() {
    const Bytes withRing = flicwriter::Write(NumberedMovie(3, true));
    const Bytes cutShort(withRing.begin(), withRing.end() - 3);
    return {
        {"ring frame", withRing, "0:0 1:1 2:2 3:3 1:1 2:2 3:3 end", RingFrame::Present},
        {"file ends before the ring frame", flicwriter::Write(NumberedMovie(3, false)),
         "0:0 1:1 2:2 0:0 1:1 2:2 end", RingFrame::Missing},
        {"file ends inside the ring frame", cutShort, "0:0 1:1 2:2 0:0 1:1 2:2 end",
         RingFrame::CutShort},
        {"one frame and the ring frame", flicwriter::Write(NumberedMovie(1, true)),
         "0:0 1:1 1:1 end", RingFrame::Present},
        {"one frame without the ring frame", flicwriter::Write(NumberedMovie(1, false)),
         "0:0 0:0 end", RingFrame::Missing},
        {"the ring frame alone never loops", flicwriter::Write(NumberedMovie(0, true)), "0:0 end",
         RingFrame::Present},
    };
}

TEST(RecordCursor, FileBytesAndLoadedMoviePlayTheSameRecordsInLoopOrder) {
    TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("movie.flc", c.bytes);

        RecordCursor fromFile;
        ASSERT_EQ(fromFile.Open(path), OpenResult::Opened);
        ASSERT_TRUE(fromFile.Start().Ok());
        EXPECT_EQ(PlayTwoLaps(fromFile), c.order);
        EXPECT_EQ(fromFile.Ring(), c.ring);

        RecordCursor fromBytes;
        ASSERT_EQ(fromBytes.OpenMemory(c.bytes.data(), c.bytes.size()), OpenResult::Opened);
        ASSERT_TRUE(fromBytes.Start().Ok());
        EXPECT_EQ(PlayTwoLaps(fromBytes), c.order);
        EXPECT_EQ(fromBytes.Ring(), c.ring);

        auto store = std::make_unique<MovieStore>();
        MovieFile file;
        ASSERT_EQ(OpenMovie(path, *store, file), OpenResult::Opened);
        ASSERT_TRUE(ReadMovie(*store, file).Ok());
        RecordCursor fromMemory(*store);
        ASSERT_TRUE(fromMemory.Start().Ok());
        EXPECT_EQ(PlayTwoLaps(fromMemory), c.order);
        EXPECT_EQ(fromMemory.Ring(), c.ring);
        FreeMovie(*store);
    }
}

// Without a loop, as an export walks a movie: every record once, and the cursor says
// when none is left.
TEST(RecordCursor, WalkWithoutLoopTakesEachRecordOnce) {
    TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        RecordCursor cursor;
        ASSERT_EQ(cursor.Open(dir.Write("movie.flc", c.bytes)), OpenResult::Opened);
        ASSERT_TRUE(cursor.Start().Ok());
        std::vector<std::uint32_t> taken;
        while (cursor.HasNext()) {
            ASSERT_TRUE(cursor.Next().Ok());
            if (cursor.Ended()) break;
            EXPECT_EQ(Tag(cursor.Record()), static_cast<int>(cursor.Index()));
            taken.push_back(cursor.Index());
        }
        const std::uint32_t records =
            c.ring == RingFrame::Present ? cursor.Header().frames + 1u : cursor.Header().frames;
        EXPECT_EQ(taken.size(), records);
        EXPECT_EQ(cursor.Ring(), c.ring);
        EXPECT_TRUE(cursor.Ended() || !cursor.HasNext());
        // Past the end, Next() gives nothing more.
        ASSERT_TRUE(cursor.Next().Ok());
        EXPECT_TRUE(cursor.Ended());
    }
}

// Rewind finds record 1 even before the file was read that far; Restart goes back to
// record 0 (stepping back by decoding again from the start). An FLI's header is
// settled once however often the cursor starts over.
TEST(RecordCursor, RewindAndRestartFromAnyPlace) {
    TempDir dir;
    Movie movie = NumberedMovie(3, true, kFliMagic);
    movie.oframe1 = 5000;  // an FLI's first frame is at 128 whatever the header says
    RecordCursor cursor;
    ASSERT_EQ(cursor.Open(dir.Write("movie.fli", movie)), OpenResult::Opened);
    ASSERT_TRUE(cursor.Start().Ok());
    EXPECT_EQ(cursor.Header().oframe1, 128u);
    EXPECT_EQ(cursor.Header().speed, 100);  // 7 jiffies of 1/70 s

    ASSERT_TRUE(cursor.Rewind().Ok());
    ASSERT_TRUE(cursor.Next().Ok());
    EXPECT_EQ(cursor.Index(), 1u);
    EXPECT_EQ(Tag(cursor.Record()), 1);

    ASSERT_TRUE(cursor.Next().Ok());
    ASSERT_TRUE(cursor.Restart().Ok());
    EXPECT_EQ(cursor.Laps(), 0u);
    ASSERT_TRUE(cursor.Start().Ok());  // a second Start is a Restart
    EXPECT_EQ(cursor.Header().speed, 100);
    for (int expected = 0; expected <= 3; ++expected) {
        ASSERT_TRUE(cursor.Next().Ok());
        EXPECT_EQ(Tag(cursor.Record()), expected);
    }
    ASSERT_TRUE(cursor.Rewind().Ok());
    ASSERT_TRUE(cursor.Next().Ok());
    EXPECT_EQ(Tag(cursor.Record()), 1);
}

// A paused playback asks whether the movie ends after the record on the screen, with
// Loop as it is then, any number of times: the answer leaves the cursor where it was.
TEST(RecordCursor, EndsAfterAsksWithoutMoving) {
    TempDir dir;
    RecordCursor cursor;
    ASSERT_EQ(cursor.Open(dir.Write("movie.flc", flicwriter::Write(NumberedMovie(2, true)))),
              OpenResult::Opened);
    ASSERT_TRUE(cursor.Start().Ok());
    ASSERT_TRUE(cursor.Next().Ok());
    EXPECT_FALSE(cursor.EndsAfter(false));  // record 0 of 0 to 2
    ASSERT_TRUE(cursor.Next().Ok());
    ASSERT_TRUE(cursor.Next().Ok());
    EXPECT_EQ(cursor.Index(), 2u);  // the ring frame
    EXPECT_TRUE(cursor.EndsAfter(false));
    EXPECT_FALSE(cursor.EndsAfter(true));
    EXPECT_TRUE(cursor.EndsAfter(false));
    EXPECT_FALSE(cursor.Ended());
    ASSERT_TRUE(cursor.Wrap(true).Ok());
    ASSERT_TRUE(cursor.Next().Ok());
    EXPECT_EQ(Tag(cursor.Record()), 1);

    RecordCursor ringAlone;
    ASSERT_EQ(ringAlone.Open(dir.Write("ring.flc", flicwriter::Write(NumberedMovie(0, true)))),
              OpenResult::Opened);
    ASSERT_TRUE(ringAlone.Start().Ok());
    ASSERT_TRUE(ringAlone.Next().Ok());
    EXPECT_TRUE(ringAlone.EndsAfter(true));
}

// A file that ends before the ring frame's place fails at the record it ends in, with
// nothing of that record held, looping or not.
TEST(RecordCursor, EarlyEndFailsAtItsRecord) {
    TempDir dir;
    Bytes bytes = flicwriter::Write(NumberedMovie(3, true));
    bytes.resize(128 + 2 * (16 + 8) + 10);  // inside record 2's frame header
    for (const bool loop : {false, true}) {
        RecordCursor cursor;
        ASSERT_EQ(cursor.Open(dir.Write("cut.flc", bytes)), OpenResult::Opened);
        ASSERT_TRUE(cursor.Start().Ok());
        ASSERT_TRUE(cursor.Next(loop).Ok());
        ASSERT_TRUE(cursor.Next(loop).Ok());
        const ReadStatus status = cursor.Next(loop);
        EXPECT_EQ(status.error, ReadError::EndOfFile);
        EXPECT_EQ(cursor.Index(), 2u);
        EXPECT_EQ(Tag(cursor.Record()), -1);
        EXPECT_FALSE(cursor.Ended());
    }
    RecordCursor rejected;
    EXPECT_EQ(rejected.Open(dir.Write("text", Bytes(200, 'x'))), OpenResult::BadMagic);
    EXPECT_EQ(rejected.Open((dir.Path() / "absent").string()), OpenResult::CannotOpen);
    EXPECT_NE(rejected.OpenError(), 0);
}

// Records large enough to be read ahead (flic/record_read_ahead.h), 1.6 MB in all: more
// than the thread may hold, so it waits for the cursor and reads into records passed
// back, whose buffers grow and shrink with the chunks. Each chunk's bytes follow from
// its record and place.
Movie LargeMovie(std::uint16_t count, bool ring) {
    Movie movie = NumberedMovie(count, ring);
    for (std::size_t i = 0; i < movie.frames.size(); ++i) {
        Frame& frame = movie.frames[i];
        frame.chunks.clear();
        const std::size_t chunks = i % 7 == 3 ? 3 : 1;
        for (std::size_t k = 0; k < chunks; ++k) {
            Bytes data((i * 7919 + k * 104729) % 30000 + 17000);
            for (std::size_t b = 0; b < data.size(); ++b)
                data[b] = static_cast<std::uint8_t>(i * 31 + k * 7 + b * 13);
            data[0] = static_cast<std::uint8_t>(i);
            frame.chunks.push_back(Chunk{PSTAMP, data, std::nullopt});
        }
    }
    return movie;
}

// Many small records and one of 10 MB, large enough together to be read ahead: the
// thread then holds records by number rather than by bytes, and runs out of records to
// read into until the cursor passes some back.
Movie ManySmallAndOneLarge() {
    Movie movie = NumberedMovie(600, true);
    movie.frames[5].chunks[0].data.resize(10'000'000, 0x5A);
    return movie;
}

// A record's chunks: their types, sizes and bytes folded into a sum.
std::string RecordSum(const FrameRecord& record) {
    std::uint64_t sum = record.ChunkCount();
    for (std::uint16_t k = 0; k < record.ChunkCount(); ++k) {
        const ChunkSlot& slot = record.slots[k];
        sum = (sum * 1000003u + slot.type) * 1000003u + slot.DataSize();
        for (std::size_t b = 0; b < slot.DataSize(); ++b) sum = sum * 31u + slot.data[b];
    }
    return std::to_string(sum);
}

// What a walk without a loop saw: each record's number, status and chunks (sizes and
// bytes folded into a sum), and the ring frame's state at the end.
std::string Walk(RecordCursor& cursor, int restartAt = -1) {
    std::string seen;
    for (int guard = 0; guard < 2000 && cursor.HasNext(); ++guard) {
        const ReadStatus status = cursor.Next();
        if (cursor.Ended()) break;
        seen += std::to_string(cursor.Index());
        if (!status.Ok()) return seen + " failed:" + status.Message();
        seen += ":" + RecordSum(cursor.Record()) + " ";
        if (static_cast<int>(cursor.Index()) == restartAt) {
            restartAt = -1;
            if (!cursor.Restart().Ok()) return seen + "restart failed";
            seen += "restart ";
        }
    }
    const char* ring[] = {"present", "missing", "cut short"};
    return seen + "ring " + ring[static_cast<int>(cursor.Ring())];
}

// Read ahead on its own thread or not, the walk gives the same records, the same
// failure at the same record, the same ring-frame state, and starts over alike.
TEST(RecordCursor, ReadAheadGivesWhatReadingInTurnGives) {
    TempDir dir;
    const Bytes whole = flicwriter::Write(LargeMovie(60, true));
    Movie tooMany = LargeMovie(60, true);
    tooMany.frames[41].chunkCount = kMaxChunks + 1;
    struct Cut {
        const char* name;
        Bytes bytes;
        int restartAt;
    };
    const std::vector<Cut> cuts = {
        {"whole", whole, -1},
        {"started over", whole, 37},
        {"without its ring frame", flicwriter::Write(LargeMovie(60, false)), -1},
        {"ring frame cut short", Bytes(whole.begin(), whole.end() - 100), -1},
        {"cut inside a record", Bytes(whole.begin(), whole.begin() + whole.size() * 5 / 6), -1},
        {"too many chunks in record 41", flicwriter::Write(tooMany), -1},
        {"many small records and one large", flicwriter::Write(ManySmallAndOneLarge()), -1},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const std::string path = dir.Write("large.flc", cut.bytes);
        std::string walks[2];
        for (const bool ahead : {false, true}) {
            RecordCursor cursor;
            ASSERT_EQ(cursor.Open(path), OpenResult::Opened);
            ASSERT_TRUE(cursor.Start().Ok());
            cursor.SetReadAhead(ahead);
            walks[ahead] = Walk(cursor, cut.restartAt);
        }
        EXPECT_EQ(walks[true], walks[false]);
        EXPECT_NE(walks[false].find(":"), std::string::npos);
    }
    // After a Rewind the loop's start is record 1, whose place the read-ahead noted.
    RecordCursor cursor;
    ASSERT_EQ(cursor.Open(dir.Write("large.flc", whole)), OpenResult::Opened);
    ASSERT_TRUE(cursor.Start().Ok());
    cursor.SetReadAhead(true);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(cursor.Next().Ok());
    ASSERT_TRUE(cursor.Rewind().Ok());
    ASSERT_TRUE(cursor.Next().Ok());
    EXPECT_EQ(cursor.Index(), 1u);
    EXPECT_EQ(Tag(cursor.Record()), 1);
}

// Picture k of a movie: (x + 7 y + 31 k) mod 256, so that every pixel differs from the
// same pixel of the pictures next to it.
Bytes Picture(std::uint16_t width, std::uint16_t height, int k) {
    Bytes pixels(std::size_t{width} * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % width + 7 * (i / width) + 31u * k);
    return pixels;
}

// A movie told frame by frame: "C" a picture uncompressed, "d" a line delta from the
// picture before; after "|" the ring frame, back to picture 0 (without "|" the file
// ends after the last frame). With `animatorPro` every "C" is written as Animator Pro
// writes a picture that did not compress, otherwise as the format says.
Movie CopyMovie(std::uint16_t width, std::uint16_t height, const std::string& frames,
                bool animatorPro) {
    Movie movie;
    movie.width = width;
    movie.height = height;
    Bytes previous(std::size_t{width} * height, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == '|') continue;
        const bool ring = i > 0 && frames[i - 1] == '|';
        const Bytes current = Picture(width, height, ring ? 0 : static_cast<int>(i));
        const Chunk chunk =
            frames[i] == 'd' ? flicwriter::EncodeDeltaFlc(previous, current, width, height)
            : animatorPro    ? flicwriter::EncodeFliCopyAnimatorPro(current, width, height)
                             : flicwriter::EncodeFliCopy(current, width, height);
        movie.frames.push_back(Frame{{chunk}});
        previous = current;
    }
    const std::size_t ring = frames.find('|');
    movie.frameCount = static_cast<std::uint16_t>(ring == std::string::npos ? frames.size() : ring);
    return movie;
}

// What a looping playback takes over two laps: the records' numbers and chunks.
std::string LoopTwice(RecordCursor& cursor) {
    std::string seen;
    for (int guard = 0; guard < 100 && cursor.Laps() < 2; ++guard) {
        if (const ReadStatus status = cursor.Next(true); !status.Ok())
            return seen + "failed:" + status.Message();
        if (cursor.Ended()) return seen + "end";
        seen += std::to_string(cursor.Index()) + ":" + RecordSum(cursor.Record()) + " ";
        if (!cursor.Wrap(true).Ok()) return seen + "wrap failed";
    }
    return seen;
}

// Animator Pro's uncompressed frames (their one FLI_COPY chunk's size counts its
// 6-byte header as 4, the frame's size is right) read as the twin movie written as the
// format says, in every reading: from the file (in turn and read ahead), from bytes in
// memory, and loaded; looping too. Otherwise the next frame begins after the last
// chunk whatever the frame's size says.
TEST(RecordCursor, AnimatorProUncompressedFramesTakeTheirWholePicture) {
    struct SizeCase {
        const char* name;
        Bytes bytes;
        Bytes twin;  // the same movie as it reads
    };
    std::vector<SizeCase> cases;
    const auto animatorPro = [&cases](const char* name, std::uint16_t width, std::uint16_t height,
                                      const std::string& frames) {
        cases.push_back({name, flicwriter::Write(CopyMovie(width, height, frames, true)),
                         flicwriter::Write(CopyMovie(width, height, frames, false))});
    };
    animatorPro("first frame, even picture", 6, 4, "Cdd|d");
    animatorPro("first frame, odd picture (a pad byte)", 5, 3, "Cdd|d");
    animatorPro("in the middle and the ring frame, odd picture", 5, 3, "dCd|C");
    animatorPro("in the middle and last, no ring frame", 6, 4, "dCdC");
    animatorPro("every frame, large enough to be read ahead", 131, 127, "CCCC|C");

    // Well-formed movies with a frame's size changed, and what they read as.
    const auto sized = [&cases](const char* name, Movie movie, std::size_t frame,
                                std::uint32_t size) {
        const Bytes twin = flicwriter::Write(movie);
        movie.frames[frame].size = size;
        cases.push_back({name, flicwriter::Write(movie), twin});
    };
    const Movie good = CopyMovie(6, 4, "CdC|d", false);
    // Frame 1 ends in a chunk of less than a picture, before more than a picture's
    // bytes of the frames after it.
    Movie stamped = good;
    stamped.frames[1].chunks.push_back(Chunk{PSTAMP, {1, 2}, std::nullopt});
    const auto delta = static_cast<std::uint32_t>(16 + 6 + good.frames[1].chunks[0].data.size());
    sized("frame size 0", good, 1, 0);
    sized("frame size inside the chunks", good, 1, 16);
    sized("frame size beyond the file", good, 1, 0x7FFFFFFF);
    sized("frame size past a small last chunk", stamped, 1, delta + 8 + 40);
    sized("frame size past a whole FLI_COPY", good, 0, 16 + 6 + 24 + 16);
    // A FLI_COPY short of the picture whose frame's size does not hold the rest of it.
    Movie shortCopy = good;
    shortCopy.frames[2].chunks[0].data.resize(20);
    sized("frame size past a short FLI_COPY, short of the picture", shortCopy, 2, 16 + 6 + 20 + 2);
    sized("frame size beyond the file after a short FLI_COPY", shortCopy, 2, 0x7FFFFFFF);

    TempDir dir;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("movie.flc", c.bytes);
        const std::string twinPath = dir.Write("twin.flc", c.twin);
        const auto walks = [](const std::string& file, const Bytes& bytes) {
            std::vector<std::string> seen;
            for (const bool ahead : {false, true}) {
                RecordCursor cursor;
                if (cursor.Open(file) != OpenResult::Opened || !cursor.Start().Ok()) return seen;
                cursor.SetReadAhead(ahead);
                seen.push_back(Walk(cursor));
                EXPECT_TRUE(cursor.Restart().Ok());
                seen.push_back(LoopTwice(cursor));
            }
            RecordCursor fromBytes;
            if (fromBytes.OpenMemory(bytes.data(), bytes.size()) != OpenResult::Opened ||
                !fromBytes.Start().Ok())
                return seen;
            seen.push_back(Walk(fromBytes));
            auto store = std::make_unique<MovieStore>();
            MovieFile movieFile;
            if (OpenMovie(file, *store, movieFile) != OpenResult::Opened) return seen;
            const ReadStatus loaded = ReadMovie(*store, movieFile);
            seen.push_back(loaded.Message());
            if (!loaded.Ok()) return seen;
            RecordCursor fromMemory(*store);
            if (fromMemory.Start().Ok()) seen.push_back(Walk(fromMemory));
            if (fromMemory.Restart().Ok()) seen.push_back(LoopTwice(fromMemory));
            FreeMovie(*store);
            return seen;
        };
        const std::vector<std::string> expected = walks(twinPath, c.twin);
        ASSERT_EQ(expected.size(), 8u);
        EXPECT_EQ(expected[0].find("failed"), std::string::npos) << expected[0];
        EXPECT_EQ(walks(path, c.bytes), expected);
    }
}

// The signals blocked in a thread of this process (SigBlk of /proc/self/task/TID/status).
std::uint64_t BlockedSignals(const std::filesystem::path& task) {
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    }
    ADD_FAILURE() << "no SigBlk in " << task;
    return 0;
}

// SIGINT and SIGTERM stay with the threads that decide what to do about them (the
// exporter's main thread, whose waiting write they interrupt): the thread that reads
// ahead starts with them blocked, and the cursor's own thread keeps its mask.
TEST(RecordCursor, ReadAheadThreadBlocksSigintAndSigterm) {
    TempDir dir;
    RecordCursor cursor;
    // More than the read-ahead holds, so that its thread is still there, waiting.
    ASSERT_EQ(cursor.Open(dir.Write("large.flc", LargeMovie(60, true))), OpenResult::Opened);
    ASSERT_TRUE(cursor.Start().Ok());
    cursor.SetReadAhead(true);
    ASSERT_TRUE(cursor.Next().Ok());
    const std::uint64_t closeSignals =
        (std::uint64_t{1} << (SIGINT - 1)) | (std::uint64_t{1} << (SIGTERM - 1));
    const std::string self = std::to_string(gettid());
    int others = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::uint64_t blocked = BlockedSignals(task.path());
        if (task.path().filename() == self) {
            EXPECT_EQ(blocked & closeSignals, 0u) << "the cursor's thread";
        } else {
            ++others;
            EXPECT_EQ(blocked & closeSignals, closeSignals) << "thread " << task.path().filename();
        }
    }
    EXPECT_GE(others, 1) << "the read-ahead's thread";
}

}  // namespace
}  // namespace zarvin
