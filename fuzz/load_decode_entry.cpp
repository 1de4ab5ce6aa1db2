// SPDX-License-Identifier: MIT
// The body of fuzz_load_decode: the bytes as a FLIC file, loaded whole and played from
// memory, then played from the file, as the player does both. Each reading is checked
// against the bounds a movie promises (nothing held after a failure, no more held
// than the file, padding untouched), the records taken against the playing order
// written out plainly, and the two readings against each other.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "flic/record_cursor.h"
#include "fuzz_entries.h"
#include "guarded_frame.h"
#include "memory_file.h"

namespace zarvin::fuzzing {

namespace {

using test::GuardedFrame;

std::uint64_t HeldBytes(const FrameRecord& record) {
    return test::HeldBy(record).bytes;
}
std::uint64_t HeldBytes(const MovieStore& store, std::uint16_t lastRecord) {
    return test::HeldBy(store, lastRecord).bytes;
}

bool Decodable(const FlicHeader& header) {
    return static_cast<std::size_t>(header.width) * header.height <= kMaxDecodedPixels;
}

// The table is reserved once for the whole run, as in the player.
MovieStore& SharedStore() {
    static MovieStore store;
    return store;
}

// What a load or a playback from file made of a file: rejected, failed with a text, or
// read whole (with or without its ring frame). Both must make the same of any file.
struct Outcome {
    bool opened = false;
    std::string failure;  // the failure's text; empty when every record was read
    RingFrame ring = RingFrame::Present;

    friend bool operator==(const Outcome&, const Outcome&) = default;
    std::string Text() const {
        if (!opened) return "rejected";
        if (!failure.empty()) return "failed: " + failure;
        return ring == RingFrame::Present ? "read" : "read without its ring frame";
    }
};

// What an accepted header promises: within the store's limits and the picture budget.
std::string CheckAccepted(const FlicHeader& header) {
    if (header.frames > kMaxFrames) return "a header beyond the frame limit was accepted";
    if (std::uint32_t{header.width} * header.height > kMaxPicturePixels) {
        return "a picture beyond the budget was accepted";
    }
    return {};
}

// Plays the cursor's movie as a looping playback does, whose Loop box is cleared once
// the movie went back to its start: every record decoded into `view` (when there is
// one) and, from a file, released before the next is read. The order of the records
// taken is checked against the rules written out plainly: 0 to the last played record,
// then from record 1 after the ring frame, or from record 0 when the file has none.
std::string PlayLapAndLoop(RecordCursor& cursor, const FrameBuffer* view, std::uint64_t fileSize,
                           Outcome& outcome) {
    if (const ReadStatus status = cursor.Start(); !status.Ok()) {
        outcome.failure = status.Message();
        return {};
    }
    auto palette = std::make_unique<RawPalette>();
    NoDecodeHooks hooks;
    const std::uint32_t frames = cursor.Header().frames;
    std::vector<std::uint32_t> taken;
    for (;;) {
        const ReadStatus status = cursor.Next(cursor.Laps() == 0);
        const FrameRecord& record = cursor.Record();
        if (!status.Ok()) {
            if (cursor.Laps() > 0) return "the second round failed where the first did not";
            if (HeldBytes(record) != 0) return "a failed read left chunk blocks held";
            outcome.failure = status.Message();
            return {};
        }
        if (cursor.Ended()) break;
        if (taken.size() > 2 * (std::size_t{frames} + 1)) return "the playback does not end";
        taken.push_back(cursor.Index());
        if (cursor.FromFile() && HeldBytes(record) > fileSize) {
            return "a frame holds more bytes than the file";
        }
        if (view != nullptr) DecodeFrame(record, *view, *palette, hooks);
        cursor.ReleaseRecord();
        if (cursor.FromFile() && HeldBytes(record) != 0) return "ReleaseRecord left blocks held";
        if (!cursor.Wrap(cursor.Laps() == 0).Ok()) return "the cursor could not go back";
        if (cursor.Ended()) break;
    }
    outcome.ring = cursor.Ring();
    const bool ring = outcome.ring == RingFrame::Present;
    if (!ring && frames == 0) return "a movie of one record was taken without it";
    std::vector<std::uint32_t> expected;
    const std::uint32_t played = frames + (ring ? 1 : 0);
    for (std::uint32_t i = 0; i < played; ++i) expected.push_back(i);
    if (frames > 0) {
        for (std::uint32_t i = ring ? 1 : 0; i < played; ++i) expected.push_back(i);
    }
    if (taken != expected) return "the records were not taken in playing order";
    return {};
}

// Playback from memory: the whole movie loaded, then played through the record cursor
// over the frame table.
std::string LoadWhole(const std::string& path, std::uint64_t fileSize, Outcome& outcome) {
    MovieStore& store = SharedStore();
    MovieFile file;
    const MovieSize sizeBefore = store.movieSize;
    if (OpenMovie(path, store, file) != OpenResult::Opened) {
        if (file.IsOpen()) return "a rejected file was left open";
        if (store.movieSize.width != sizeBefore.width ||
            store.movieSize.height != sizeBefore.height) {
            return "a rejected file changed the movie size";
        }
        return {};
    }
    outcome.opened = true;
    if (std::string fault = CheckAccepted(store.header); !fault.empty()) return fault;
    if (store.movieSize.width != store.header.width ||
        store.movieSize.height != store.header.height) {
        return "an accepted file did not set the movie size";
    }
    const std::uint16_t frames = store.header.frames;
    const ReadStatus status = ReadMovie(store, file);
    if (file.IsOpen()) return "the file was left open after loading";
    if (!status.Ok()) {
        outcome.failure = status.Message();
        if (store.MovieLoaded) return "a failed load marked the movie loaded";
        if (status.Message().empty()) return "a failed load has no message";
        if (HeldBytes(store, frames) != 0) return "a failed load left chunk blocks held";
        return {};
    }
    if (!store.MovieLoaded) return "a completed load did not mark the movie loaded";
    if (HeldBytes(store, frames) > fileSize) return "the table holds more bytes than the file";
    if (store.ringFrame != RingFrame::Present) {
        if (frames == 0) return "a movie of one record was taken without it";
        if (HeldBytes(store.frameTable[frames]) != 0) return "a dropped ring frame holds blocks";
    }

    std::string fault;
    const std::size_t frameBytes = FrameStride(store.header.width) * store.header.height;
    OwnedFrameBuffer picture;
    const bool decoding = Decodable(store.header);
    if (frameBytes > kMaxFrameBufferBytes) {
        fault = "a picture beyond the frame buffer's limit was accepted";
    } else if (decoding && !picture.Allocate(store.header.width, store.header.height)) {
        fault = "a small frame buffer could not be allocated";
    } else {
        RecordCursor cursor(store);
        Outcome played;
        fault = PlayLapAndLoop(cursor, decoding ? &picture.View() : nullptr, fileSize, played);
        if (fault.empty() && played.ring != store.ringFrame) fault = "the cursor lost the ring";
        if (fault.empty() && !played.failure.empty()) fault = "playing from memory failed";
        if (fault.empty() && decoding) fault = GuardedFrame::PaddingFault(picture.View(), 0);
    }
    outcome.ring = store.ringFrame;
    FreeMovie(store);
    if (store.MovieLoaded) return "FreeMovie left the movie loaded";
    if (HeldBytes(store, frames) != 0) return "FreeMovie left chunk blocks held";
    return fault;
}

// Playback from file: the record cursor over the file, as the player's playback from
// file uses it.
std::string PlayFromFileLike(const std::string& path, std::uint64_t fileSize, Outcome& outcome) {
    MovieStore& store = SharedStore();
    MovieFile file;
    if (OpenMovie(path, store, file) != OpenResult::Opened) return {};
    outcome.opened = true;
    if (std::string fault = CheckAccepted(store.header); !fault.empty()) return fault;
    std::optional<GuardedFrame> frame;
    if (Decodable(store.header)) frame.emplace(store.header.width, store.header.height, 0);
    RecordCursor cursor(file, store.header);
    if (std::string fault =
            PlayLapAndLoop(cursor, frame ? &frame->View() : nullptr, fileSize, outcome);
        !fault.empty()) {
        return fault;
    }
    return frame ? frame->CheckPadding() : std::string();
}

}  // namespace

std::string RunLoadDecode(Input bytes) {
    MemoryFile& file = SharedMemoryFile();
    if (!file.Replace(bytes)) return "cannot prepare the input file";
    Outcome loaded;
    if (std::string fault = LoadWhole(file.Path(), bytes.size(), loaded); !fault.empty()) {
        return "load: " + fault;
    }
    Outcome played;
    if (std::string fault = PlayFromFileLike(file.Path(), bytes.size(), played); !fault.empty()) {
        return "play from file: " + fault;
    }
    // The two readers take the same frames and tolerate the same endings.
    if (!(loaded == played)) return "load " + loaded.Text() + ", play from file " + played.Text();
    return {};
}

}  // namespace zarvin::fuzzing
