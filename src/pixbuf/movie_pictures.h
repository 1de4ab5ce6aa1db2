// SPDX-License-Identifier: MIT
// A movie for the image loader: its file's bytes held in memory, checked once from
// end to end, and its pictures decoded one at a time as a viewer asks for them.
//
// Bad data: the bytes are taken in as they arrive (MovieBytes); the header is checked
// as soon as its 128 bytes are there and a refused one ends the loading at once, and no
// more than kMaxStreamBytes are held. A movie is accepted (MovieSurvey) only once
// every record up to the ring frame has been read (a file that ends where the ring
// frame would begin, or inside it, is a movie without one); the failure of any read is
// the loader's error, with the text the player shows. Decoding follows the decoder's
// policy (flic/frame_decoder.h): it cannot fail on bad chunk data.
//
// Memory: the file's bytes, and per MoviePictures one picture of indices and one
// record's chunks; never a movie of decoded pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/movie_store.h"
#include "flic/record_cursor.h"
#include "movie_timeline.h"

namespace zarvin::pixbuf {

// Why a movie was not loaded, and which kind of failure that was.
struct LoadError {
    enum class Kind : std::uint8_t { None, Corrupt, NoMemory };
    Kind kind = Kind::None;
    std::string text;  // what the user reads

    bool Failed() const { return kind != Kind::None; }
};

// The bytes of a movie as they arrive.
class MovieBytes {
  public:
    // Takes `count` more bytes. Fails once the header (its first 128 bytes) is
    // refused, or when the movie would grow past kMaxStreamBytes.
    LoadError Append(const std::uint8_t* data, std::size_t count);
    // Whether the header has arrived; then Header() holds it as read.
    bool HaveHeader() const { return haveHeader_; }
    const FlicHeader& Header() const { return header_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    FlicHeader header_{};
    bool haveHeader_ = false;
};

// A picture of no pixels cannot be shown: refused as soon as the header is known.
LoadError CheckPictureSize(const FlicHeader& header);

// What one reading of the whole movie found out.
struct MovieSurvey {
    FlicHeader header{};  // speed in milliseconds once settled
    exporter::FrameDelay delay;
    RingFrame ring = RingFrame::Present;
};

// Reads every record of the movie in `bytes` (complete): the header's rejection or the
// first failed read is the error.
LoadError SurveyMovie(const std::vector<std::uint8_t>& bytes, MovieSurvey& survey);

// The pictures of a surveyed movie, in the timeline's order, decoded on request. The
// bytes must outlive it.
class MoviePictures {
  public:
    MoviePictures(const std::vector<std::uint8_t>& bytes, const MovieTimeline& timeline);
    MoviePictures(const MoviePictures&) = delete;
    MoviePictures& operator=(const MoviePictures&) = delete;

    // Makes Picture() the one at `position`: decoding on from the picture held, or
    // from record 0 again when `position` lies before it. A lap that would end
    // before `position` is passed over rather than decoded. On a failure (memory)
    // the picture held stays.
    LoadError Seek(std::uint64_t position);
    std::uint64_t Position() const { return position_; }

    // The picture in its displayed colours as red, green and blue bytes, each row
    // starting `rowStride` bytes after the one before.
    void WriteRgb(std::uint8_t* pixels, std::size_t rowStride) const;

  private:
    class Hooks;
    LoadError Restart();
    LoadError Step();

    const std::vector<std::uint8_t>& bytes_;
    const MovieTimeline& timeline_;
    RecordCursor cursor_;
    OwnedFrameBuffer picture_;
    RawPalette raw_{};
    ColorTable colors_{};  // black until the movie's first colour chunk
    bool opened_ = false;  // the cursor and the picture, at the first Seek()
    bool held_ = false;    // whether a record was decoded since the last restart
    std::uint64_t position_ = 0;
};

}  // namespace zarvin::pixbuf
