// SPDX-License-Identifier: MIT
#include "flic/record_read_ahead.h"

#include <pthread.h>

#include <csignal>
#include <exception>
#include <new>
#include <utility>

#include "shared/scope_guard.h"

namespace zarvin {

RecordReadAhead::RecordReadAhead(MovieFile& file, const FlicHeader& header, std::uint32_t first,
                                 std::uint32_t end)
    : file_(file), header_(header), end_(end), nextIndex_(first), readerDone_(first >= end) {
    ready_.resize(kMostRecords);
    spares_.reserve(kMostRecords);
    if (readerDone_) return;
    // SIGINT and SIGTERM stay with the threads that decide when to stop; the thread
    // starts with them blocked.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const ScopeGuard restore([&previous] { pthread_sigmask(SIG_SETMASK, &previous, nullptr); });
    thread_ = std::thread([this, first] { Run(first); });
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

void RecordReadAhead::Run(std::uint32_t first) {
    std::unique_ptr<FrameRecord> spare;  // a record passed back, to read into next
    for (std::uint32_t index = first; index < end_; ++index) {
        ReadAheadRecord item;
        item.index = index;
        item.start = file_.Position();
        item.record =
            spare ? std::move(spare) : std::unique_ptr<FrameRecord>(new (std::nothrow) FrameRecord);
        if (!item.record) {
            item.status = ReadStatus{ReadError::OutOfMemory, 0};
        } else {
            item.status = ReadRecord(file_, header_, index, *item.record, item.ring);
            if (!item.status.Ok()) {
                ReleaseFrameChunks(*item.record);
                item.record->header.chunks = 0;
            }
            item.bytes = Bytes(*item.record);
        }
        const bool last = !item.status.Ok() || item.ring != RingFrame::Present || index + 1 == end_;

        std::unique_lock lock(mutex_);
        if (stopping_) return;
        const bool takerMayWait = readyCount_ == 0;
        readyBytes_ += item.bytes;
        ready_[(readyFirst_ + readyCount_++) % kMostRecords] = std::move(item);
        readerDone_ = last;
        if (takerMayWait) changed_.notify_one();
        if (last) return;
        if (readyBytes_ >= kReadAheadBytes) {
            changed_.wait(lock,
                          [this] { return stopping_ || readyBytes_ <= kReadAheadResumeBytes; });
            if (stopping_) return;
        }
        if (!spares_.empty()) {
            spare = std::move(spares_.back());
            spares_.pop_back();
        }
    }
}

bool RecordReadAhead::Take(ReadAheadRecord& next) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return readyCount_ > 0 || readerDone_; });
    if (readyCount_ == 0) return false;
    next = std::move(ready_[readyFirst_]);
    readyFirst_ = (readyFirst_ + 1) % kMostRecords;
    --readyCount_;
    const bool readerMayWait = readyBytes_ > kReadAheadResumeBytes;
    readyBytes_ -= next.bytes;
    // The thread waits for the records to be taken down to the resume mark: this take
    // is the one that reaches it.
    if (readerMayWait && readyBytes_ <= kReadAheadResumeBytes) changed_.notify_one();
    nextIndex_ = next.index + 1;
    return true;
}

void RecordReadAhead::Recycle(std::unique_ptr<FrameRecord> record) {
    if (!record) return;
    // Only the slots the next read may use keep their buffers.
    for (std::uint16_t k = record->ChunkCount(); k < kMaxChunks; ++k) record->slots[k].data.reset();
    std::lock_guard lock(mutex_);
    // Never more records than the byte bound lets the thread read before it waits;
    // beyond that (a cursor's own record, passed back once) the record goes.
    if (spares_.size() < kMostRecords) spares_.push_back(std::move(record));
}

void RecordReadAhead::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
    ready_.clear();
    readyCount_ = 0;
    readyBytes_ = 0;
    spares_.clear();
    readerDone_ = true;
}

}  // namespace zarvin
