// SPDX-License-Identifier: MIT
// A movie for the image loader: read from its file as the player's playback from
// file reads it, checked once from end to end, and its pictures decoded one at a time
// as a viewer asks for them.
//
// Bad data: a movie whose bytes arrive in pieces has its header checked as soon as its
// 128 bytes are there, and a refused one ends the loading at once. A movie is accepted
// (SurveyMovie) only once every record up to the ring frame has been read (a file that
// ends where the ring frame would begin, or inside it, is a movie without one); the
// failure of any read is the loader's error, with the text the player shows. Decoding
// follows the decoder's policy (flic/frame_decoder.h): it cannot fail on bad chunk data.
//
// Memory: per MoviePictures one picture of indices and one record's chunks; never a
// movie of decoded pictures, nor the file's bytes (pieces that arrive are written to a
// temporary file, which the system removes once it is closed).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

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

// Where a movie's bytes are: a file open for reading, which every reader opens again
// for itself under Name(), so that each keeps its own position.
class MovieSource {
  public:
    MovieSource() = default;
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;
    ~MovieSource();

    // The movie in `file`: the same file when it is a regular one (the caller may
    // close `file` afterwards), else what it holds copied into a temporary file.
    LoadError TakeFile(std::FILE* file);
    // Takes `count` more bytes of a movie that arrives in pieces (into a temporary
    // file). Fails once the header (its first 128 bytes) is refused.
    LoadError Append(const std::uint8_t* data, std::size_t count);
    // Whether the header of pieces has arrived; then Header() holds it as read.
    bool HaveHeader() const { return haveHeader_; }
    const FlicHeader& Header() const { return header_; }
    // Whether it holds a file (pieces have arrived, or TakeFile() succeeded).
    bool IsOpen() const { return fd_ >= 0; }
    // The name under which the file opens (/proc/self/fd/N: the descriptor's file).
    std::string Name() const;

  private:
    LoadError OpenSpool();
    LoadError Write(const std::uint8_t* data, std::size_t count);

    int fd_ = -1;
    std::array<std::uint8_t, sizeof(FlicHeader)> head_{};
    std::size_t headCount_ = 0;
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

// Reads every record of the movie `source` holds (complete): the header's rejection or
// the first failed read is the error.
LoadError SurveyMovie(const MovieSource& source, MovieSurvey& survey);

// The pictures of a surveyed movie, in the timeline's order, decoded on request. The
// source must outlive it.
class MoviePictures {
  public:
    MoviePictures(const MovieSource& source, const MovieTimeline& timeline);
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

    const MovieSource& source_;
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
