// SPDX-License-Identifier: MIT
#include "flic/record_cursor.h"

namespace zarvin {

// Which pointers are set decides the kind of walk: with file_ set, records are read into record_;
// with only store_ set, index_ alone moves over the store's frame table. With no movie yet, the
// empty record gives Record() something to refer to.
RecordCursor::RecordCursor() : header_(&ownedHeader_), record_(std::make_unique<FrameRecord>()) {}

RecordCursor::RecordCursor(const MovieStore& store)
    : store_(&store), header_(&store.header), ring_(store.ringFrame) {}

RecordCursor::RecordCursor(MovieFile& file, FlicHeader& header)
    : file_(&file),
      header_(&header),
      fileHeader_(&header),
      record_(std::make_unique<FrameRecord>()) {}

RecordCursor::~RecordCursor() {
    StopReadAhead();
    if (record_) ReleaseFrameChunks(*record_);
}

void RecordCursor::SetReadAhead(bool on) {
    readAheadWanted_ = on;
    if (!on) StopReadAhead();
}

void RecordCursor::StopReadAhead() {
    readAhead_.reset();  // joins its thread and drops its records
}

template <typename OpenFunction>
OpenResult RecordCursor::OpenOwned(OpenFunction open) {
    // The thread reads through references to the file and header that `open` is about to fill
    // again, so it has to be gone first.
    StopReadAhead();
    if (record_) ReleaseFrameChunks(*record_);
    if (!ownedFile_) ownedFile_ = std::make_unique<MovieFile>();
    if (!record_) record_ = std::make_unique<FrameRecord>();  // it was over a store
    store_ = nullptr;
    file_ = ownedFile_.get();
    header_ = fileHeader_ = &ownedHeader_;
    started_ = ended_ = false;
    index_ = next_ = laps_ = 0;
    recordOneOffset_ = 0;
    ring_ = RingFrame::Present;
    const OpenResult result = open(ownedHeader_, *ownedFile_);
    openError_ = result == OpenResult::CannotOpen ? ownedFile_->OpenError() : 0;
    // With file_ null, SeekRecord() does nothing after a rejection, while header_ still points at
    // what was read.
    if (result != OpenResult::Opened) file_ = nullptr;
    return result;
}

OpenResult RecordCursor::Open(const std::string& name) {
    return OpenOwned(
        [&name](FlicHeader& header, MovieFile& file) { return OpenMovieFile(name, header, file); });
}

OpenResult RecordCursor::OpenMemory(const std::uint8_t* bytes, std::size_t size) {
    return OpenOwned([bytes, size](FlicHeader& header, MovieFile& file) {
        return OpenMovieMemory(bytes, size, header, file);
    });
}

ReadStatus RecordCursor::Start() {
    if (file_ != nullptr && !started_) {
        started_ = true;
        ReadStatus status = SeekFirstFrame(*file_, *fileHeader_);
        ended_ = false;
        index_ = next_ = laps_ = 0;
        return status;
    }
    started_ = true;
    return Restart();
}

ReadStatus RecordCursor::SeekRecord(std::uint32_t index) {
    if (file_ == nullptr) return {};
    StopReadAhead();
    if (index == 0) return file_->Seek(Header().oframe1);
    // Zero can mean unknown because a record that has been read leaves the file past its start.
    // This is the case when Rewind() comes before record 1 was ever reached.
    if (recordOneOffset_ == 0) {
        // Record 1 begins where record 0 ends: record 0 is read to find it.
        if (ReadStatus status = file_->Seek(Header().oframe1); !status.Ok()) return status;
        // ReadFromFile() moves index_ to 0; putting it back keeps Index() on the record the caller
        // was last given.
        const std::uint32_t given = index_;
        next_ = 0;
        if (ReadStatus status = ReadFromFile(); !status.Ok()) return status;
        ReleaseRecord();
        index_ = given;
        recordOneOffset_ = file_->Position();
        return {};
    }
    return file_->Seek(recordOneOffset_);
}

ReadStatus RecordCursor::Restart() {
    ended_ = false;
    index_ = next_ = laps_ = 0;
    if (file_ != nullptr) ReleaseRecord();
    return SeekRecord(0);
}

ReadStatus RecordCursor::Rewind() {
    ended_ = false;
    ++laps_;
    // With `frames` 10 and a ring frame, record 10 has already restored the first picture, so the
    // walk goes 10, 1, 2. Without it, the walk goes 9, 0, 1.
    const std::uint32_t start = ring_ == RingFrame::Present && CanLoop() ? 1 : 0;
    if (ReadStatus status = SeekRecord(start); !status.Ok()) return status;
    next_ = start;
    return {};
}

ReadStatus RecordCursor::ReadFromFile(bool ahead) {
    // Only Next() passes `ahead`. With `frames` 99 the file is divided by 100 records, so it must
    // hold at least 1,638,400 bytes.
    if (ahead && readAheadWanted_ && ReadAheadPays(file_->Size(), Header())) {
        if (!readAhead_) {
            readAhead_ = RecordReadAhead::Begin(*file_, Header(), next_, Header().frames + 1u);
            // No thread or no room for it: the walk reads in turn.
            if (!readAhead_) readAheadWanted_ = false;
        }
        // The two indexes part after a failed record: Take() has counted it, while next_ still
        // names it.
        if (readAhead_ && readAhead_->NextIndex() == next_) return TakeFromReadAhead();
        StopReadAhead();
    }
    index_ = next_;
    if (index_ == 1) recordOneOffset_ = file_->Position();
    RingFrame ring = RingFrame::Present;
    ReleaseFrameChunks(*record_);
    if (ReadStatus status = ReadRecord(*file_, Header(), index_, *record_, ring); !status.Ok()) {
        ReleaseFrameChunks(*record_);
        record_->header.chunks = 0;
        return status;
    }
    next_ = index_ + 1;
    // Only a missing ring frame is written here, so records read as Present on later laps do not
    // undo what PlayedRecords() depends on.
    if (ring != RingFrame::Present) ring_ = ring;
    return {};
}

ReadStatus RecordCursor::TakeFromReadAhead() {
    ReadAheadRecord item;
    if (!readAhead_->Take(item)) {
        // The thread has stopped after its last record, and the file is where that
        // read left it: the walk reads on for itself.
        StopReadAhead();
        // Called without `ahead`, so no new thread is begun and control cannot come back here.
        return ReadFromFile();
    }
    index_ = next_;
    // The thread may already be several records further on, so the offset comes from the item and
    // not from the file's position.
    if (index_ == 1) recordOneOffset_ = item.start;
    // The item has no record when the thread could not allocate one; the cursor then keeps its
    // own, which the failure branch below still needs.
    if (item.record) {
        readAhead_->Recycle(std::move(record_));
        record_ = std::move(item.record);
    }
    if (!item.status.Ok()) {
        record_->header.chunks = 0;
        return item.status;
    }
    next_ = index_ + 1;
    if (item.ring != RingFrame::Present) ring_ = item.ring;
    return {};
}

bool RecordCursor::HasNext() const {
    return !ended_ && next_ < PlayedRecords();
}

ReadStatus RecordCursor::Next(bool loop) {
    if (!HasNext()) {
        ended_ = true;
        return {};
    }
    if (file_ == nullptr) {
        index_ = next_++;
        return {};
    }
    if (ReadStatus status = ReadFromFile(true); !status.Ok()) return status;
    // With `frames` 10, a read of record 10 that finds no ring frame goes on below; records 0 to 9
    // of later laps return here although ring_ stays changed.
    if (ring_ == RingFrame::Present || index_ < Header().frames) return {};
    // The file ends before its ring frame: the last frame has been given. From here
    // on the movie goes without it, as a loaded one does.
    if (!loop) {
        ended_ = true;
        return {};
    }
    if (ReadStatus status = Rewind(); !status.Ok()) return status;
    // Rewind() has set next_ to 0, so this gives record 0. With `frames` 0 nothing is left to
    // play, and the call sets ended_ instead.
    return Next(false);
}

bool RecordCursor::EndsAfter(bool loop) const {
    return ended_ || (index_ + 1 == PlayedRecords() && !(loop && CanLoop()));
}

ReadStatus RecordCursor::Wrap(bool loop) {
    // index_ counts from 0: with 11 played records, only index 10 gets past this test.
    if (ended_ || index_ + 1 != PlayedRecords()) return {};
    if (EndsAfter(loop)) {
        ended_ = true;
        return {};
    }
    return Rewind();
}

const FrameRecord& RecordCursor::Record() const {
    if (file_ != nullptr || store_ == nullptr) return *record_;
    return store_->frameTable[static_cast<std::uint16_t>(index_)];
}

void RecordCursor::ReleaseRecord() {
    // A cursor over a store has no record_, so the store's chunks are left alone.
    if (record_) ReleaseFrameChunks(*record_);
}

}  // namespace zarvin
