// SPDX-License-Identifier: MIT
#include "flic/record_read_ahead.h"

#include <exception>
#include <new>
#include <utility>

namespace zarvin {

RecordReadAhead::RecordReadAhead(MovieFile& file, const FlicHeader& header, std::uint32_t first,
                                 std::uint32_t end)
    : file_(file), header_(header), end_(end), nextIndex_(first) {
    // No record is in more than one list, and there are never more than the
    // kReadAheadRecords the thread makes and the one the cursor brought (it passes that
    // back too), so no list outgrows its room.
    for (auto* list : {&queue_, &batch_, &taken_}) list->reserve(kReadAheadRecords + 1);
    for (auto* list : {&spares_, &pool_, &returned_}) list->reserve(kReadAheadRecords + 1);
    thread_ = std::thread([this] { Run(); });
}

std::unique_ptr<RecordReadAhead> RecordReadAhead::Begin(MovieFile& file, const FlicHeader& header,
                                                        std::uint32_t first, std::uint32_t end) {
    try {
        return std::unique_ptr<RecordReadAhead>(new RecordReadAhead(file, header, first, end));
    } catch (const std::exception&) {
        return nullptr;
    }
}

RecordReadAhead::~RecordReadAhead() {
    Stop();
}

std::size_t RecordReadAhead::Bytes(const FrameRecord& record) {
    std::size_t bytes = sizeof record;
    for (std::uint16_t k = 0; k < record.ChunkCount(); ++k) bytes += record.slots[k].DataSize();
    return bytes;
}

bool RecordReadAhead::ReaderMustWait(bool haveRecord) const {
    if (stopping_) return false;
    return heldBytes_ >= kReadAheadBytes || queue_.size() >= kReadAheadQueued ||
           (!haveRecord && spares_.empty());
}

void RecordReadAhead::Run() {
    std::size_t batchBytes = 0;
    for (std::uint32_t index = nextIndex_; index < end_; ++index) {
        ReadAheadRecord item;
        item.index = index;
        item.start = file_.Position();
        if (!pool_.empty()) {
            item.record = std::move(pool_.back());
            pool_.pop_back();
        } else {
            item.record.reset(new (std::nothrow) FrameRecord);
            ++made_;
        }
        if (!item.record) {
            item.status = ReadStatus{ReadError::OutOfMemory, 0};
        } else {
            item.status = ReadRecord(file_, header_, index, *item.record, item.ring);
            if (!item.status.Ok()) {
                ReleaseFrameChunks(*item.record);
                item.record->header.chunks = 0;
            }
        }
        const bool last = !item.status.Ok() || item.ring != RingFrame::Present;
        item.bytes = item.record ? Bytes(*item.record) : 0;
        batchBytes += item.bytes;
        batch_.push_back(std::move(item));
        const bool haveRecord = !pool_.empty() || made_ < kReadAheadRecords;
        if (!last && index + 1 < end_ && haveRecord && batchBytes < kReadAheadBatchBytes &&
            batch_.size() < kReadAheadBatchRecords) {
            continue;
        }

        std::unique_lock lock(mutex_);
        if (stopping_) break;
        for (ReadAheadRecord& handed : batch_) queue_.push_back(std::move(handed));
        batch_.clear();
        heldBytes_ += batchBytes;
        batchBytes = 0;
        if (takerWaits_) takerWakes_.notify_one();
        if (last) break;
        while (ReaderMustWait(haveRecord)) {
            readerWaits_ = true;
            readerWakes_.wait(lock);
            readerWaits_ = false;
        }
        if (stopping_) break;
        for (std::unique_ptr<FrameRecord>& spare : spares_) pool_.push_back(std::move(spare));
        spares_.clear();
    }
    std::lock_guard lock(mutex_);
    readerDone_ = true;
    if (takerWaits_) takerWakes_.notify_one();
}

bool RecordReadAhead::Take(ReadAheadRecord& next) {
    if (takenAt_ == taken_.size()) {
        taken_.clear();
        takenAt_ = 0;
        std::unique_lock lock(mutex_);
        for (std::unique_ptr<FrameRecord>& used : returned_) spares_.push_back(std::move(used));
        returned_.clear();
        while (queue_.empty() && !readerDone_) {
            if (readerWaits_) readerWakes_.notify_one();
            takerWaits_ = true;
            takerWakes_.wait(lock);
            takerWaits_ = false;
        }
        if (queue_.empty()) return false;
        taken_.swap(queue_);
        if (readerWaits_) readerWakes_.notify_one();
    }
    next = std::move(taken_[takenAt_++]);
    nextIndex_ = next.index + 1;
    const std::size_t bytes = next.bytes;
    const std::size_t before = heldBytes_.fetch_sub(bytes);
    // The reader goes on once half of what it may hold has been taken, so that it is
    // woken once for many records rather than for each. It waits under the lock, and
    // the lock is taken after the count has fallen: the wake cannot pass it by.
    if (before >= kReadAheadBytes / 2 && before - bytes < kReadAheadBytes / 2) {
        std::lock_guard lock(mutex_);
        if (readerWaits_) readerWakes_.notify_one();
    }
    return true;
}

void RecordReadAhead::Recycle(std::unique_ptr<FrameRecord> record) {
    if (!record) return;
    // Only the slots the next read may use keep their buffers.
    for (std::uint16_t k = record->ChunkCount(); k < kMaxChunks; ++k) record->slots[k].data.reset();
    returned_.push_back(std::move(record));
}

void RecordReadAhead::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        readerWakes_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    queue_.clear();
    batch_.clear();
    taken_.clear();
    takenAt_ = 0;
    spares_.clear();
    pool_.clear();
    returned_.clear();
    heldBytes_ = 0;
}

}  // namespace zarvin
