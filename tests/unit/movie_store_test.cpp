// SPDX-License-Identifier: MIT
#include "flic/movie_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "temp_dir.h"

namespace zarvin {
namespace {

using flicwriter::Bytes;
using flicwriter::Chunk;
using flicwriter::Frame;
using flicwriter::Movie;
using test::TempDir;

// Builds the movie most tests here start from and then bend: a 4 x 2 picture, so a full FLI_COPY
// holds 8 bytes, in four records. The ring frame is not counted in the header, which is why the
// tests expect `frames` to be 3 while the list has four entries. Changing a chunk here shifts the
// byte counts by which later tests cut the file, such as the 24 bytes of the ring frame.
Movie ThreeFrameFlc() {
    Movie movie;
    movie.width = 4;
    movie.height = 2;
    movie.speed = 66;
    // The records differ on purpose: one with two chunks, one of them without data, one with no
    // chunks, one with an odd magic, and a ring frame whose 2 data bytes make a cut inside chunk
    // data possible.
    movie.frames = {
        Frame{{Chunk{COLOR_256, {1, 0, 1, 0, 10, 20, 30}}, Chunk{BLACK, {}}}},
        Frame{},  // no chunks at all: the next frame header follows directly
        Frame{{Chunk{FLI_COPY, Bytes(8, 7)}}, 0x1234},  // magic is not examined
        Frame{{Chunk{PSTAMP, {9, 9}}}},                 // ring frame
    };
    return movie;
}

// Outcome of one load. `open` and `status` are kept apart because a file can be accepted by its
// header and still fail while its records are read.
struct Loaded {
    MovieStore store;
    ReadStatus status;
    OpenResult open = OpenResult::CannotOpen;
};

// Opens and reads a file the way the loading tests need it. The MovieFile is a local and is gone
// when this returns, so the chunk data the tests look at afterwards has to be held by the store
// itself.
std::unique_ptr<Loaded> Load(const std::string& path) {
    auto loaded = std::make_unique<Loaded>();
    MovieFile file;
    loaded->open = OpenMovieFile(path, loaded->store.header, file);
    // Records are read only from an accepted file. For a rejected one `status` keeps its default
    // value, so check `open` before drawing anything from it.
    if (loaded->open == OpenResult::Opened) loaded->status = ReadMovie(loaded->store, file);
    return loaded;
}

// Walks the whole frame table rather than stopping at the header's frame count or a record's chunk
// count: those counts can outlive the blocks, or be wrong in a broken file, and a leftover block
// beyond them would go unnoticed.
bool AnyBlockHeld(const MovieStore& store) {
    for (std::uint32_t i = 0; i < kFrameTableSize; ++i) {
        for (const ChunkSlot& slot : store.frameTable[static_cast<std::uint16_t>(i)].slots) {
            if (slot.data) return true;
        }
    }
    return false;
}

// A jiffy is 1/70 of a second, so the result is jiffies * 1000 / 70 rounded to the nearest
// millisecond. 5 gives 71.4 and becomes 71, while 6 gives 85.7 and becomes 86; plain truncation
// would fail the cases 2, 6 and 10.
TEST(FliSpeed, JiffiesBecomeRoundedMilliseconds) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {1, 14}, {2, 29}, {5, 71}, {6, 86}, {7, 100}, {10, 143}, {70, 1000}};
    for (auto [jiffies, ms] : cases) EXPECT_EQ(FliSpeedToMilliseconds(jiffies), ms) << jiffies;
}

TEST(LoadMovie, FlcWithPrefixReadsEveryRecordInFileOrder) {
    TempDir dir;
    Movie movie = ThreeFrameFlc();
    // A 40-byte prefix between header and first frame moves the first record to 128 + 40 = 168, so
    // this load only works if the reader goes by `oframe1`.
    movie.prefix = flicwriter::PrefixChunk(40);
    auto loaded = Load(dir.Write("a.flc", movie));
    ASSERT_EQ(loaded->open, OpenResult::Opened);
    ASSERT_TRUE(loaded->status.Ok()) << loaded->status.Message();
    const MovieStore& store = loaded->store;
    EXPECT_TRUE(store.MovieLoaded);
    EXPECT_EQ(store.header.frames, 3);
    EXPECT_EQ(store.header.oframe1, 168u);
    EXPECT_EQ(store.header.speed, 66);

    const FrameRecord& first = store.frameTable[0];
    ASSERT_EQ(first.header.chunks, 2);
    EXPECT_EQ(first.slots[0].type, COLOR_256);
    // A slot's size counts the 6-byte chunk header, 6 + 7 = 13 here, but its data starts after
    // that header: data[4] is the first colour byte, 10.
    EXPECT_EQ(first.slots[0].size, 13u);
    EXPECT_EQ(first.slots[0].data[4], 10);
    EXPECT_EQ(first.slots[1].type, BLACK);
    EXPECT_FALSE(first.slots[1].data);  // size 6: no block

    EXPECT_EQ(store.frameTable[1].header.chunks, 0);
    EXPECT_EQ(store.frameTable[2].header.magic, 0x1234);
    EXPECT_EQ(store.frameTable[2].slots[0].data[7], 7);
    EXPECT_EQ(store.frameTable[3].slots[0].type, PSTAMP);
}

// An FLI differs from an FLC in two header fields, both settled when the file is opened: the first
// frame is at 128 even though 9999 is stored, and the speed is in jiffies, so 5 turns into 71
// milliseconds.
TEST(LoadMovie, FliStartsAt128WhateverItsOffsetFieldsHold) {
    TempDir dir;
    Movie movie = ThreeFrameFlc();
    movie.magic = kFliMagic;
    movie.speed = 5;
    movie.oframe1 = 9999;
    auto loaded = Load(dir.Write("a.fli", movie));
    ASSERT_TRUE(loaded->status.Ok()) << loaded->status.Message();
    EXPECT_EQ(loaded->store.header.oframe1, 128u);
    EXPECT_EQ(loaded->store.header.speed, 71);
    EXPECT_EQ(loaded->store.frameTable[2].slots[0].type, FLI_COPY);
}

TEST(LoadMovie, FramesZeroIsOneRecordAndSpeedKeepsAllItsBits) {
    TempDir dir;
    Movie movie;
    // Does not fit 16 bits: 70000 - 65536 = 4464, the value checked below through the cast.
    movie.speed = 70000;
    movie.frames = {Frame{{Chunk{BLACK, {}}}}};
    auto loaded = Load(dir.Write("one.flc", movie));
    ASSERT_TRUE(loaded->status.Ok());
    // A single record is stored with `frames` 0, since the count leaves out the last record. Loops
    // over a movie therefore run to `frames` inclusive.
    EXPECT_EQ(loaded->store.header.frames, 0);
    EXPECT_EQ(loaded->store.frameTable[0].header.chunks, 1);
    EXPECT_EQ(static_cast<std::uint16_t>(loaded->store.header.speed), 4464);  // the delay played
}

// The checks need the header alone, so these movies keep their tiny 4 x 2 chunks whatever size
// they claim. The limit is 4096 * 4096 = 16777216 pixels: 4097 x 4096 exceeds it by one column,
// and 65535 x 257 = 16842495 exceeds it although its height is small.
TEST(OpenMovieFile, RejectsWhatIsNotAUsableFlic) {
    TempDir dir;
    Movie tooMany = ThreeFrameFlc();
    tooMany.frameCount = 4001;
    Movie giant = ThreeFrameFlc();  // 272 bytes that would ask for 900 million pixels
    giant.width = 30000;
    giant.height = 30000;
    Movie justOver = ThreeFrameFlc();
    justOver.width = 4097;
    justOver.height = 4096;
    Movie wideAndShort = ThreeFrameFlc();  // the budget counts pixels, not sides
    wideAndShort.width = 65535;
    wideAndShort.height = 257;
    const Bytes good = flicwriter::Write(ThreeFrameFlc());
    Bytes badMagic = good;
    // The magic number follows the 4-byte file size and is little-endian, so this changes its low
    // byte only.
    badMagic[4] = 0x13;
    struct Case {
        const char* name;
        std::string path;
        OpenResult expected;
    } cases[] = {
        {"missing", (dir.Path() / "none.flc").string(), OpenResult::CannotOpen},
        {"empty", dir.Write("empty", Bytes{}), OpenResult::TooShort},
        {"127 bytes", dir.Write("short", Bytes(good.begin(), good.begin() + 127)),
         OpenResult::TooShort},
        {"wrong magic", dir.Write("magic", badMagic), OpenResult::BadMagic},
        {"frames above 4000", dir.Write("many", tooMany), OpenResult::TooManyFrames},
        {"30000 x 30000", dir.Write("giant", giant), OpenResult::PictureTooLarge},
        {"4097 x 4096", dir.Write("over", justOver), OpenResult::PictureTooLarge},
        {"65535 x 257", dir.Write("wide", wideAndShort), OpenResult::PictureTooLarge},
        {"a folder", dir.Path().string(), OpenResult::CannotOpen},
    };
    for (const Case& c : cases) {
        FlicHeader header;
        header.frames = 77;
        MovieFile file;
        EXPECT_EQ(OpenMovieFile(c.path, header, file), c.expected) << c.name;
        // A rejected file must not stay open, whichever check turned it down.
        EXPECT_FALSE(file.IsOpen()) << c.name;
    }
    // What the user reads for each: the system's reason for a file that did not open.
    MovieFile file;
    FlicHeader header;
    ASSERT_EQ(OpenMovieFile(dir.Path().string(), header, file), OpenResult::CannotOpen);
    // The reason comes from the error the MovieFile remembers after the failed open, so the same
    // object has to be asked. The expected texts are those of a POSIX system.
    EXPECT_EQ(RejectionReason(OpenResult::CannotOpen, file.OpenError()), "Is a directory");
    ASSERT_EQ(OpenMovieFile((dir.Path() / "none.flc").string(), header, file),
              OpenResult::CannotOpen);
    EXPECT_EQ(RejectionReason(OpenResult::CannotOpen, file.OpenError()),
              "No such file or directory");
    EXPECT_EQ(RejectionReason(OpenResult::TooShort, 0),
              "not a FLIC file (shorter than its 128-byte header)");
    EXPECT_EQ(RejectionReason(OpenResult::BadMagic, 0), "not a FLIC file (wrong magic number)");
    EXPECT_EQ(RejectionReason(OpenResult::TooManyFrames, 0), "more than 4000 frames");
}

// One store goes through all the cases in order, so each row expects the size left by the last
// accepted file, not by its own. Reordering or inserting a row changes the expectations of those
// after it.
TEST(OpenMovie, OnlyAnAcceptedFileSetsTheMovieSize) {
    TempDir dir;
    MovieStore store;
    EXPECT_EQ(store.movieSize.width, 320);
    EXPECT_EQ(store.movieSize.height, 240);
    Movie budget = ThreeFrameFlc();  // the largest picture accepted
    budget.width = 4096;
    budget.height = 4096;
    Movie giant = budget;
    giant.height = 4097;
    Movie nothing = budget;  // no picture at all: nothing the player could show
    nothing.width = nothing.height = 0;
    struct Case {
        const char* name;
        std::string path;
        std::uint16_t width, height;  // the movie size afterwards
        OpenResult result;
    } cases[] = {
        {"text", dir.Write("text", Bytes(200, 'x')), 320, 240, OpenResult::BadMagic},
        {"4096 x 4096", dir.Write("budget", budget), 4096, 4096, OpenResult::Opened},
        {"empty", dir.Write("empty", Bytes{}), 4096, 4096, OpenResult::TooShort},
        {"4096 x 4097", dir.Write("giant", giant), 4096, 4096, OpenResult::PictureTooLarge},
        {"4 x 2", dir.Write("small", ThreeFrameFlc()), 4, 2, OpenResult::Opened},
        {"0 x 0", dir.Write("nothing", nothing), 4, 2, OpenResult::EmptyPicture},
        {"missing", (dir.Path() / "none").string(), 4, 2, OpenResult::CannotOpen},
    };
    for (const Case& c : cases) {
        MovieFile file;
        EXPECT_EQ(OpenMovie(c.path, store, file), c.result) << c.name;
        EXPECT_EQ(file.IsOpen(), c.result == OpenResult::Opened) << c.name;
        EXPECT_EQ(store.movieSize.width, c.width) << c.name;
        EXPECT_EQ(store.movieSize.height, c.height) << c.name;
    }
    EXPECT_EQ(store.header.height, 0);  // the header keeps what the last file held
}

// Ten bytes cover the file size (4), magic, frames and width (2 each), so the header ends just
// before the height.
TEST(OpenMovieFile, ShortHeaderKeepsWhatWasReadAndZerosAfter) {
    TempDir dir;
    Bytes bytes = flicwriter::Write(ThreeFrameFlc());
    bytes.resize(10);
    FlicHeader header;
    // Fills the header with a pattern first, so that the zeros expected below must have been
    // written by the open and cannot be left over from initialisation.
    std::memset(&header, 0xAB, sizeof header);
    MovieFile file;
    EXPECT_EQ(OpenMovieFile(dir.Write("short", bytes), header, file), OpenResult::TooShort);
    EXPECT_EQ(header.magic, kFlcMagic);
    EXPECT_EQ(header.frames, 3);
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(header.height, 0);
    EXPECT_EQ(header.oframe1, 0u);
}

// The file ends before the ring frame is complete: every frame is there, and the
// movie is held without its ring frame.
TEST(ReadMovie, AFileEndingBeforeItsRingFrameIsHeldWithoutIt) {
    TempDir dir;
    const Bytes whole = flicwriter::Write(ThreeFrameFlc());
    // Frame header, chunk header and the two PSTAMP bytes: 24 bytes at the end of the file, from
    // which the cuts below are measured. Dropping 4 leaves 4 of the 6 chunk header bytes, dropping
    // 1 leaves one of the two data bytes.
    const std::size_t ringFrameSize = 16 + 6 + 2;
    const Bytes noRing(whole.begin(), whole.end() - ringFrameSize);
    // Taking away the ring frame would lower the count by one, so `frameCount` is fixed at 3. The
    // last frame then claims 31 bytes where 30 exist, and its end lies one byte past the file.
    // That still counts as Missing, not as CutShort.
    Movie padCounted = ThreeFrameFlc();  // the last frame's size counts an unwritten pad
    padCounted.frames.pop_back();
    padCounted.frameCount = 3;
    padCounted.frames.back().size = 16 + 6 + 8 + 1;
    // The same oversized chunk in an ordinary frame is an error, as the next test shows; only in
    // the ring frame is it tolerated.
    Movie hugeRingChunk = ThreeFrameFlc();
    hugeRingChunk.frames[3].chunks[0].size = 0x7FFFFFFF;

    struct Case {
        const char* name;
        std::string path;
        RingFrame ring;
    } cases[] = {
        {"ends where the ring frame begins", dir.Write("noring", noRing), RingFrame::Missing},
        {"pad byte counted, never written", dir.Write("pad", padCounted), RingFrame::Missing},
        {"ends inside the ring frame's header",
         dir.Write("inheader", Bytes(whole.begin(), whole.end() - ringFrameSize + 5)),
         RingFrame::CutShort},
        {"ends inside its chunk header",
         dir.Write("inchunk", Bytes(whole.begin(), whole.end() - 4)), RingFrame::CutShort},
        {"ends inside its chunk data", dir.Write("indata", Bytes(whole.begin(), whole.end() - 1)),
         RingFrame::CutShort},
        {"its chunk runs 2 GB past the end", dir.Write("huge", hugeRingChunk), RingFrame::CutShort},
        {"whole", dir.Write("whole", whole), RingFrame::Present},
    };
    for (const Case& c : cases) {
        auto loaded = Load(c.path);
        ASSERT_EQ(loaded->open, OpenResult::Opened) << c.name;
        ASSERT_TRUE(loaded->status.Ok()) << c.name << ": " << loaded->status.Message();
        const MovieStore& store = loaded->store;
        EXPECT_TRUE(store.MovieLoaded) << c.name;
        EXPECT_EQ(store.ringFrame, c.ring) << c.name;
        // Three frames, plus the ring frame only if it was read whole.
        EXPECT_EQ(store.PlayedRecords(), c.ring == RingFrame::Present ? 4u : 3u) << c.name;
        EXPECT_EQ(store.frameTable[2].slots[0].data[7], 7) << c.name;  // the last frame
        // Chunks read before the cut must not linger: the ring record has to look empty, or a
        // player could decode half a frame.
        if (c.ring != RingFrame::Present) {
            EXPECT_EQ(store.frameTable[3].header.chunks, 0) << c.name;
            EXPECT_FALSE(store.frameTable[3].slots[0].data) << c.name;
        }
    }
}

// The counterpart of the test above: a file ending early is forgiven only in the ring frame, and
// only for running out of bytes. Each file here passes the open and then fails in ReadMovie, after
// which no block may be held, not even those of records read successfully before the failure.
TEST(ReadMovie, FailuresCarryTheirTextAndLeaveNothingHeld) {
    TempDir dir;
    Movie promisesMore = ThreeFrameFlc();  // two frames more than the file holds
    promisesMore.frameCount = 5;

    Bytes endsInLastFrame = flicwriter::Write(ThreeFrameFlc());  // in its chunk header
    // Removes the ring frame (24 bytes), the last frame's 8 data bytes and 2 bytes of its chunk
    // header, leaving 4 of 6.
    endsInLastFrame.resize(endsInLastFrame.size() - (16 + 6 + 2) - 8 - 2);

    Movie tinyRingChunk = ThreeFrameFlc();  // a broken ring frame is not a missing one
    // A chunk's size includes its own 6-byte header, so 5 is impossible. The bytes are all
    // present, which is what separates this from a ring frame cut short.
    tinyRingChunk.frames[3].chunks[0].size = 5;

    Movie crowdedRing = ThreeFrameFlc();
    // One more than the 100 chunks a frame may have; all of them are in the file, so the count
    // alone is at fault.
    crowdedRing.frames[3].chunks.assign(101, Chunk{BLACK, {}});

    // With `frames` 0, record 0 sits where the ring frame would otherwise be, yet its absence is
    // an error because nothing would be left to play.
    Movie onlyRecordMissing = ThreeFrameFlc();  // `frames` 0: record 0 is required
    onlyRecordMissing.frames.clear();
    onlyRecordMissing.frameCount = 0;

    Bytes endsInChunk = flicwriter::Write(ThreeFrameFlc());  // in record 0's colours
    // Leaves 3 of the 7 data bytes of the first chunk.
    endsInChunk.resize(128 + 16 + 6 + 3);

    Movie tinyChunk = ThreeFrameFlc();
    tinyChunk.frames[2].chunks[0].size = 5;

    Movie hugeChunk = ThreeFrameFlc();  // claims 2 GB in a 200-byte file
    // EndOfFile is expected rather than OutOfMemory: the outcome must depend on the file's length,
    // not on how much memory the machine can hand out.
    hugeChunk.frames[2].chunks[0].size = 0x7FFFFFFF;

    Movie manyChunks = ThreeFrameFlc();
    manyChunks.frames[2].chunks.assign(101, Chunk{BLACK, {}});

    Movie badFirstOffset = ThreeFrameFlc();
    badFirstOffset.oframe1 = 100000;

    struct Case {
        const char* name;
        std::string path;
        ReadError error;
        const char* text;
    } cases[] = {
        {"frames promising more than the file", dir.Write("promises", promisesMore),
         ReadError::EndOfFile, "Read beyond end of file"},
        {"ends inside the last frame", dir.Write("last", endsInLastFrame), ReadError::EndOfFile,
         "Read beyond end of file"},
        {"ring frame chunk size below 6", dir.Write("tinyring", tinyRingChunk),
         ReadError::EndOfFile, "Read beyond end of file"},
        {"ring frame of 101 chunks", dir.Write("crowdedring", crowdedRing),
         ReadError::TooManyChunks, nullptr},
        {"frames 0 and no frame", dir.Write("none", onlyRecordMissing), ReadError::EndOfFile,
         "Read beyond end of file"},
        {"ends inside chunk data", dir.Write("ends", endsInChunk), ReadError::EndOfFile,
         "Read beyond end of file"},
        {"chunk size below 6", dir.Write("tiny", tinyChunk), ReadError::EndOfFile,
         "Read beyond end of file"},
        {"chunk larger than the file", dir.Write("huge", hugeChunk), ReadError::EndOfFile,
         "Read beyond end of file"},
        {"first frame past the end", dir.Write("far", badFirstOffset), ReadError::EndOfFile,
         "Read beyond end of file"},
        {"more than 100 chunks", dir.Write("chunks", manyChunks), ReadError::TooManyChunks,
         nullptr},
    };
    for (const Case& c : cases) {
        auto loaded = Load(c.path);
        ASSERT_EQ(loaded->open, OpenResult::Opened) << c.name;
        EXPECT_EQ(loaded->status.error, c.error) << c.name;
        // Rows with a null text check the error code only.
        if (c.text) {
            EXPECT_EQ(loaded->status.Message(), c.text) << c.name;
        }
        EXPECT_FALSE(loaded->store.MovieLoaded) << c.name;
        EXPECT_FALSE(AnyBlockHeld(loaded->store)) << c.name;
    }
}

TEST(ReadStatus, MessagesAreTheUsersTexts) {
    EXPECT_EQ((ReadStatus{ReadError::OutOfMemory, 0}.Message()), "Out of memory");
    EXPECT_EQ((ReadStatus{ReadError::Io, 5}.Message()), "I/O error 5");
}

// Freeing drops the blocks and clears `MovieLoaded` but leaves the chunk counts, so a count above
// zero does not prove that a slot has data. The second call covers a store that holds nothing.
TEST(FreeMovie, ReleasesTheMovieAndIsHarmlessWhenNothingIsHeld) {
    TempDir dir;
    auto loaded = Load(dir.Write("a.flc", ThreeFrameFlc()));
    ASSERT_TRUE(loaded->store.MovieLoaded);
    FreeMovie(loaded->store);
    EXPECT_FALSE(loaded->store.MovieLoaded);
    EXPECT_FALSE(AnyBlockHeld(loaded->store));
    EXPECT_EQ(loaded->store.frameTable[0].header.chunks, 2);  // headers are left as they are
    FreeMovie(loaded->store);
    EXPECT_FALSE(loaded->store.MovieLoaded);
}

// Reads records without ReadMovie: seek once to the first frame, then each ReadFrame continues
// where the one before stopped. Releasing the chunks after each read keeps at most one record's
// data held.
TEST(ReadFrame, OneFrameAtATimeLikePlaybackFromFile) {
    TempDir dir;
    MovieStore store;
    MovieFile file;
    ASSERT_EQ(OpenMovieFile(dir.Write("a.flc", ThreeFrameFlc()), store.header, file),
              OpenResult::Opened);
    ASSERT_TRUE(SeekFirstFrame(file, store.header).Ok());
    // Runs to `frames` inclusive, so the ring frame is read as well.
    for (std::uint16_t index = 0; index <= store.header.frames; ++index) {
        ASSERT_TRUE(ReadFrame(file, store.header, store.frameTable[index]).Ok()) << index;
        ReleaseFrameChunks(store.frameTable[index]);
    }
    // Ending exactly at the file's size shows that each read consumed its whole record, including
    // the one without chunks.
    EXPECT_EQ(file.Position(), file.Size());
    EXPECT_FALSE(AnyBlockHeld(store));
}

}  // namespace
}  // namespace zarvin
