// SPDX-License-Identifier: MIT
#include "movie_pictures.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "display/real48.h"
#include "flic/frame_decoder.h"

namespace zarvin::pixbuf {

namespace {

LoadError Corrupt(std::string text) {
    return {LoadError::Kind::Corrupt, std::move(text)};
}

LoadError ReadFailure(const ReadStatus& status) {
    // Memory failures keep their own kind because the loader gives them a different GError code;
    // every other read failure is reported as a corrupt image.
    if (status.error == ReadError::OutOfMemory)
        return {LoadError::Kind::NoMemory, status.Message()};
    return Corrupt(status.Message());
}

}  // namespace

MovieSource::~MovieSource() {
    // Negative as long as no file was taken and no temporary one opened.
    if (fd_ >= 0) ::close(fd_);
}

std::string MovieSource::Name() const {
    // Opening this name on Linux opens the file anew, with an offset of its own: a reader starts
    // at byte 0 wherever writing stopped, readers do not disturb each other, and it works for a
    // temporary file whose path is already removed.
    return "/proc/self/fd/" + std::to_string(fd_);
}

LoadError MovieSource::OpenSpool() {
    // In the temporary folder (TMPDIR), removed at once: the file lives as long as
    // its descriptors.
    gchar* path = nullptr;
    GError* error = nullptr;
    fd_ = g_file_open_tmp("zarvin-flic-XXXXXX", &path, &error);
    // On failure GLib has set the error, whose text is copied before it is freed.
    if (fd_ < 0) {
        LoadError failure = Corrupt(error != nullptr ? error->message : "no temporary file");
        g_clear_error(&error);
        return failure;
    }
    ::unlink(path);
    g_free(path);
    return {};
}

LoadError MovieSource::Write(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        // A write may take only part of the data: if 4096 of 65536 bytes go out, the loop carries
        // on with the other 61440. An interrupted call is simply repeated.
        const ssize_t written = ::write(fd_, data, count);
        if (written < 0 && errno == EINTR) continue;
        // Zero counts as a failure as well, since repeating it might never end.
        if (written <= 0) return Corrupt(ReadStatus{ReadError::Io, errno}.Message());
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return {};
}

LoadError MovieSource::TakeFile(std::FILE* file) {
    struct stat info {};
    if (::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        // A regular file is not copied. The duplicate stays open after the caller closes its
        // stream, and is not passed on to programs the process starts.
        fd_ = ::fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return Corrupt(ReadStatus{ReadError::Io, errno}.Message());
        return {};
    }
    // A pipe or the like cannot be reopened and read again from its start, so its content is
    // copied to a temporary file.
    if (LoadError error = OpenSpool(); error.Failed()) return error;
    std::array<std::uint8_t, 1 << 16> block;
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        if (LoadError error = Write(block.data(), got); error.Failed()) return error;
    }
    // fread returns 0 both at the end and on an error; only this check tells a complete copy from
    // a broken one.
    if (std::ferror(file)) return Corrupt(ReadStatus{ReadError::Io, errno}.Message());
    return {};
}

LoadError MovieSource::Append(const std::uint8_t* data, std::size_t count) {
    if (fd_ < 0) {
        if (LoadError error = OpenSpool(); error.Failed()) return error;
    }
    if (!haveHeader_ && count > 0) {
        // Pieces may split the header anywhere. With 20 bytes still missing, a piece of 50 gives
        // 20 to the header, while all 50 go to the file below.
        const std::size_t take = std::min(count, head_.size() - headCount_);
        std::memcpy(head_.data() + headCount_, data, take);
        headCount_ += take;
        if (headCount_ == head_.size()) {
            MovieFile file;
            const OpenResult open = OpenMovieMemory(head_.data(), head_.size(), header_, file);
            // A bad header ends the load as soon as it is complete, without waiting for the rest
            // of the movie.
            if (open != OpenResult::Opened) return Corrupt(RejectionReason(open, 0));
            haveHeader_ = true;
        }
    }
    return Write(data, count);
}

LoadError CheckPictureSize(const FlicHeader& header) {
    // One side of zero is enough to refuse: a 0 x 200 picture has no pixels to show.
    if (header.width != 0 && header.height != 0) return {};
    return Corrupt("an empty picture of " + std::to_string(header.width) + " x " +
                   std::to_string(header.height) + " pixels");
}

// Walks the records without decoding them, so read errors surface before playing. The ring is
// asked for only after the walk.
LoadError SurveyMovie(const MovieSource& source, MovieSurvey& survey) {
    // A loader closed before any byte arrived has no file: shorter than a header.
    if (!source.IsOpen()) return Corrupt(RejectionReason(OpenResult::TooShort, 0));
    RecordCursor cursor;
    const OpenResult open = cursor.Open(source.Name());
    if (open != OpenResult::Opened) return Corrupt(RejectionReason(open, cursor.OpenError()));
    const FlicHeader& header = cursor.Header();
    if (LoadError error = CheckPictureSize(header); error.Failed()) return error;
    survey.delay = exporter::MovieFrameDelay(header.magic, header.speed);  // as stored
    if (const ReadStatus status = cursor.Start(); !status.Ok()) return ReadFailure(status);
    while (cursor.HasNext()) {
        if (const ReadStatus status = cursor.Next(); !status.Ok()) return ReadFailure(status);
        // The cursor can find the end only by trying to read on, so this is a normal finish and
        // not an error.
        if (cursor.Ended()) break;
        cursor.ReleaseRecord();
    }
    survey.header = header;
    survey.ring = cursor.Ring();
    // Refusing this case guarantees that the timeline has a first record for Seek(0) to decode.
    if (PlayedRecords(header.frames, survey.ring) == 0) {
        return Corrupt("no picture: the file ends where its first record would begin");
    }
    return {};
}

// The exporter's colours: every colour chunk rebuilds the displayed palette at
// brightness 0 and contrast 1.0; unknown chunks are skipped.
class MoviePictures::Hooks final : public DecodeHooks {
  public:
    // Made afresh for each record, so the colours that must last from one record to the next live
    // in the owner.
    explicit Hooks(MoviePictures& owner) : owner_(owner) {}
    void ApplyDisplayPalette() override {
        BuildDisplayPalette(owner_.raw_, 0, Real48::FromTenths(10), logical_, owner_.colors_);
    }
    void UnknownChunk(std::uint16_t) override {}

  private:
    MoviePictures& owner_;
    LogicalPalette logical_{};
};

MoviePictures::MoviePictures(const MovieSource& source, const MovieTimeline& timeline)
    : source_(source), timeline_(timeline) {}

LoadError MoviePictures::Restart() {
    // Cleared first, so that if anything below fails the next Seek starts over. The colours and
    // pixels are reset as well, since records build on what came before and leftovers of a later
    // one would show through.
    held_ = false;
    position_ = 0;
    raw_ = {};
    colors_ = {};
    if (!opened_) {
        // First use: the movie was surveyed, so its header is accepted again.
        const OpenResult open = cursor_.Open(source_.Name());
        if (open != OpenResult::Opened) return Corrupt(RejectionReason(open, cursor_.OpenError()));
        if (const ReadStatus status = cursor_.Start(); !status.Ok()) return ReadFailure(status);
        const FlicHeader& header = cursor_.Header();
        if (!picture_.Allocate(header.width, header.height)) {
            return {LoadError::Kind::NoMemory, "Out of memory"};
        }
        // Set only when opening, starting and allocating have all succeeded; after a failure the
        // next attempt opens the movie again.
        opened_ = true;
        return {};
    }
    std::memset(picture_.View().pixels, 0, picture_.View().ByteSize());
    if (const ReadStatus status = cursor_.Restart(); !status.Ok()) return ReadFailure(status);
    return {};
}

LoadError MoviePictures::Step() {
    // After the last record of a looping movie, on with record 1; before it nothing.
    if (const ReadStatus status = cursor_.Wrap(timeline_.Loops()); !status.Ok()) {
        return ReadFailure(status);
    }
    if (const ReadStatus status = cursor_.Next(); !status.Ok()) return ReadFailure(status);
    // The survey already walked these records, so an end here means that the file is no longer the
    // one it saw.
    if (cursor_.Ended()) return Corrupt("the movie changed");
    Hooks hooks(*this);
    // Draws over the previous picture and palette, which is why records have to be decoded in
    // order and none may be left out.
    DecodeFrame(cursor_.Record(), picture_.View(), raw_, hooks);
    cursor_.ReleaseRecord();
    return {};
}

LoadError MoviePictures::Seek(std::uint64_t position) {
    // Records cannot be undone, so going back means decoding again from the first one.
    if (!held_ || position < position_) {
        if (LoadError error = Restart(); error.Failed()) return error;
        // The first record is position 0, which Restart has already set, so nothing is counted
        // here.
        if (LoadError error = Step(); error.Failed()) return error;
        held_ = true;
    }
    const std::uint64_t lap = timeline_.Lap();
    while (position_ < position) {
        // Whole laps are skipped without decoding. With a lap of 10, at 3 and wanting 47, 44 / 10
        // * 10 = 40 moves the position to 43, and four steps do the rest. Position 0 is excluded
        // because a loop goes on with record 1, so the first record is not part of the lap.
        if (timeline_.Loops() && position_ >= 1 && position - position_ >= lap) {
            position_ += (position - position_) / lap * lap;  // the same record, laps later
            continue;
        }
        if (LoadError error = Step(); error.Failed()) {
            held_ = false;  // the cursor is wherever the failure left it: start again
            return error;
        }
        // Counted only after the record is decoded, so the position matches the picture held.
        ++position_;
    }
    return {};
}

void MoviePictures::WriteRgb(std::uint8_t* pixels, std::size_t rowStride) const {
    const FrameBuffer& view = picture_.View();
    for (std::size_t y = 0; y < view.height; ++y) {
        const std::uint8_t* in = view.Row(y);
        // The stride must be at least three times the width. For 5 pixels and a stride of 16, 15
        // bytes are written and the last is left alone.
        std::uint8_t* out = pixels + y * rowStride;
        for (std::size_t x = 0; x < view.width; ++x, out += 3) {
            const RgbQuad& c = colors_[in[x]];
            // Copied one by one because the pixbuf wants red first, whatever order the palette
            // entry stores.
            out[0] = c.rgbRed;
            out[1] = c.rgbGreen;
            out[2] = c.rgbBlue;
        }
    }
}

}  // namespace zarvin::pixbuf
