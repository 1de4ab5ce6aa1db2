// SPDX-License-Identifier: MIT
// Reading a movie's records ahead, on a thread of their own, for the record cursor
// (flic/record_cursor.h) when it walks a file from start to end (export): the file's
// bytes are copied into the records while the records before them are decoded.
//
// The thread reads with ReadRecord, record after record, exactly as the cursor would
// have: the same calls on the same file in the same order, so every rule of the walk
// stays where it is. It stops at the first record that fails or that the file ends
// before (a ring frame missing or cut short), and hands that over like the others.
//
// Locking: one mutex guards all that the two threads share (the records read and not
// yet taken, the records passed back, the bytes the first hold, the flags), and one
// condition variable wakes whichever of the two waits. Only one can be waiting at a
// time: the thread waits while the records not yet taken hold bytes (so there is one
// for the cursor to take), the cursor while there is none.
//
// Memory: the thread reads on while the records not yet taken hold less than
// kReadAheadBytes (a record counts its chunks' bytes and the record itself). Once
// there, it waits until the cursor has taken them down to kReadAheadResumeBytes, so
// that the two meet once for many records rather than for each. The cursor passes the
// records it is done with back (Recycle); the thread reads into them before it makes a
// new one, keeping their chunk buffers where they are large enough, so chunk memory is
// neither given back nor asked for record by record. Those passed back while the thread
// waited are what it then reads into, so the records not taken and those passed back
// together hold about kReadAheadBytes plus the record read last: about a megabyte
// plus a picture, whatever the movie's length. The room of both lists is reserved when
// the read-ahead starts (the byte count bounds how many records they can hold), so
// nothing is allocated on the way but records and their chunks, which fail as a read's
// "Out of memory", at their record.
//
// The thread starts with SIGINT and SIGTERM blocked: they stay with the threads that
// decide what to do about them. While it runs it alone touches the file. Stop() (and
// the destructor) ends it and drops what it read ahead; the file is then at no defined
// place, and the cursor seeks before its next read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "flic/movie_store.h"
#include "flic/read_status.h"

namespace zarvin {

inline constexpr std::size_t kReadAheadBytes = std::size_t{1} << 20;
inline constexpr std::size_t kReadAheadResumeBytes = kReadAheadBytes / 2;

// Reading ahead pays where records are large: a small one costs more to hand from
// thread to thread than to read (a movie of 3841 records of 250 bytes took 1.4 times
// as long). So the cursor reads ahead only where the records average this size.
inline constexpr std::uint64_t kReadAheadRecordBytes = 16 * 1024;

inline bool ReadAheadPays(std::uint64_t fileSize, const FlicHeader& header) {
    return fileSize / (std::uint64_t{header.frames} + 1u) >= kReadAheadRecordBytes;
}

// One record as the thread read it.
struct ReadAheadRecord {
    std::unique_ptr<FrameRecord> record;  // its chunks; none held when `status` failed
    ReadStatus status;
    RingFrame ring = RingFrame::Present;
    std::uint32_t index = 0;
    std::uint64_t start = 0;  // the file's position before it
    std::size_t bytes = 0;    // what it holds, as the read-ahead's bound counts it
};

class RecordReadAhead {
  public:
    // Starts reading records `first` to `end` - 1 of the movie in `file`, which is
    // positioned before record `first`; `file` and `header` must outlive the
    // read-ahead. Nothing when the room for its lists or its thread cannot be had.
    static std::unique_ptr<RecordReadAhead> Begin(MovieFile& file, const FlicHeader& header,
                                                  std::uint32_t first, std::uint32_t end);
    RecordReadAhead(const RecordReadAhead&) = delete;
    RecordReadAhead& operator=(const RecordReadAhead&) = delete;
    ~RecordReadAhead();

    // The next record, waiting for it to be read. False once the records are all
    // taken, the last of them a failure or a ring frame the file ends before.
    bool Take(ReadAheadRecord& next);
    // Passes a record the cursor is done with back, to be read into again.
    void Recycle(std::unique_ptr<FrameRecord> record);
    // The record index the next Take() gives (the cursor's side only).
    std::uint32_t NextIndex() const { return nextIndex_; }
    // Ends the thread and drops the records read ahead.
    void Stop();

    // The most records the lists can hold: the bytes the thread reads on below, in
    // records of no chunk bytes, and the record that passes the bound.
    static constexpr std::size_t kMostRecords = kReadAheadBytes / sizeof(FrameRecord) + 2;

  private:
    // Throws std::bad_alloc or std::system_error (Begin catches them).
    RecordReadAhead(MovieFile& file, const FlicHeader& header, std::uint32_t first,
                    std::uint32_t end);
    // The thread: reads records `first` on.
    void Run(std::uint32_t first);
    static std::size_t Bytes(const FrameRecord& record);

    MovieFile& file_;
    const FlicHeader& header_;
    const std::uint32_t end_;
    std::uint32_t nextIndex_;  // the cursor's side

    std::mutex mutex_;
    std::condition_variable changed_;  // a record read, the bytes taken down, Stop()
    // Guarded by mutex_:
    std::vector<ReadAheadRecord> ready_;  // a ring of kMostRecords: read, not yet taken
    std::size_t readyFirst_ = 0;
    std::size_t readyCount_ = 0;
    std::size_t readyBytes_ = 0;                        // what the records in ready_ hold
    std::vector<std::unique_ptr<FrameRecord>> spares_;  // passed back, to read into
    bool readerDone_ = false;                           // ready_ holds the last record
    bool stopping_ = false;

    std::thread thread_;
};

}  // namespace zarvin
