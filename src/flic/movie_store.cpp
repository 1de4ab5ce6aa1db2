// SPDX-License-Identifier: MIT
#include "flic/movie_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zarvin {

namespace {

ReadStatus Failure(ReadError error, int code = 0) {
    return ReadStatus{error, code};
}

// Callers set errno to 0 before the system call, so an old error is not reported; EIO stands in
// when the library sets none.
ReadStatus IoFailure() {
    return Failure(ReadError::Io, errno != 0 ? errno : EIO);
}

}  // namespace

// Whatever was open before is closed first, even if the new open fails. On success the size is
// taken from the system once, and Remaining() relies on it from then on.
bool MovieFile::Open(const std::string& name) {
    Close();
    errno = 0;
    file_ = std::fopen(name.c_str(), "rb");
    if (file_ == nullptr) {
        openError_ = errno != 0 ? errno : EIO;
        return false;
    }
    struct stat info {};
    if (fstat(fileno(file_), &info) != 0) {
        // Saved before Close(), because fclose may change errno.
        const int error = errno != 0 ? errno : EIO;
        Close();
        openError_ = errno = error;
        return false;
    }
    // Opening a directory for reading can succeed on POSIX systems and fail only at the first
    // read, so it is refused here with a clear error.
    if (S_ISDIR(info.st_mode)) {
        Close();
        openError_ = errno = EISDIR;  // errno too, for callers that read it
        return false;
    }
    openError_ = 0;
    size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    position_ = 0;
    return true;
}

void MovieFile::OpenMemory(const std::uint8_t* bytes, std::size_t size) {
    Close();
    // A non-null memory_ is what marks an in-memory movie as open. An empty movie given as a null
    // pointer therefore points here, and its reads report EndOfFile rather than a bad file.
    static constexpr std::uint8_t kNothing = 0;
    memory_ = bytes != nullptr ? bytes : &kNothing;
    size_ = size;
    position_ = 0;
    openError_ = 0;
}

// Can be called repeatedly. Memory given to OpenMemory is only forgotten, not freed, and
// openError_ is kept so that it can be read after a failed open.
void MovieFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    memory_ = nullptr;
    position_ = 0;
    size_ = 0;
}

// Succeeds only when all count bytes were read. On a short read the bytes that were there are in
// the buffer and the position has moved past them, which is how a cut header keeps its readable
// part.
ReadStatus MovieFile::Read(void* buffer, std::size_t count) {
    if (count == 0) return {};
    if (memory_ != nullptr) {
        // Remaining() is 0 when the position lies beyond the end, so memory_ + position_ is not
        // used then.
        const std::size_t got =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, Remaining()));
        if (got != 0) std::memcpy(buffer, memory_ + position_, got);
        position_ += got;
        return got == count ? ReadStatus{} : Failure(ReadError::EndOfFile);
    }
    if (file_ == nullptr) return Failure(ReadError::Io, EBADF);
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, count, file_);
    position_ += got;
    if (got == count) return {};
    // fread returns a short count both for an error and at the end of the file; ferror tells them
    // apart, and only the latter may excuse a ring frame.
    if (std::ferror(file_)) return IoFailure();
    return Failure(ReadError::EndOfFile);
}

ReadStatus MovieFile::Seek(std::uint64_t position) {
    if (memory_ != nullptr) {
        position_ = position;  // beyond the end, as in a file: the next read fails
        return {};
    }
    if (file_ == nullptr) return Failure(ReadError::Io, EBADF);
    errno = 0;
    if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) return IoFailure();
    position_ = position;
    return {};
}

OpenResult CheckMovieHeader(const FlicHeader& header) {
    if (header.magic != kFliMagic && header.magic != kFlcMagic) return OpenResult::BadMagic;
    if (header.frames > kMaxFrames) return OpenResult::TooManyFrames;
    // Widening first keeps the product in unsigned 32 bits, where even 65535 x 65535 fits; two
    // 16-bit values would otherwise multiply as int and could overflow. Exactly 4096 x 4096 is
    // still accepted.
    if (std::uint32_t{header.width} * header.height > kMaxPicturePixels)
        return OpenResult::PictureTooLarge;
    return OpenResult::Opened;
}

namespace {

// Reads and checks the header of a file just opened; closes it when it is rejected.
OpenResult ReadMovieHeader(FlicHeader& header, MovieFile& file) {
    // A short header keeps the bytes that could be read and zeros after them.
    errno = 0;
    // Stays the result for any failed read, an I/O error included.
    OpenResult result = OpenResult::TooShort;
    if (file.Read(&header, sizeof header).Ok()) result = CheckMovieHeader(header);
    if (result != OpenResult::Opened) file.Close();
    return result;
}

}  // namespace

OpenResult OpenMovieFile(const std::string& name, FlicHeader& header, MovieFile& file) {
    std::memset(&header, 0, sizeof header);
    if (!file.Open(name)) return OpenResult::CannotOpen;
    return ReadMovieHeader(header, file);
}

OpenResult OpenMovieMemory(const std::uint8_t* bytes, std::size_t size, FlicHeader& header,
                           MovieFile& file) {
    std::memset(&header, 0, sizeof header);
    file.OpenMemory(bytes, size);
    return ReadMovieHeader(header, file);
}

std::string RejectionReason(OpenResult result, int systemError) {
    switch (result) {
        case OpenResult::Opened:
            return {};
        case OpenResult::CannotOpen:
            return systemError != 0 ? std::strerror(systemError) : "cannot open the file";
        case OpenResult::TooShort:
            return "not a FLIC file (shorter than its " + std::to_string(sizeof(FlicHeader)) +
                   "-byte header)";
        case OpenResult::BadMagic:
            return "not a FLIC file (wrong magic number)";
        case OpenResult::TooManyFrames:
            return "more than " + std::to_string(kMaxFrames) + " frames";
        case OpenResult::PictureTooLarge:
            return "picture too large (more than " + std::to_string(kMaxPicturePixels) + " pixels)";
        case OpenResult::EmptyPicture:
            return "picture empty (0 x 0 pixels)";
    }
    return {};
}

OpenResult OpenMovie(const std::string& name, MovieStore& store, MovieFile& file) {
    const OpenResult result = OpenMovieFile(name, store.header, file);
    if (result != OpenResult::Opened) return result;
    if (store.header.width == 0 && store.header.height == 0) {
        file.Close();
        return OpenResult::EmptyPicture;
    }
    store.movieSize = {store.header.width, store.header.height};
    return result;
}

ReadStatus SeekFirstFrame(MovieFile& file, FlicHeader& header) {
    if (header.magic == kFliMagic) {
        // Takes the position as the start of the frames, so for an FLI file this must run right
        // after the header was read, when it is 128. Run it once per header read: a second call
        // would convert the speed again.
        header.oframe1 = static_cast<std::uint32_t>(file.Position());
        header.speed = FliSpeedToMilliseconds(header.speed);
    }
    return file.Seek(header.oframe1);
}

namespace {

// ReadFrame, telling besides whether a failure came from the file ending before the
// frame did (a header cut short, or a chunk running past the end).
ReadStatus ReadFrameNotingEnd(MovieFile& file, const FlicHeader& movie, FrameRecord& record,
                              bool& endedByFile) {
    endedByFile = false;
    const auto ended = [&endedByFile](ReadStatus status) {
        endedByFile = status.error == ReadError::EndOfFile;
        return status;
    };
    const std::uint64_t start = file.Position();
    if (ReadStatus status = file.Read(&record.header, sizeof record.header); !status.Ok()) {
        record.header.chunks = 0;  // nothing of this frame is held
        return ended(status);
    }
    if (record.header.chunks > kMaxChunks) {
        record.header.chunks = 0;
        return Failure(ReadError::TooManyChunks);
    }
    // Where the frame ends by its own size, when that is within the file (see
    // ReadFrame for when it counts).
    const std::uint64_t sizedEnd = start + record.header.size;
    const bool sizeFits = sizedEnd <= file.Size();
    const std::uint32_t pixels = std::uint32_t{movie.width} * movie.height;
    for (std::uint16_t k = 0; k < record.header.chunks; ++k) {
        ChunkSlot& slot = record.slots[k];
        std::uint8_t raw[kChunkHeaderSize];
        if (ReadStatus status = file.Read(raw, sizeof raw); !status.Ok()) return ended(status);
        const ChunkHeader chunk = ParseChunkHeader(raw);
        // A size below the header's own cannot describe a chunk; one that claims more
        // bytes than the file still holds cannot be read: both fail before allocating.
        // The slot's size is recorded only once its buffer holds that many bytes: a
        // record read into again (the read-ahead passes records back) keeps a buffer
        // that is large enough, and takes its size for what that buffer holds.
        if (chunk.size < kChunkHeaderSize) return Failure(ReadError::EndOfFile);
        std::size_t dataSize = chunk.size - kChunkHeaderSize;
        if (dataSize > file.Remaining()) return ended(Failure(ReadError::EndOfFile));
        if (k + 1 == record.header.chunks && chunk.type == FLI_COPY && dataSize < pixels &&
            sizeFits && sizedEnd >= file.Position() + pixels) {
            // A picture stored whole under a size that falls short of it, while the
            // frame's own size holds all of it (Animator Pro counts the chunk's header
            // as 4 bytes): its data run to the frame's end. That is at most the frame's
            // size less its headers, so the chunk's size still fits its 32 bits.
            dataSize = static_cast<std::size_t>(sizedEnd - file.Position());
        }
        const std::size_t held = slot.data ? slot.DataSize() : 0;
        if (dataSize > held) {
            slot.data.reset(new (std::nothrow) std::uint8_t[dataSize]);
            if (!slot.data) {
                slot.size = 0;
                return Failure(ReadError::OutOfMemory);
            }
        }
        slot.size = static_cast<std::uint32_t>(dataSize + kChunkHeaderSize);
        slot.type = chunk.type;
        if (dataSize == 0) continue;
        if (ReadStatus status = file.Read(slot.data.get(), dataSize); !status.Ok()) {
            return ended(status);
        }
    }
    return {};
}

}  // namespace

ReadStatus ReadFrame(MovieFile& file, const FlicHeader& header, FrameRecord& record) {
    bool endedByFile = false;
    return ReadFrameNotingEnd(file, header, record, endedByFile);
}

ReadStatus ReadRecord(MovieFile& file, const FlicHeader& header, std::uint32_t index,
                      FrameRecord& record, RingFrame& ring) {
    ring = RingFrame::Present;
    const bool ringFrame = index == header.frames && header.frames > 0;
    const bool atEnd = file.Remaining() == 0;
    bool endedByFile = false;
    ReadStatus status = ReadFrameNotingEnd(file, header, record, endedByFile);
    if (status.Ok() || !ringFrame || !endedByFile) return status;
    // Every picture of the movie has been read; the file just stops before the ring
    // frame is complete. What was read of it is dropped.
    ReleaseFrameChunks(record);
    record.header.chunks = 0;
    ring = atEnd ? RingFrame::Missing : RingFrame::CutShort;
    return {};
}

void ReleaseFrameChunks(FrameRecord& record) {
    // Slots that were never filled hold null, and resetting them does nothing, so a partly read
    // frame can be released too.
    const std::uint16_t count = record.ChunkCount();
    for (std::uint16_t k = 0; k < count; ++k) record.slots[k].data.reset();
}

// Uses header.frames to find the records, so call it before another file is opened into the store:
// OpenMovie replaces the header even when it rejects the file.
void FreeMovie(MovieStore& store) {
    if (!store.MovieLoaded) return;
    for (std::uint32_t index = 0; index <= store.header.frames; ++index) {
        ReleaseFrameChunks(store.frameTable[static_cast<std::uint16_t>(index)]);
    }
    store.MovieLoaded = false;
}

ReadStatus ReadMovie(MovieStore& store, MovieFile& file) {
    store.MovieLoaded = false;
    store.ringFrame = RingFrame::Present;
    ReadStatus status = SeekFirstFrame(file, store.header);
    std::uint32_t index = 0;
    // The bound is inclusive for the ring frame. index is also raised after a failing record, so
    // it ends one past it.
    for (; status.Ok() && index <= store.header.frames; ++index) {
        status = ReadRecord(file, store.header, index,
                            store.frameTable[static_cast<std::uint16_t>(index)], store.ringFrame);
    }
    file.Close();
    if (!status.Ok()) {
        // Records 0 to the failing one hold every block this load allocated.
        for (std::uint32_t i = 0; i < index && i <= store.header.frames; ++i) {
            ReleaseFrameChunks(store.frameTable[static_cast<std::uint16_t>(i)]);
        }
        return status;
    }
    // Set last, because FreeMovie takes it as proof that the whole table belongs to this header.
    store.MovieLoaded = true;
    return status;
}

}  // namespace zarvin
