// SPDX-License-Identifier: MIT
// The GIF animation writer: GIF89a, a global colour table of the first frame's
// palette, a local table only for a frame whose palette differs from it, and each
// frame only the area that changed since the previous one (pixels that stayed inside
// it made transparent when an index is free for that and it pays). Frames are left in
// place (disposal 1). The bytes are those giflib wrote for the same frames.
//
// The caller's thread works out each frame's area, colour table and delay from the
// pictures in order and copies the area, and the previous picture's, into a slot;
// worker threads choose its transparent index and compress it (GifLzw), and the
// caller's thread writes the frames in order as they are done. A frame's bytes depend
// on its slot alone, so the file is the same whatever the number of workers. Memory:
// workers + 2 slots, each up to about five pictures' bytes with its worker's share
// (kPipelineBytes bounds them together: fewer workers, and from about 3660 x 3660 on
// one worker and one slot, for pictures so large that their slots would pass it).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "animation.h"

namespace zarvin::exporter {

class GifEncoder final : public AnimationEncoder {
  public:
    explicit GifEncoder(OutputStream& out);
    // Drops the frames not yet written and ends the threads.
    ~GifEncoder() override;
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // Allocates the slots and starts the workers (WorkerCount(), at most 16).
    ExportResult Begin(const AnimationHeader& header) override;
    ExportResult Frame(const FrameBuffer& picture, const ColorTable& colors) override;
    ExportResult Finish() override;

    // The memory that the slots may take together.
    static constexpr std::size_t kPipelineBytes = std::size_t{128} << 20;

  private:
    struct Slot {
        std::uint32_t index = 0;
        Area area;
        bool previous = false;  // the area of the previous picture is held
        bool local = false;     // the frame carries its colour table
        int transparent = -1;   // chosen by the worker unless set (an unchanged frame)
        std::uint16_t delay = 0;
        ColorTable colors{}, previousColors{};
        std::vector<std::uint8_t> pixels, previousPixels;  // the area's rows
        std::vector<std::uint8_t> bytes;                   // the frame, once compressed
        bool done = false;
        bool failed = false;  // memory for its bytes could not be had
    };

    void Work();
    // Writes the frames that are done, in order; with `wait`, waits for each one
    // handed over until none is left. A slot is free again once written.
    ExportResult WriteDone(bool wait);
    ExportResult Written(Slot* slot);
    void Stop();

    OutputStream& out_;
    AnimationHeader header_;
    ChangeTracker tracker_;
    ColorTable global_{};
    std::uint32_t index_ = 0;

    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable readyChanged_;  // a frame to compress, or stopping
    std::condition_variable doneChanged_;   // the oldest frame handed over is done
    std::vector<Slot*> free_;               // the caller's
    std::deque<Slot*> inOrder_;             // handed over, oldest first (the caller's)
    std::deque<Slot*> ready_;               // waiting for a worker
    bool stopping_ = false;
};

}  // namespace zarvin::exporter
