// SPDX-License-Identifier: MIT
// The record cursor: a movie's records one at a time, in the order a playback takes
// them, from the frame table of a movie held in memory or straight from its file.
// Playback, export and the fuzz targets all walk movies through it, so the rules of
// that walk are kept here and nowhere else:
//  - the first frame is where the header says (FLI: right after the header);
//  - records are 0 to `frames`; record `frames` is the ring frame, which turns the
//    last picture back into the first. A file that ends where the ring frame would
//    begin, or inside it, is a movie without one (ReadRecord, RingFrame);
//  - a loop goes on after the ring frame with record 1 (whose offset the cursor notes
//    when it first reads it). Without the ring frame it goes on with record 0, which
//    takes the ring frame's place. A movie of its ring frame alone (`frames` 0) plays
//    its single record once and never loops.
//
// Typical uses:
//   export:   cursor.Open(name); cursor.Start(); while (cursor.HasNext()) {
//                 cursor.Next(); if (cursor.Ended()) break; use Index(), Record() }
//   playback: cursor.Next(loop); decode Record(); until EndsAfter(loop): Wrap(loop)
//   review:   stepping back to record N is Restart() and N + 1 calls of Next().
//
// From a file, the cursor holds one record at a time: Next() releases the chunks of
// the record before reading the next, so memory stays at one frame's chunks. A cursor
// that reads ahead (SetReadAhead) holds besides what its thread has read and not yet
// given out, about a megabyte (flic/record_read_ahead.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "flic/movie_store.h"
#include "flic/read_status.h"
#include "flic/record_read_ahead.h"

namespace zarvin {

class RecordCursor {
  public:
    // A cursor over no movie: Open() gives it one.
    RecordCursor();
    // Over the movie `store` holds (MovieLoaded): its header, its frame table and its
    // ring-frame state. The store must outlive the cursor and stay loaded.
    explicit RecordCursor(const MovieStore& store);
    // Over a file whose header was read and accepted (OpenMovie, OpenMovieFile), which
    // stays where that left it. `header` is the header read; Start() settles it. Both
    // must outlive the cursor, which reads from the file but does not close it.
    RecordCursor(MovieFile& file, FlicHeader& header);
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;
    ~RecordCursor();

    // Opens the file `name` for the cursor to own and reads its header
    // (OpenMovieFile). On a rejection, Header() holds what could be read and
    // OpenError() the system's reason for a file that could not be opened.
    OpenResult Open(const std::string& name);
    // The same over `size` bytes in memory (a movie read from standard input), which
    // must stay where they are while the cursor reads them.
    OpenResult OpenMemory(const std::uint8_t* bytes, std::size_t size);
    int OpenError() const { return openError_; }

    // Settles the header's variant-dependent values (FLI: `oframe1` becomes 128 and
    // `speed` milliseconds) and puts the cursor before record 0. Call it once a file
    // is open, before the first Next() (the header's values are settled only once;
    // a second call is Restart()). Over a movie in memory it only puts the cursor
    // before record 0.
    ReadStatus Start();

    // The header: speed in milliseconds and `oframe1` settled once Start() ran.
    const FlicHeader& Header() const { return *header_; }

    // Steps to the next record and makes it Record(). A failed read is returned with
    // Index() the record that failed, and nothing of it is held. The status is Ok
    // and Ended() true when the movie has no further record: past the last one
    // without a Wrap(), or at a ring frame that the file ends before (from then on
    // Ring() says so). With `loop`, that ring frame is passed over instead: the
    // movie goes on with record 0 (Laps() counts it), as a loaded movie without its
    // ring frame does.
    ReadStatus Next(bool loop = false);

    // After the movie's last record (the ring frame, or the last frame without it):
    // with `loop`, back to the loop's start (Rewind()); otherwise the movie has
    // ended. Before the last record, nothing happens.
    ReadStatus Wrap(bool loop);
    // Whether the movie ends after Record(): it has ended, or Record() is its last
    // record and Wrap(loop) would not go back (no `loop`, or a movie that cannot loop).
    // Asks without moving, so that a playback can decide when to go on.
    bool EndsAfter(bool loop) const;

    // Puts the cursor before the loop's start: record 1 with the ring frame, record
    // 0 without it (and for a movie that cannot loop). Counts a lap.
    ReadStatus Rewind();
    // Puts the cursor before record 0, as Start() left it; Laps() goes back to 0.
    ReadStatus Restart();

    // True when Next() may still give a record: not ended, and not past the last
    // record (as far as the ring frame is known: a file that ends before it is
    // found out only by the Next() that reaches it).
    bool HasNext() const;
    bool Ended() const { return ended_; }

    // The record the last Next() gave (or failed on), and its number.
    std::uint32_t Index() const { return index_; }
    const FrameRecord& Record() const;
    // From a file: frees the chunks of Record() at once (Next() would free them
    // anyway). Over a movie in memory: nothing, the store keeps its records.
    void ReleaseRecord();

    // Present, or how the file ended before its ring frame (known once reached).
    RingFrame Ring() const { return ring_; }
    // How many records one pass plays: `frames` + 1 with the ring frame, `frames`
    // without it (as far as it is known).
    std::uint32_t PlayedRecords() const { return zarvin::PlayedRecords(Header().frames, ring_); }
    // Whether the movie loops at all: it has frames besides its ring frame.
    bool CanLoop() const { return Header().frames > 0; }
    // How many times the cursor went back to the loop's start since Start().
    std::uint32_t Laps() const { return laps_; }
    bool FromFile() const { return file_ != nullptr; }

    // From a file: whether Next() takes its records from a thread that reads them ahead
    // (flic/record_read_ahead.h), so that reading and decoding overlap. For a walk
    // from start to end (export); it starts with the next Next(), and every Restart(),
    // Rewind() or Open() ends it and drops what it read (the walk then reads for
    // itself again until the next Next()). Only where the records average
    // kReadAheadRecordBytes or more, and where the thread can be had. Records, statuses
    // and ring-frame states are the same either way. Off by default.
    void SetReadAhead(bool on);

  private:
    // Makes the cursor the owner of a file that `open` opens into the own header.
    template <typename OpenFunction>
    OpenResult OpenOwned(OpenFunction open);
    // Positions the file (when there is one) before record `index`: 0 or 1.
    ReadStatus SeekRecord(std::uint32_t index);
    // Reads record next_ from the file; through the read-ahead when `ahead` and it is
    // wanted.
    ReadStatus ReadFromFile(bool ahead = false);
    ReadStatus TakeFromReadAhead();
    void StopReadAhead();

    const MovieStore* store_ = nullptr;
    MovieFile* file_ = nullptr;
    const FlicHeader* header_ = nullptr;
    FlicHeader* fileHeader_ = nullptr;  // from a file: the header Start() settles
    std::unique_ptr<MovieFile> ownedFile_;
    FlicHeader ownedHeader_{};
    std::unique_ptr<FrameRecord> record_;  // from a file: the one record held
    int openError_ = 0;
    bool started_ = false;
    bool ended_ = false;
    std::uint32_t index_ = 0;
    std::uint32_t next_ = 0;             // the record the next Next() gives
    std::uint64_t recordOneOffset_ = 0;  // 0 until record 1 was read from the file
    RingFrame ring_ = RingFrame::Present;
    std::uint32_t laps_ = 0;
    bool readAheadWanted_ = false;
    std::unique_ptr<RecordReadAhead> readAhead_;  // while it reads the file, only it does
};

}  // namespace zarvin
