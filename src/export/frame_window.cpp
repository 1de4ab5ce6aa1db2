// SPDX-License-Identifier: MIT
#include "frame_window.h"

#include <algorithm>
#include <new>

#include "worker_count.h"

namespace zarvin::exporter {

namespace {

// Passes a fixed set of frames round between the caller's thread and the workers: Take gives out a
// free one, HandOver queues it, Work compresses it, and WriteDone appends it to the output and
// frees it. The two queues, stopping_ and the done flag of a queued frame are guarded by mutex_;
// free_ belongs to the caller's thread and needs no lock. Each frame taken must be handed over
// before the next Take.
constexpr unsigned kMostWorkers = 16;

}  // namespace

FrameWindow::FrameWindow(OutputStream& out, std::string what) : out_(out), what_(std::move(what)) {}

FrameWindow::~FrameWindow() {
    Stop();
}

ExportResult FrameWindow::Start(std::size_t frameBytes,
                                const std::function<std::unique_ptr<Frame>()>& make,
                                std::function<std::unique_ptr<Compressor>()> compressor) {
    compressor_ = std::move(compressor);
    // Frames of 20 MiB make 6 affordable, hence at most 4 workers and 6 frames; at 100 MiB it is
    // one of each. The inner max avoids dividing by zero.
    const std::size_t affordable =
        std::max<std::size_t>(1, kWindowBytes / std::max<std::size_t>(1, frameBytes));
    const unsigned workers = static_cast<unsigned>(std::clamp<std::size_t>(
        std::min<std::size_t>(WorkerCount(), affordable > 2 ? affordable - 2 : 1), 1,
        kMostWorkers));
    const std::size_t count = std::min<std::size_t>(workers + 2, affordable);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            frames_.push_back(make());
            free_.push_back(frames_.back().get());
        }
    } catch (const std::bad_alloc&) {
        return Failure(ExportFailure::NoMemory, "", "the " + what_ + " waiting to be compressed");
    }
    // Fewer threads than asked for will do; none at all is the failure.
    if (StartWorkers(workers_, workers, [this] { Work(); }) == 0)
        return Failure(ExportFailure::NoMemory, "", "a thread to compress " + what_);
    return {};
}

ExportResult FrameWindow::Take(Frame*& frame) {
    if (ExportResult result = WriteDone(false); !result.Ok()) return result;
    while (free_.empty()) {
        {
            std::unique_lock lock(mutex_);
            // front() exists here: with none free and none held by the caller, all frames are in
            // inOrder_.
            doneChanged_.wait(lock, [this] { return inOrder_.front()->done; });
        }
        if (ExportResult result = WriteDone(false); !result.Ok()) return result;
    }
    frame = free_.back();
    free_.pop_back();
    frame->done = frame->failed = false;  // the caller's alone until handed over
    return {};
}

void FrameWindow::HandOver(Frame* frame) {
    {
        std::lock_guard lock(mutex_);
        inOrder_.push_back(frame);
        ready_.push_back(frame);
    }
    readyChanged_.notify_one();
}

ExportResult FrameWindow::Flush() {
    return WriteDone(true);
}

ExportResult FrameWindow::WriteDone(bool wait) {
    for (;;) {
        Frame* frame = nullptr;
        {
            std::unique_lock lock(mutex_);
            if (wait) {
                doneChanged_.wait(lock,
                                  [this] { return inOrder_.empty() || inOrder_.front()->done; });
            }
            if (inOrder_.empty() || !inOrder_.front()->done) return {};
            frame = inOrder_.front();
            inOrder_.pop_front();
        }
        // Written outside the lock: a done frame is no worker's.
        free_.push_back(frame);
        if (frame->failed) return Failure(ExportFailure::NoMemory, "", "the compressed " + what_);
        if (ExportResult result = out_.Append(frame->bytes.data(), frame->bytes.size());
            !result.Ok()) {
            return result;
        }
    }
}

void FrameWindow::Work() {
    std::unique_ptr<Compressor> compressor;
    try {
        compressor = compressor_();
    } catch (const std::bad_alloc&) {
        // Every frame it takes fails.
    }
    for (;;) {
        Frame* frame = nullptr;
        {
            std::unique_lock lock(mutex_);
            readyChanged_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
            // Tested before the queue, so stopping drops the frames still waiting.
            if (stopping_) return;
            frame = ready_.front();
            ready_.pop_front();
        }
        bool compressed = false;
        try {
            compressed = compressor != nullptr && compressor->Compress(*frame);
        } catch (const std::bad_alloc&) {
        }
        {
            // Setting done under the lock also makes the finished bytes visible to the caller's
            // thread.
            std::lock_guard lock(mutex_);
            frame->failed = !compressed;
            frame->done = true;
        }
        doneChanged_.notify_one();
    }
}

// The workers use the mutex and conditions, so they must be joined before the members are
// destroyed. Harmless when Start failed or never ran: there is nothing to join.
void FrameWindow::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    readyChanged_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

}  // namespace zarvin::exporter
