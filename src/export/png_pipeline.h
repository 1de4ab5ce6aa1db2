// SPDX-License-Identifier: MIT
// The PNG pictures of an export, encoded and written on worker threads.
//
// The caller decodes the records in order and hands each picture over; a worker
// compresses it and writes it to its file while the next records are decoded. Small
// pictures travel in batches (up to kBatchPixels pixels, at most kFilterPeriod
// pictures), so that a worker is woken once for several of them. Only a few batches
// are held at once (the slots): handing over waits while all are taken, so memory
// stays at a few batches whatever the movie's length.
//
// The row filter: the first picture of every kFilterPeriod records is compressed
// with either filter and keeps the smaller; the pictures of the following period take
// the filter that won (those of the first period, the filter of record 0). Movies
// keep their kind of picture for long stretches, and a trial of every picture would
// double the work. The choice depends on the pictures alone, so an export writes the
// same bytes whatever the number of workers. A picture that repeats the one before it
// in its batch, to be written with the same filter, is not compressed again: its file
// is the same bytes (a.fli: 385 pictures, 167 different).
//
// Every file is written under a temporary name in the folder and renamed when
// complete: an open, one write, a close and the rename. After a failure the pictures
// that follow the failed one are not written (those already written are removed
// again), so the folder holds the records before the failure, as when the pictures
// are written one after the other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "movie_export.h"
#include "output_stream.h"
#include "png_encoder.h"

namespace zarvin::exporter {

class PngPipeline {
  public:
    // Pictures of width x height go to folder/PngName(index).
    PngPipeline(std::filesystem::path folder, std::uint16_t width, std::uint16_t height);
    PngPipeline(const PngPipeline&) = delete;
    PngPipeline& operator=(const PngPipeline&) = delete;
    // Drops the pictures not yet begun, waits for those in hand and ends the threads.
    ~PngPipeline();

    // Allocates the slots and starts the workers: WorkerCount() of them, fewer for
    // pictures so large that their slots would pass kPipelineBytes. A failure is
    // ExportFailure::NoMemory.
    ExportResult Start();

    // Takes a copy of record `index`'s picture and colours (records are handed over
    // 0, 1, 2, ... in order), waiting while every slot is taken. A batch goes to the
    // workers when full, or at Finish(). Once a picture has failed, returns that
    // failure (the first by record) and takes no more.
    ExportResult Submit(std::uint32_t index, const FrameBuffer& picture, const ColorTable& colors);

    // Hands over the batch begun and waits until every picture handed over is written;
    // the first failure by record.
    ExportResult Finish();

    // How many records, from record 0 on without a gap, are written.
    std::uint32_t Written() const;

    // The memory that the slots and the workers' buffers may take together.
    static constexpr std::size_t kPipelineBytes = std::size_t{128} << 20;
    // A batch holds as many pictures as fit in this many pixels: a power of two up to
    // kFilterPeriod, at least one (a.fli's 320 x 200: 8 pictures).
    static constexpr std::size_t kBatchPixels = std::size_t{1} << 19;
    static constexpr std::uint32_t kFilterPeriod = 16;

    // The pictures of a batch of pictures of width x height.
    static std::uint32_t BatchSize(std::uint16_t width, std::uint16_t height);

  private:
    struct Slot {
        std::uint32_t first = 0;  // the record of its first picture
        std::uint32_t count = 0;  // pictures held
        std::unique_ptr<std::uint8_t[]> scanlines;
        std::unique_ptr<ColorTable[]> colors;
    };

    void Work();
    // Queues the batch being filled, if any (with mutex_ held).
    void HandOver();
    // The filter for record `index`; waits until the period it follows is settled.
    PngRowFilter FilterFor(std::uint32_t index);
    void Completed(std::uint32_t index, ExportResult result);  // with mutex_ held
    void Stop();

    std::filesystem::path folder_;
    std::uint16_t width_, height_;
    std::uint32_t batch_;
    std::size_t scanlineBytes_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    Slot* filling_ = nullptr;  // the caller's, until handed over

    mutable std::mutex mutex_;
    std::condition_variable readyChanged_;   // a batch to work on, or stopping
    std::condition_variable doneChanged_;    // a slot freed, a failure, all written
    std::condition_variable filterChanged_;  // a period's filter settled
    std::vector<Slot*> free_;
    std::deque<Slot*> ready_;
    std::uint32_t inHand_ = 0;                 // handed over and not yet written or failed
    std::uint32_t written_ = 0;                // records 0 .. written_ - 1 are written
    std::vector<std::uint32_t> writtenAhead_;  // written records after a gap
    bool failed_ = false;
    ExportResult failure_;  // the failure of the lowest record, when failed_
    std::uint32_t failedIndex_ = 0;
    bool stopping_ = false;
    // The filter that won in each period's first picture; Smaller while not yet known.
    std::vector<PngRowFilter> decided_;
};

}  // namespace zarvin::exporter
