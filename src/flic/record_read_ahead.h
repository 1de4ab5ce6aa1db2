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
// The records pass from the thread to the cursor in batches (kReadAheadBatchBytes or
// kReadAheadBatchRecords), so that the two meet, and may wait for each other's lock,
// once for several records. The cursor passes the records it is done with back
// (Recycle), and the thread reads into them again, keeping their chunk buffers where
// they are large enough: chunk memory is then neither given back nor asked for record
// by record, and no thread frees what the other allocated.
//
// Memory: the thread reads on while the records handed over and not yet given out
// hold less than kReadAheadBytes and number fewer than kReadAheadQueued, and it makes
// at most kReadAheadRecords records in all (then it waits for one passed back). The
// lists that hold them have their room reserved when the read-ahead starts, so that
// nothing is allocated on the way but the records and their chunks (which fail as a
// read's "Out of memory", at their record).
//
// While the thread runs it alone touches the file. Stop() (and the destructor) ends
// it and drops what it read ahead; the file is then at no defined place, and the
// cursor seeks before its next read.
#pragma once

#include <atomic>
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
inline constexpr std::size_t kReadAheadBatchBytes = kReadAheadBytes / 8;
inline constexpr std::size_t kReadAheadBatchRecords = 32;
inline constexpr std::size_t kReadAheadQueued = 256;
inline constexpr std::size_t kReadAheadRecords = 2 * kReadAheadQueued + 2 * kReadAheadBatchRecords;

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
    // The record index the next Take() gives.
    std::uint32_t NextIndex() const { return nextIndex_; }
    // Ends the thread and drops the records read ahead.
    void Stop();

  private:
    // Throws std::bad_alloc or std::system_error (Begin catches them).
    RecordReadAhead(MovieFile& file, const FlicHeader& header, std::uint32_t first,
                    std::uint32_t end);
    void Run();
    // Under the lock: whether the thread must wait before it reads on.
    bool ReaderMustWait(bool haveRecord) const;
    static std::size_t Bytes(const FrameRecord& record);

    MovieFile& file_;
    const FlicHeader& header_;
    const std::uint32_t end_;
    std::uint32_t nextIndex_;

    std::mutex mutex_;
    std::condition_variable readerWakes_;  // room again, records passed back, or Stop()
    std::condition_variable takerWakes_;   // a batch, or the end of the reading
    // Guarded by mutex_:
    std::vector<ReadAheadRecord> queue_;                // handed over, not yet taken
    std::vector<std::unique_ptr<FrameRecord>> spares_;  // passed back, for the thread
    bool readerDone_ = false;
    bool stopping_ = false;
    bool readerWaits_ = false;
    bool takerWaits_ = false;

    // Bytes of the records handed over and not yet given out by Take().
    std::atomic<std::size_t> heldBytes_ = 0;

    // The thread's side:
    std::vector<ReadAheadRecord> batch_;              // read, not yet handed over
    std::vector<std::unique_ptr<FrameRecord>> pool_;  // to read into again
    std::size_t made_ = 0;                            // records made so far
    // The cursor's side:
    std::vector<ReadAheadRecord> taken_;  // the batch it gives out, from takenAt_ on
    std::size_t takenAt_ = 0;
    std::vector<std::unique_ptr<FrameRecord>> returned_;  // to pass back

    std::thread thread_;
};

}  // namespace zarvin
