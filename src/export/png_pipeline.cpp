// SPDX-License-Identifier: MIT
#include "png_pipeline.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "png_encoder.h"

namespace zarvin::exporter {

namespace {

constexpr unsigned kMostWorkers = 16;

unsigned ProcessorsAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

PngPipeline::PngPipeline(std::filesystem::path folder, std::uint16_t width, std::uint16_t height)
    : folder_(std::move(folder)), width_(width), height_(height) {}

PngPipeline::~PngPipeline() {
    Stop();
}

ExportResult PngPipeline::Start() {
    // Each worker holds a slot and its encoder's two outputs, each up to about a slot's
    // size; two more slots let the caller decode ahead.
    const std::size_t slotBytes = PngEncoder::ScanlineBytes(width_, height_);
    const std::size_t affordable = kPipelineBytes / slotBytes;
    const unsigned workers = static_cast<unsigned>(std::clamp<std::size_t>(
        std::min<std::size_t>(ProcessorsAllowed(), affordable > 2 ? (affordable - 2) / 3 : 1), 1,
        kMostWorkers));
    slots_.resize(workers + 2);
    for (Slot& slot : slots_) {
        slot.scanlines.reset(new (std::nothrow) std::uint8_t[slotBytes]);
        if (!slot.scanlines) {
            return Failure(ExportFailure::NoMemory, "",
                           "the pictures waiting to be written as PNG, " + std::to_string(width_) +
                               " x " + std::to_string(height_) + " pixels each");
        }
        free_.push_back(&slot);
    }

    // SIGINT and SIGTERM stay with the caller's thread, which decides when to stop;
    // the workers start with them blocked.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // the workers started so far do the work
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (workers_.empty()) return Failure(ExportFailure::NoMemory, "", "a thread to write PNG");
    return {};
}

ExportResult PngPipeline::Submit(std::uint32_t index, const FrameBuffer& picture,
                                 const ColorTable& colors) {
    Slot* slot = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
        if (failed_) return failure_;
        slot = free_.back();
        free_.pop_back();
    }
    // The slot is the caller's alone until it is queued.
    slot->index = index;
    if (index % kFilterPeriod == 0) {
        std::lock_guard lock(mutex_);
        decided_.resize(index / kFilterPeriod + 1, PngRowFilter::Smaller);
    }
    PngEncoder::CopyScanlines(picture, slot->scanlines.get());
    slot->colors = colors;
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(slot);
        ++inHand_;
    }
    changed_.notify_all();
    return {};
}

ExportResult PngPipeline::Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inHand_ == 0; });
    return failed_ ? failure_ : ExportResult{};
}

std::uint32_t PngPipeline::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

void PngPipeline::Completed(std::uint32_t index, ExportResult result) {
    --inHand_;
    if (!result.Ok()) {
        if (!failed_ || index < failedIndex_) {
            failed_ = true;
            failedIndex_ = index;
            failure_ = std::move(result);
        }
    } else if (index == written_) {
        ++written_;
        for (auto next = std::find(writtenAhead_.begin(), writtenAhead_.end(), written_);
             next != writtenAhead_.end();
             next = std::find(writtenAhead_.begin(), writtenAhead_.end(), written_)) {
            writtenAhead_.erase(next);
            ++written_;
        }
    } else {
        writtenAhead_.push_back(index);
    }
    if (failed_) {
        // Records after the failed one leave no file.
        std::erase_if(writtenAhead_, [this](std::uint32_t ahead) {
            if (ahead < failedIndex_) return false;
            std::error_code ignored;
            std::filesystem::remove(folder_ / PngName(ahead), ignored);
            return true;
        });
    }
}

void PngPipeline::Work() {
    PngEncoder encoder;
    std::vector<std::uint8_t> png;
    for (;;) {
        Slot* slot = nullptr;
        bool skip = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
            if (ready_.empty()) return;
            slot = ready_.front();
            ready_.pop_front();
            skip = stopping_ || (failed_ && slot->index > failedIndex_);
            // The first picture of a period that is dropped settles it all the same.
            if (skip && slot->index % kFilterPeriod == 0) {
                decided_[slot->index / kFilterPeriod] = PngRowFilter::None;
            }
        }
        const std::uint32_t index = slot->index;
        const PngRowFilter filter = skip ? PngRowFilter::None : FilterFor(index);
        std::optional<PngRowFilter> written;
        if (!skip) {
            written = encoder.EncodeScanlines(slot->scanlines.get(), width_, height_, slot->colors,
                                              filter, png);
        }
        const bool encoded = skip || written.has_value();
        {
            std::lock_guard lock(mutex_);
            free_.push_back(slot);
            if (filter == PngRowFilter::Smaller) {
                // A failed trial still settles the period, so that no picture waits on it.
                decided_[index / kFilterPeriod] = written.value_or(PngRowFilter::None);
            }
        }
        changed_.notify_all();

        ExportResult result;
        if (!encoded) {
            result = Failure(ExportFailure::NoMemory, "", "the PNG compressor");
        } else if (!skip) {
            result = WriteWholeFile(folder_ / PngName(index), png.data(), png.size());
        }
        {
            std::lock_guard lock(mutex_);
            if (skip) {
                --inHand_;
            } else {
                Completed(index, std::move(result));
            }
        }
        changed_.notify_all();
    }
}

PngRowFilter PngPipeline::FilterFor(std::uint32_t index) {
    const std::uint32_t period = index / kFilterPeriod;
    if (index % kFilterPeriod == 0) return PngRowFilter::Smaller;
    const std::uint32_t from = period == 0 ? 0 : period - 1;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, from] { return decided_[from] != PngRowFilter::Smaller; });
    return decided_[from];
}

void PngPipeline::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

}  // namespace zarvin::exporter
