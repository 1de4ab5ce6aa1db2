// SPDX-License-Identifier: MIT
// A window of an animation's frames that worker threads compress while the caller's
// thread works out the next ones, written in order by the caller's thread.
//
// The caller takes a free frame (Take), fills it from the pictures, which it decodes
// in order, and hands it over; a worker compresses it into its bytes with its own
// Compressor; the caller writes the frames done at the front of the window as it goes
// (Take, Flush). So a frame's bytes depend on what the caller put into it alone, and
// the output is the same whatever the number of workers. Memory: workers + 2 frames
// (fewer for frames so large that they would pass kWindowBytes together).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output_stream.h"

namespace zarvin::exporter {

class FrameWindow {
  public:
    struct Frame {
        virtual ~Frame() = default;
        std::vector<std::uint8_t> bytes;  // the compressed frame, as written
        bool done = false;                // with the window's lock
        bool failed = false;              // memory could not be had for it
    };
    // What a worker does to a frame; one for each worker, made on its thread.
    class Compressor {
      public:
        virtual ~Compressor() = default;
        // Replaces frame.bytes; false when memory could not be had. May throw
        // std::bad_alloc, which counts as false.
        virtual bool Compress(Frame& frame) = 0;
    };

    // The memory the window's frames may take together.
    static constexpr std::size_t kWindowBytes = std::size_t{128} << 20;

    // `what` names the frames in a failure ("GIF frames").
    FrameWindow(OutputStream& out, std::string what);
    // Drops the frames not yet written and ends the threads.
    ~FrameWindow();
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    // Makes the frames and starts the workers: WorkerCount() of them (at most 16),
    // fewer when frames of `frameBytes` (with a worker's share) would pass
    // kWindowBytes; from two such frames on, one worker and one frame, which the
    // caller then waits for frame by frame. A failure is ExportFailure::NoMemory.
    ExportResult Start(std::size_t frameBytes, const std::function<std::unique_ptr<Frame>()>& make,
                       std::function<std::unique_ptr<Compressor>()> compressor);

    // A free frame for the caller to fill, after writing the frames done meanwhile;
    // waits for the oldest while none is free. A failure is the output's, or
    // ExportFailure::NoMemory for a frame that could not be compressed.
    ExportResult Take(Frame*& frame);
    // Gives the frame taken to the workers.
    void HandOver(Frame* frame);
    // Waits for every frame handed over and writes them.
    ExportResult Flush();

  private:
    // Writes the frames done at the front; with `wait`, every frame handed over.
    ExportResult WriteDone(bool wait);
    void Work();
    void Stop();

    OutputStream& out_;
    std::string what_;
    std::function<std::unique_ptr<Compressor>()> compressor_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<std::thread> workers_;
    std::vector<Frame*> free_;  // the caller's

    std::mutex mutex_;
    std::condition_variable readyChanged_;  // a frame to compress, or stopping
    std::condition_variable doneChanged_;   // a frame compressed
    std::deque<Frame*> inOrder_;            // handed over, oldest first
    std::deque<Frame*> ready_;              // waiting for a worker
    bool stopping_ = false;
};

}  // namespace zarvin::exporter
