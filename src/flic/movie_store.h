// SPDX-License-Identifier: MIT
// The movie store: a fixed table of frame records that holds a whole movie in memory,
// and the operations that open a FLIC file and read its frames into the table.
//
// Failures are values: an open is either accepted or rejected (OpenResult), a read
// either succeeds or carries a ReadStatus whose Message() is the text the user sees.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "flic/flic_layout.h"
#include "flic/read_status.h"

namespace zarvin {

inline constexpr std::uint16_t kMaxFrames = 4000;  // plus the ring frame
inline constexpr std::uint16_t kMaxChunks = 100;   // chunks in one frame
inline constexpr std::size_t kFrameTableSize = kMaxFrames + 1;
// The largest picture a header may ask for: 4096 x 4096 pixels. A header alone costs
// a few bytes, while its picture costs memory in the frame buffer, the movie window's
// bitmap and the exporter's image; beyond this a file is rejected like a wrong header.
inline constexpr std::uint32_t kMaxPicturePixels = 4096u * 4096u;

// The movie size before any movie has been accepted.
inline constexpr std::uint16_t kDefaultMovieWidth = 320;
inline constexpr std::uint16_t kDefaultMovieHeight = 240;

struct ChunkSlot {
    std::uint32_t size = 0;  // the chunk's size as read, header included
    std::uint16_t type = 0;
    std::unique_ptr<std::uint8_t[]> data;  // size - 6 bytes; none when size is 6

    std::size_t DataSize() const { return size >= kChunkHeaderSize ? size - kChunkHeaderSize : 0; }
};

struct FrameRecord {
    FrameHeader header{};
    std::array<ChunkSlot, kMaxChunks> slots;

    // Slots in use; never more than the record holds.
    std::uint16_t ChunkCount() const {
        return header.chunks < kMaxChunks ? header.chunks : kMaxChunks;
    }
};

enum class OpenResult : std::uint8_t {
    Opened,
    CannotOpen,       // the file could not be opened
    TooShort,         // fewer than 128 bytes
    BadMagic,         // neither FLI nor FLC
    TooManyFrames,    // `frames` above the store's limit
    PictureTooLarge,  // width x height above kMaxPicturePixels
    EmptyPicture,     // 0 x 0 pixels: nothing to show (OpenMovie only)
};

// Whether the file holds the ring frame, the record after the movie's last frame that
// turns the last picture back into the first. Some writers end the file right after
// the last frame; such a movie is played, looped and exported without it.
enum class RingFrame : std::uint8_t {
    Present,
    Missing,   // the file ends exactly where the ring frame would begin
    CutShort,  // the file ends inside the ring frame
};

// How many records a playback goes through before it ends or wraps: `frames` + 1
// with the ring frame, `frames` without it.
inline std::uint32_t PlayedRecords(std::uint16_t frames, RingFrame ring) {
    return frames + (ring == RingFrame::Present ? 1u : 0u);
}

struct MovieSize {
    std::uint16_t width = kDefaultMovieWidth;
    std::uint16_t height = kDefaultMovieHeight;
};

// A FLIC file open for reading: exact reads, explicit positioning, and its size, so
// that no read or allocation is attempted for more bytes than the file still holds.
// The file may also be bytes in memory (a movie read from standard input).
class MovieFile {
  public:
    MovieFile() = default;
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;
    ~MovieFile() { Close(); }

    bool Open(const std::string& name);
    // Reads the `size` bytes at `bytes`, which stay where they are until Close().
    void OpenMemory(const std::uint8_t* bytes, std::size_t size);
    bool IsOpen() const { return file_ != nullptr || memory_ != nullptr; }
    // The system's error number of the last Open that failed.
    int OpenError() const { return openError_; }
    void Close();

    ReadStatus Read(void* buffer, std::size_t count);
    ReadStatus Seek(std::uint64_t position);
    std::uint64_t Position() const { return position_; }
    std::uint64_t Size() const { return size_; }
    std::uint64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }

  private:
    std::FILE* file_ = nullptr;
    const std::uint8_t* memory_ = nullptr;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    int openError_ = 0;
};

// The frame table: 4001 records of 100 slots, reserved once.
class FrameTable {
  public:
    FrameTable() : records_(std::make_unique<FrameRecord[]>(kFrameTableSize)) {}
    FrameRecord& operator[](std::uint16_t index) { return records_[index]; }
    const FrameRecord& operator[](std::uint16_t index) const { return records_[index]; }

  private:
    std::unique_ptr<FrameRecord[]> records_;
};

// The movie held in memory and the header of the file opened last.
struct MovieStore {
    // What the file opened last held, even when it was rejected.
    FlicHeader header{};
    // The size of the movie accepted last (320 x 240 before any): what the movie window
    // is sized to. A rejected file leaves it as it was, whatever its header held.
    MovieSize movieSize;
    FrameTable frameTable;
    bool MovieLoaded = false;
    // Of the movie held or played last; set by ReadMovie and by playback from file.
    RingFrame ringFrame = RingFrame::Present;

    std::uint32_t PlayedRecords() const { return zarvin::PlayedRecords(header.frames, ringFrame); }
};

// Reads and validates the 128-byte header into `header` (zero-filled first, so a
// rejected file leaves what could be read). On OpenResult::Opened the file is open
// and positioned at offset 128; on any rejection it is closed.
OpenResult OpenMovieFile(const std::string& name, FlicHeader& header, MovieFile& file);
// The same for a movie held in memory (see MovieFile::OpenMemory).
OpenResult OpenMovieMemory(const std::uint8_t* bytes, std::size_t size, FlicHeader& header,
                           MovieFile& file);
// Whether a header that was read whole is accepted: its magic and the limits.
OpenResult CheckMovieHeader(const FlicHeader& header);

// Why a file was rejected, in a few words: the system's text for a file that could not
// be opened (`systemError`), else what is wrong with it ("not a FLIC file (...)"), the
// limits named by their constants. The player and zarvin-export both give this reason.
std::string RejectionReason(OpenResult result, int systemError);

// OpenMovieFile into the store's header, for the player: a picture of 0 x 0 pixels,
// which it could not show, is rejected too (EmptyPicture, the file closed). An
// accepted file's width and height become the movie size, a rejected one leaves it.
OpenResult OpenMovie(const std::string& name, MovieStore& store, MovieFile& file);

// Settles the values that depend on the variant (FLI: oframe1 := 128, speed to ms)
// and positions the file at the first frame.
ReadStatus SeekFirstFrame(MovieFile& file, FlicHeader& header);

// Reads the frame at the file's position into `record`, a frame of the movie whose
// header is `header`, and leaves the file right after the frame's last chunk, where the
// next frame begins; the frame's own size is not used for that. One exception, for
// Animator Pro, which writes the size of a picture stored whole (FLI_COPY) 2 short, as
// if the chunk's header were 4 bytes, and the frame's size right: a last FLI_COPY chunk
// that holds fewer bytes than the picture's pixels, in a frame whose size holds them
// all within the file, takes the frame's bytes up to its end, its `size` counting them.
// On failure every block allocated so far stays in its slot for the caller to release.
ReadStatus ReadFrame(MovieFile& file, const FlicHeader& header, FrameRecord& record);

// Reads record `index` of the movie whose header is `header`, as ReadFrame does, with
// one tolerance for the ring frame (record `frames` of a movie that has frames before
// it): when the file ends where the ring frame would begin, or inside it, the movie
// is taken without it. Then the status is Ok, `ring` says Missing or CutShort and the
// record holds nothing. In every other case `ring` is Present. A frame before the
// ring frame that ends early, or a ring frame that fails for another reason (a chunk
// size below 6, more than 100 chunks, a failed read), fails as in ReadFrame.
ReadStatus ReadRecord(MovieFile& file, const FlicHeader& header, std::uint32_t index,
                      FrameRecord& record, RingFrame& ring);

// Frees the data blocks of `record`; its header is left as it is.
void ReleaseFrameChunks(FrameRecord& record);

// Frees records 0 to header.frames and clears MovieLoaded; nothing when no movie is held.
void FreeMovie(MovieStore& store);

// The reading steps of a load after the header was accepted: seeks the first frame,
// reads records 0 to `frames` (ReadRecord: the ring frame may be missing, see
// `ringFrame`), closes the file and sets MovieLoaded. On failure the file is closed,
// every block allocated by this load is freed and MovieLoaded stays false.
ReadStatus ReadMovie(MovieStore& store, MovieFile& file);

}  // namespace zarvin
