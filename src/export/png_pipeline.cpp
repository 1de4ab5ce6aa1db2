// SPDX-License-Identifier: MIT
#include "png_pipeline.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "png_encoder.h"
#include "worker_count.h"

namespace zarvin::exporter {

namespace {

// Encodes pictures and writes them as PNG files on several threads while the caller goes on
// decoding. Start makes the slots and workers; Submit copies a picture into a free slot and queues
// it; a worker encodes it, gives the slot back and writes the file; Finish waits for the rest. One
// mutex guards the queues, counters, filter decisions and failure, and one condition variable
// announces their changes. Records have to be submitted in ascending order, because both the queue
// and the filter decisions build on it.
constexpr unsigned kMostWorkers = 16;

}  // namespace

std::uint32_t PngPipeline::BatchSize(std::uint16_t width, std::uint16_t height) {
    const std::size_t pixels = std::max<std::size_t>(1, std::size_t{width} * height);
    std::uint32_t size = 1;
    while (size < kFilterPeriod && pixels * size * 2 <= kBatchPixels) size *= 2;
    return size;
}

PngPipeline::PngPipeline(std::filesystem::path folder, std::uint16_t width, std::uint16_t height)
    : folder_(std::move(folder)),
      width_(width),
      height_(height),
      batch_(BatchSize(width, height)),
      scanlineBytes_(PngEncoder::ScanlineBytes(width, height)) {}

PngPipeline::~PngPipeline() {
    Stop();
}

ExportResult PngPipeline::Start() {
    // Each worker holds a slot and its encoder's two outputs, each up to about a
    // picture's size; two more slots let the caller decode ahead.
    const std::size_t slotBytes = scanlineBytes_ * batch_;
    const std::size_t affordable = kPipelineBytes / (slotBytes + 2 * scanlineBytes_);
    const unsigned workers = static_cast<unsigned>(std::clamp<std::size_t>(
        std::min<std::size_t>(WorkerCount(), affordable > 2 ? affordable - 2 : 1), 1,
        kMostWorkers));
    slots_.resize(workers + 2);
    for (Slot& slot : slots_) {
        slot.scanlines.reset(new (std::nothrow) std::uint8_t[slotBytes]);
        slot.colors.reset(new (std::nothrow) ColorTable[batch_]);
        if (!slot.scanlines || !slot.colors) {
            return Failure(ExportFailure::NoMemory, "",
                           "the pictures waiting to be written as PNG, " + std::to_string(width_) +
                               " x " + std::to_string(height_) + " pixels each");
        }
        free_.push_back(&slot);
    }

    StartWorkers(workers_, workers, [this] { Work(); });
    if (workers_.empty()) return Failure(ExportFailure::NoMemory, "", "a thread to write PNG");
    return {};
}

ExportResult PngPipeline::Submit(std::uint32_t index, const FrameBuffer& picture,
                                 const ColorTable& colors) {
    if (filling_ == nullptr) {
        std::unique_lock lock(mutex_);
        doneChanged_.wait(lock, [this] { return failed_ || !free_.empty(); });
        if (failed_) return failure_;
        filling_ = free_.back();
        free_.pop_back();
        filling_->first = index;
        filling_->count = 0;
    }
    if (index % kFilterPeriod == 0) {
        std::lock_guard lock(mutex_);
        decided_.resize(index / kFilterPeriod + 1, PngRowFilter::Smaller);
    }
    // The batch is the caller's alone until it is queued.
    Slot& slot = *filling_;
    PngEncoder::CopyScanlines(picture, slot.scanlines.get() + slot.count * scanlineBytes_);
    slot.colors[slot.count] = colors;
    if (++slot.count == batch_) {
        {
            std::lock_guard lock(mutex_);
            HandOver();
        }
        readyChanged_.notify_one();
    }
    return {};
}

void PngPipeline::HandOver() {
    if (filling_ == nullptr) return;
    ready_.push_back(filling_);
    inHand_ += filling_->count;
    filling_ = nullptr;
}

ExportResult PngPipeline::Finish() {
    std::unique_lock lock(mutex_);
    if (filling_ != nullptr) {
        HandOver();
        readyChanged_.notify_one();
    }
    doneChanged_.wait(lock, [this] { return inHand_ == 0; });
    return failed_ ? failure_ : ExportResult{};
}

std::uint32_t PngPipeline::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

void PngPipeline::Completed(std::uint32_t index, ExportResult result) {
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
        bool skip = false;  // whether the next picture is dropped
        {
            std::unique_lock lock(mutex_);
            readyChanged_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
            if (ready_.empty()) return;
            slot = ready_.front();
            ready_.pop_front();
            skip = stopping_ || (failed_ && slot->first > failedIndex_);
        }
        // Which pictures repeat the one before them (looked at before the rows are
        // filtered in place): the same rows through the same filter are the same file,
        // so a still stretch of a movie is compressed once a batch.
        std::array<bool, kFilterPeriod> repeats{};
        for (std::uint32_t k = 1; k < slot->count; ++k) {
            const std::uint8_t* rows = slot->scanlines.get() + k * scanlineBytes_;
            repeats[k] =
                std::memcmp(rows, rows - scanlineBytes_, scanlineBytes_) == 0 &&
                std::memcmp(&slot->colors[k], &slot->colors[k - 1], sizeof(ColorTable)) == 0;
        }
        std::optional<PngRowFilter> previous;  // the filter of the file `png` holds
        for (std::uint32_t k = 0; k < slot->count; ++k) {
            const std::uint32_t index = slot->first + k;
            if (skip) {
                previous.reset();
                {
                    std::lock_guard lock(mutex_);
                    --inHand_;
                    // The first picture of a period that is dropped settles it all the same.
                    if (index % kFilterPeriod == 0)
                        decided_[index / kFilterPeriod] = PngRowFilter::None;
                }
                filterChanged_.notify_all();
                continue;
            }
            const PngRowFilter filter = FilterFor(index);
            std::optional<PngRowFilter> written;
            // (A period's first picture, whose filter is tried, always is compressed:
            // `previous` is None or Up.)
            if (repeats[k] && previous == filter) {
                written = filter;  // `png` holds this picture's file already
            } else {
                written = encoder.EncodeScanlines(slot->scanlines.get() + k * scanlineBytes_,
                                                  width_, height_, slot->colors[k], filter, png);
            }
            previous = written;
            if (filter == PngRowFilter::Smaller) {
                // A failed trial still settles the period, so that no picture waits on it.
                {
                    std::lock_guard lock(mutex_);
                    decided_[index / kFilterPeriod] = written.value_or(PngRowFilter::None);
                }
                filterChanged_.notify_all();
            }
            ExportResult result =
                written ? WriteWholeFile(folder_ / PngName(index), png.data(), png.size())
                        : Failure(ExportFailure::NoMemory, "", "the PNG compressor");
            std::lock_guard lock(mutex_);
            --inHand_;
            Completed(index, std::move(result));
            skip = stopping_ || failed_;  // the next record comes after a failed one
        }
        {
            std::lock_guard lock(mutex_);
            free_.push_back(slot);
        }
        doneChanged_.notify_all();
    }
}

PngRowFilter PngPipeline::FilterFor(std::uint32_t index) {
    const std::uint32_t period = index / kFilterPeriod;
    if (index % kFilterPeriod == 0) return PngRowFilter::Smaller;
    const std::uint32_t from = period == 0 ? 0 : period - 1;
    std::unique_lock lock(mutex_);
    filterChanged_.wait(lock, [this, from] { return decided_[from] != PngRowFilter::Smaller; });
    return decided_[from];
}

void PngPipeline::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    readyChanged_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

}  // namespace zarvin::exporter
