// SPDX-License-Identifier: MIT
#include "movie_export.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "animation.h"
#include "apng_export.h"
#include "display/frame_buffer.h"
#include "flic/frame_decoder.h"
#include "flic/record_cursor.h"
#include "gif_export.h"
#include "png_pipeline.h"
#include "thumbnail.h"

namespace zarvin::exporter {

namespace {

// ExportRaw appends the palette with sizeof raw after each picture, so any other size would shift
// every later record in its output.
static_assert(sizeof(RawPalette) == 768, "the raw palette is written as 768 bytes");

// Output is gathered into writes of up to kCapacity bytes; a piece of at least
// kDirect bytes goes out straight from where it lies, with what the buffer holds, in
// one gathered write.
constexpr std::size_t kCapacity = std::size_t{1} << 20;
// Must stay below kCapacity: a piece too small to go out directly then always fits the buffer once
// it is flushed. A 320 x 200 picture (64000 bytes) is copied into the buffer, a 640 x 480 one
// (307200 bytes) is not.
constexpr std::size_t kDirect = std::size_t{1} << 16;

// The cursor's whole status goes along in `read`; only TooManyChunks gets a failure kind of its
// own, so that callers can tell it from other read errors without looking into the status.
ExportResult ReadFailure(const ReadStatus& status, std::uint32_t record) {
    ExportResult result;
    result.failure = status.error == ReadError::TooManyChunks ? ExportFailure::TooManyChunks
                                                              : ExportFailure::Read;
    result.read = status;
    result.record = record;
    return result;
}

// `record` counts here the records that were completed, not the one at fault. OutputStream knows
// no records and passes 0, which ExportRaw and WriteAnimation replace with their own index.
ExportResult Interrupted(std::uint32_t recordsDone) {
    ExportResult result;
    result.failure = ExportFailure::Interrupted;
    result.record = recordsDone;
    return result;
}

// The callback is optional, so it is tested before the call; an unset one means that the export
// cannot be interrupted.
bool IsInterrupted(const ExportEvents& events) {
    return events.interrupted && events.interrupted();
}

// A movie's records for an export: the record cursor over the file (or the bytes read
// from standard input), one record held at a time, with its failures in the
// exporter's terms.
class RecordReader {
  public:
    ExportResult Open(const MovieInput& input) {
        // Bytes in memory take precedence over the name, which then serves only for messages.
        const OpenResult open = input.bytes != nullptr
                                    ? cursor_.OpenMemory(input.bytes->data(), input.bytes->size())
                                    : cursor_.Open(input.name);
        fileSpeed_ = cursor_.Header().speed;  // before Start() settles it
        if (open != OpenResult::Opened) {
            ExportResult result;
            result.failure = ExportFailure::Open;
            result.open = open;
            result.errorNumber = cursor_.OpenError();
            // A folder opens for reading but yields no bytes.
            struct stat info {};
            // Asked only after TooShort and only for a named file, so a short movie that is a
            // regular file keeps the cursor's own error number.
            if (open == OpenResult::TooShort && input.bytes == nullptr &&
                ::stat(input.name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                result.errorNumber = EISDIR;
            }
            return result;
        }
        // A failure here counts as one of record 0 and has the kind Read or TooManyChunks, never
        // Open. GatherMovieInfo relies on that difference to tell whether the records were
        // started.
        if (const ReadStatus status = cursor_.Start(); !status.Ok()) return ReadFailure(status, 0);
        // The export walks the movie once from start to end: reading the next records
        // overlaps decoding this one. A movie held in memory has nothing to overlap.
        cursor_.SetReadAhead(input.bytes == nullptr);
        return {};
    }

    const FlicHeader& Header() const { return cursor_.Header(); }
    // The speed as the file holds it (an FLI's in 1/70 s; Header() holds ms).
    std::int32_t FileSpeed() const { return fileSpeed_; }
    // Records 0 to `frames`: the movie's frames and the ring frame.
    std::uint32_t RecordCount() const { return Header().frames + 1u; }
    const FrameRecord& Record() const { return cursor_.Record(); }
    std::uint32_t Index() const { return cursor_.Index(); }
    RingFrame Ring() const { return cursor_.Ring(); }
    // Whether a record may follow (a file that ends before its ring frame is found
    // out by the Next() that reaches it).
    bool HasNext() const { return cursor_.HasNext(); }

    // Reads the next record. False in `held` when the movie has ended: the file ends
    // before its ring frame (see Ring()), or the last record was read.
    ExportResult Next(bool& held) {
        // There are three outcomes: a failure, which leaves `held` as the caller set it; success
        // with `held` false at the end of the movie; and success with a record to decode.
        if (const ReadStatus status = cursor_.Next(); !status.Ok()) {
            return ReadFailure(status, cursor_.Index());
        }
        held = !cursor_.Ended();
        return {};
    }

  private:
    RecordCursor cursor_;
    std::int32_t fileSpeed_ = 0;
};

// The exporter's answers to the decoder: unknown chunks are reported and skipped;
// colour chunks rebuild the displayed palette when one is wanted.
class ExportHooks final : public DecodeHooks {
  public:
    // Events and raw palette are kept by reference and must outlive the hooks. `display` and
    // `colorTable` go together: ExportRaw passes null for both, and the table is only dereferenced
    // when `display` is set.
    ExportHooks(const ExportEvents& events, const RawPalette& raw, const PngOptions* display,
                ColorTable* colorTable)
        : events_(events), raw_(raw), display_(display), colorTable_(colorTable) {}

    // To be called before each DecodeFrame(), since UnknownChunk() reports the number stored here.
    void SetRecord(std::uint32_t record) { record_ = record; }

    void ApplyDisplayPalette() override {
        if (display_ == nullptr) return;
        // raw_ is the very palette the caller also hands to DecodeFrame(), so the table is built
        // from the colours decoded up to this point.
        BuildDisplayPalette(raw_, display_->brightness, display_->contrast, logical_, *colorTable_);
    }

    void UnknownChunk(std::uint16_t type) override {
        if (events_.unknownChunk) events_.unknownChunk(type, record_);
    }

  private:
    const ExportEvents& events_;
    const RawPalette& raw_;
    const PngOptions* display_;
    ColorTable* colorTable_;
    LogicalPalette logical_{};
    std::uint32_t record_ = 0;
};

// ExportPngs and ExportFrame rule out empty pictures before they call this. Callers also allocate
// before they open their output, so that running out of memory here leaves an existing output file
// as it was.
ExportResult AllocatePicture(const FlicHeader& header, OwnedFrameBuffer& picture) {
    if (!picture.Allocate(header.width, header.height)) {
        ExportResult result;
        result.failure = ExportFailure::NoMemory;
        result.detail = "a picture of " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " pixels";
        return result;
    }
    return {};
}

// "frame-" ... ".png": the names an export writes.
bool IsFrameName(const std::string& name) {
    constexpr std::string_view kPrefix = "frame-", kSuffix = ".png";
    // The length test asks for at least one character between prefix and suffix: "frame-0001.png"
    // matches and "frame-.png" does not. The middle is not examined, so "frame-a.png" counts as
    // well.
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix);
}

// Makes sure that OUTDIR is a folder that can be written and holds no frames of an
// earlier export (or, with `overwrite`, removes them), before anything is written.
ExportResult PrepareFolder(const std::string& outDir, bool overwrite) {
    namespace fs = std::filesystem;
    // The error_code overloads turn file system errors into a Refused result with the path in it,
    // where the plain ones would throw.
    std::error_code error;
    // Creates missing parents too, and reports no error for a folder that is already there.
    fs::create_directories(outDir, error);
    if (error) return Failure(ExportFailure::Refused, outDir, error.message());
    if (!fs::is_directory(outDir, error)) {
        return Failure(ExportFailure::Refused, outDir, std::strerror(ENOTDIR));
    }
    // Making or removing an entry in a folder takes both write and search permission.
    if (::access(outDir.c_str(), W_OK | X_OK) != 0) {
        return Failure(ExportFailure::Refused, outDir, std::strerror(errno));
    }
    // The names are collected first and removed afterwards. A refusal can thus state their number,
    // and the folder does not change while it is being listed.
    std::vector<fs::path> frames;
    for (fs::directory_iterator it(outDir, error), end; !error && it != end; it.increment(error)) {
        if (IsFrameName(it->path().filename().string())) frames.push_back(it->path());
    }
    // A failed increment also ends the loop, so only this test tells a complete listing from one
    // that broke off; no frame is removed after a partial one.
    if (error) return Failure(ExportFailure::Refused, outDir, error.message());
    if (frames.empty()) return {};
    if (!overwrite) {
        return Failure(ExportFailure::Refused, outDir,
                       "already holds " + std::to_string(frames.size()) +
                           " frame-*.png file(s); -y (--overwrite) removes them first");
    }
    for (const fs::path& frame : frames) {
        // remove() returns false without an error when the file is already gone, which is as good
        // as having removed it.
        if (!fs::remove(frame, error) && error) {
            return Failure(ExportFailure::Refused, frame.string(), error.message());
        }
    }
    return {};
}

std::string Format(const char* format, auto... values) {
    char line[256];
    // snprintf returns the length the text would have had, or a negative value on error. A result
    // of 300 is clamped to the 255 characters that `line` really holds, and -1 gives an empty
    // string.
    const int length = std::snprintf(line, sizeof line, format, values...);
    return std::string(line, static_cast<std::size_t>(std::clamp(length, 0, 255)));
}

// The file name is joined on as a string and does not pass through Format(), whose 255 characters
// a long path could exceed.
std::string InfoHeaderText(const std::string& file, const FlicHeader& h) {
    // A movie of 10 frames has 11 records; the singular "record" comes out only for a movie of 0
    // frames.
    const unsigned records = static_cast<unsigned>(h.frames) + 1u;
    return "file: " + file + "\n" +
           Format("variant: %s (magic 0x%04X)\n", h.magic == kFliMagic ? "FLI" : "FLC",
                  static_cast<unsigned>(h.magic)) +
           Format("frames: %u (%u record%s, the ring frame included)\n",
                  static_cast<unsigned>(h.frames), records, records == 1 ? "" : "s") +
           Format("size: %u x %u\n", static_cast<unsigned>(h.width),
                  static_cast<unsigned>(h.height)) +
           Format("speed: %d ms\n", static_cast<int>(h.speed)) +
           Format("first frame offset: %u\n", static_cast<unsigned>(h.oframe1));
}

std::string InfoRecordsText(const MovieInfo& info, std::uint32_t total) {
    std::string text;
    // Once the whole movie was read, the state of the ring frame is printed; otherwise the count
    // shows how far the reading came.
    if (info.RingFrameKnown()) {
        text += Format("ring frame: %s\n", RingFrameText(info.ringFrame));
    } else {
        text += Format("records read: %u of %u\n", static_cast<unsigned>(info.recordsRead),
                       static_cast<unsigned>(total));
    }
    text += "chunk types:\n";
    bool any = false;
    // The index is the chunk type itself, so the lines come out in ascending type number and types
    // that never occurred are left out.
    for (std::size_t type = 0; type < info.chunkCounts.size(); ++type) {
        if (info.chunkCounts[type] == 0) continue;
        any = true;
        const char* name = ChunkTypeName(static_cast<std::uint16_t>(type));
        text += Format("  %-9s (%zu): %u\n", name != nullptr ? name : "unknown", type,
                       static_cast<unsigned>(info.chunkCounts[type]));
    }
    if (!any) text += "  none\n";
    return text;
}

}  // namespace

// owned_ is left at its default here, unlike in the two constructors that take a path. Open(),
// Close() and Discard() look at it before they open or close a descriptor.
OutputStream::OutputStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

OutputStream::OutputStream(std::string path) : owned_(true), name_(std::move(path)) {}

// The file is written under a temporary name and gets its own in Close(). The overwrite flag is
// used twice: for an early refusal in OpenReplacement() and for the final step in Rename().
OutputStream::OutputStream(std::string path, Replace replace)
    : owned_(true), replace_(true), overwrite_(replace.overwrite), name_(std::move(path)) {}

// Bytes still in the buffer are dropped and a temporary file is removed, so output that is to be
// kept needs a successful Close() first.
OutputStream::~OutputStream() {
    Discard();
}

ExportResult OutputStream::Open() {
    // A second call does nothing while the file is open, which keeps O_TRUNC from emptying what
    // was already written.
    if (!owned_ || fd_ >= 0) return {};
    if (replace_) return OpenReplacement();
    fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Failure(ExportFailure::Refused, name_, std::strerror(errno));
    return {};
}

// On success fd_ is open, either on a new temporary file beside the target or on the target itself
// when that is a device or a pipe.
ExportResult OutputStream::OpenReplacement() {
    struct stat info {};
    if (::stat(name_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return Failure(ExportFailure::Refused, name_, std::strerror(EISDIR));
        }
        // temporary_ stays empty on this path, which makes Close() skip the rename and Discard()
        // unlink nothing.
        if (!S_ISREG(info.st_mode)) {
            // A device or a pipe is written to, not replaced.
            fd_ = ::open(name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) return Failure(ExportFailure::Refused, name_, std::strerror(errno));
            return {};
        }
        // Refusing now saves the work of a whole export; Rename() still guards against a file that
        // appears later.
        if (!overwrite_) {
            return Failure(ExportFailure::Refused, name_,
                           "already exists; -y (--overwrite) replaces it");
        }
    } else if (errno != ENOENT) {
        return Failure(ExportFailure::Refused, name_, std::strerror(errno));
    }
    const std::filesystem::path path(name_);
    // The temporary file lies in the target's own folder because a rename or a link cannot cross
    // file systems. For a bare "movie.gif" the folder is empty and `folder / name` is just the
    // name.
    const std::filesystem::path folder = path.parent_path();
    // Built by appending: GCC 12 at -O3 warns (-Wrestrict) of "." + a string.
    std::string stem(1, '.');
    stem += path.filename().string();
    stem += '.';
    stem += std::to_string(::getpid());
    // For "out/movie.gif" and process 4242 the names tried are "out/.movie.gif.4242.part", then
    // "out/.movie.gif.4242-1.part" and so on up to "-100". O_EXCL makes an existing file fail with
    // EEXIST instead of being reused.
    for (unsigned attempt = 0;; ++attempt) {
        std::string name = stem;
        if (attempt != 0) {
            name += '-';
            name += std::to_string(attempt);
        }
        name += ".part";
        temporary_ = (folder / name).string();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) return {};
        const int error = errno;
        // The name is forgotten because this stream did not create that file; otherwise Discard()
        // would delete one that belongs to somebody else.
        temporary_.clear();
        if (error != EEXIST || attempt == 100) {
            // The folder's reason is the file's: it cannot be made there.
            return Failure(ExportFailure::Refused, name_, std::strerror(error));
        }
    }
}

// Gives the complete temporary file its name. Without `overwrite` a file that
// appeared meanwhile is not replaced.
ExportResult OutputStream::Rename() {
    int result = 0;
    if (overwrite_) {
        // rename() replaces the target in one step: other processes see either the old file or the
        // complete new one.
        result = ::rename(temporary_.c_str(), name_.c_str());
    } else {
        result =
            ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that flag: a new link fails on an existing name too.
            result = ::link(temporary_.c_str(), name_.c_str());
            // After the link both names lead to the same file, so only the temporary one is taken
            // away. When the link fails nothing is unlinked, and errno still holds the link's
            // error below.
            if (result == 0) ::unlink(temporary_.c_str());
        }
    }
    const int error = errno;
    if (result != 0) return Failed(error);
    // The temporary name no longer exists, and clearing it keeps the Discard() that follows in
    // Close() from unlinking anything. After a failure it stays set, so that Discard() removes the
    // file.
    temporary_.clear();
    return {};
}

// May be called repeatedly and in any state: each step resets what it has used. A file opened
// directly under its own name is closed but not removed, and keeps the bytes that already reached
// it.
void OutputStream::Discard() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    if (owned_) fd_ = -1;
    used_ = 0;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

// The error number is an argument because callers have to save errno before another call can
// change it.
ExportResult OutputStream::Failed(int error) const {
    ExportResult result = Failure(ExportFailure::Output, name_, std::strerror(error));
    result.errorNumber = error;
    return result;
}

ExportResult OutputStream::Append(const void* data, std::size_t count) {
    // Allocated on first use, so a stream that never gets data costs no buffer. The bytes may stay
    // uninitialised, as only the first used_ of them are ever read.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kCapacity);
    if (count >= kDirect) {
        // The buffered bytes come first, which keeps the output in the order of the Append()
        // calls. The const_cast is needed since iovec has no const form; writev() only reads.
        iovec pieces[2] = {{buffer_.get(), used_}, {const_cast<void*>(data), count}};
        used_ = 0;
        return WriteAll(pieces, 2);
    }
    // Here `count` is below kDirect and used_ is at most kCapacity, so the subtraction cannot
    // wrap. With 1000000 bytes held, 48576 are free, and a piece of 64000 causes a flush first.
    if (count > kCapacity - used_) {
        if (ExportResult result = Flush(); !result.Ok()) return result;
    }
    std::memcpy(buffer_.get() + used_, data, count);
    used_ += count;
    return {};
}

ExportResult OutputStream::Flush() {
    iovec piece{buffer_.get(), used_};
    // Reset before the write, so bytes that failed to go out are not sent again by a later Flush()
    // or Close().
    used_ = 0;
    return WriteAll(&piece, 1);
}

// The order matters: the buffer is flushed, the descriptor closed, and only then does the
// temporary file get its name. The first failure is the one returned.
ExportResult OutputStream::Close() {
    ExportResult result = Flush();
    if (owned_ && fd_ >= 0) {
        // close() can report a write error that was delayed until now, so its result counts as
        // much as that of a write.
        const int closed = ::close(fd_);
        const int error = errno;
        // Cleared even after a failed close(): Linux has released the descriptor by then, and
        // closing the number again could hit another file.
        fd_ = -1;
        if (closed != 0 && result.Ok()) result = Failed(error);
    }
    if (!temporary_.empty()) {
        // Only output that was flushed and closed without failure gets the final name; in every
        // other case the Discard() below removes it, and a file already at that name stays.
        if (result.Ok()) result = Rename();
        Discard();
    }
    return result;
}

// Writes all pieces in order and changes the iovec entries as it goes, so callers must not use
// them again.
ExportResult OutputStream::WriteAll(iovec* pieces, int count) {
    while (count > 0) {
        // Dropping empty pieces first means that writev() always has something to write. A Flush()
        // with an empty buffer therefore makes no system call.
        if (pieces->iov_len == 0) {
            ++pieces;
            --count;
            continue;
        }
        const ssize_t written = ::writev(fd_, pieces, count);
        if (written < 0) {
            // A signal can break off a blocked write, on a full pipe for example. That is the
            // moment to ask whether the export should stop; if not, the same pieces are tried
            // again.
            if (errno != EINTR) return Failed(errno);
            if (interrupted_ && interrupted_()) return Interrupted(0);
            continue;
        }
        // Step over what went out; a partial write leaves the rest for the next call.
        auto left = static_cast<std::size_t>(written);
        // With pieces of 100 and 70000 bytes and 30100 written, the first is dropped, `left`
        // becomes 30000, and the second continues 30000 bytes in with 40000 to go. A piece that
        // went out exactly is dropped too.
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return {};
}

const char* RingFrameText(RingFrame ring) {
    switch (ring) {
        case RingFrame::Present:
            break;
        case RingFrame::Missing:
            return "missing";
        case RingFrame::CutShort:
            return "cut short";
    }
    return "present";
}

std::string PngName(std::uint32_t index) {
    // Four digits are a minimum: 7 gives "frame-0007.png" and 12345 gives "frame-12345.png". The
    // longest 32-bit number needs 21 bytes with the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04u.png", static_cast<unsigned>(index));
    return name;
}

ExportResult ExportPngs(const MovieInput& file, const std::string& outDir,
                        const PngOptions& options, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const FlicHeader& header = reader.Header();
    // Tested before PrepareFolder(), so a movie that cannot be exported does not cost the folder
    // its earlier frames.
    if (header.width == 0 || header.height == 0) {
        return Failure(ExportFailure::Refused, outDir,
                       "a PNG cannot hold an empty picture of " + std::to_string(header.width) +
                           " x " + std::to_string(header.height) + " pixels");
    }
    if (ExportResult result = PrepareFolder(outDir, options.overwrite); !result.Ok()) {
        return result;
    }

    // One buffer serves the whole movie, because delta chunks change only parts of the previous
    // picture.
    OwnedFrameBuffer picture;
    if (ExportResult result = AllocatePicture(header, picture); !result.Ok()) return result;
    RawPalette raw{};
    ColorTable colorTable{};  // black until the movie's first colour chunk
    ExportHooks hooks(events, raw, &options, &colorTable);
    PngPipeline pipeline(outDir, header.width, header.height);
    if (ExportResult result = pipeline.Start(); !result.Ok()) return result;

    // The pictures handed over so far are written before the export ends, however it
    // ends; a failure of one of them comes first, since it is an earlier record's.
    const auto finish = [&pipeline](ExportResult result) {
        ExportResult written = pipeline.Finish();
        return written.Ok() ? result : written;
    };
    const std::uint32_t total = reader.RecordCount();
    std::uint32_t reported = 0;
    for (std::uint32_t done = 0; reader.HasNext(); ++done) {
        if (IsInterrupted(events)) return finish(Interrupted(done));
        bool held = true;
        if (ExportResult result = reader.Next(held); !result.Ok()) return finish(result);
        // The file ended before its ring frame. This is no failure: the pictures submitted so far
        // are finished as usual.
        if (!held) break;
        const std::uint32_t index = reader.Index();
        hooks.SetRecord(index);
        (void)DecodeFrame(reader.Record(), picture.View(), raw, hooks);
        if (ExportResult result = pipeline.Submit(index, picture.View(), colorTable);
            !result.Ok()) {
            return finish(result);
        }
        // Counts pictures written, which may lag behind those submitted, and reports only when the
        // number has changed.
        if (const std::uint32_t written = pipeline.Written(); written != reported) {
            reported = written;
            if (events.progress) events.progress(written, total);
        }
    }
    if (ExportResult result = finish({}); !result.Ok()) return result;
    // Pictures that were still under way when the loop ended are finished by now and get one last
    // report.
    if (events.progress && pipeline.Written() != reported) {
        events.progress(pipeline.Written(), total);
    }
    return {};
}

ExportResult ExportFrame(const MovieInput& file, const FrameOptions& options, OutputStream& out,
                         const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const FlicHeader& header = reader.Header();
    if (header.width == 0 || header.height == 0) {
        return Failure(ExportFailure::Refused, out.Name(),
                       "a PNG cannot hold an empty picture of " + std::to_string(header.width) +
                           " x " + std::to_string(header.height) + " pixels");
    }
    // Records 0 to `frames`, the last being the ring frame (of a movie with frames).
    const std::int64_t frames = header.frames;
    const auto noSuchRecord = [&](std::int64_t asked) {
        return Failure(ExportFailure::Refused, file.name,
                       "there is no record " + std::to_string(asked) +
                           (frames > 0 ? "; the movie has records 0 to " + std::to_string(frames) +
                                             " (-1 to -" + std::to_string(frames) +
                                             " count back from the ring frame)"
                                       : "; the movie has record 0 only"));
    };
    // The search leaves out the ring frame: a movie of 10 frames is searched in records 0 to 9.
    // Without frames only record 0 is left.
    std::int64_t target = frames > 0 ? frames - 1 : 0;  // the last one searched
    if (options.record) {
        // With 10 frames, -1 means record 9 and -10 record 0, while -11 gives -1 and is refused.
        // Record 10, the ring frame, can be asked for by its positive number only.
        target = *options.record < 0 ? frames + *options.record : *options.record;
        if (target < 0 || target > frames) return noSuchRecord(*options.record);
    }

    OwnedFrameBuffer picture;
    if (ExportResult result = AllocatePicture(header, picture); !result.Ok()) return result;
    RawPalette raw{};
    ColorTable colorTable{};
    ExportHooks hooks(events, raw, &options.png, &colorTable);
    const FrameBuffer& view = picture.View();
    // Without a record asked for, the first picture that is not of a single colour;
    // the first picture when each is (kept aside while the others are looked at).
    OwnedFrameBuffer first;
    ColorTable firstColors{};
    for (std::int64_t index = 0;; ++index) {
        if (IsInterrupted(events)) return Interrupted(static_cast<std::uint32_t>(index));
        bool held = true;
        const auto record = static_cast<std::uint32_t>(index);
        if (ExportResult result = reader.Next(held); !result.Ok()) return result;
        // The header promised this record, but the file ends before it.
        if (!held) return noSuchRecord(options.record ? *options.record : index);
        hooks.SetRecord(record);
        (void)DecodeFrame(reader.Record(), view, raw, hooks);
        // Earlier records are decoded as well, since the wanted picture builds on them.
        if (options.record) {
            if (index == target) break;
            continue;
        }
        if (!IsSingleColour(view, colorTable)) break;
        // Saved only if more records will be searched; with a target of 0 the picture is still in
        // `view` when the loop ends.
        if (index == 0 && target > 0) {
            if (ExportResult result = AllocatePicture(header, first); !result.Ok()) return result;
            std::memcpy(first.View().pixels, view.pixels, view.ByteSize());
            firstColors = colorTable;
        }
        if (index == target) {
            // Every picture searched had a single colour, so the first one is copied back. The
            // encoding below can then read `view` and colorTable however the loop ended.
            if (target > 0) {
                std::memcpy(view.pixels, first.View().pixels, view.ByteSize());
                colorTable = firstColors;
            }
            break;
        }
    }

    PngEncoder encoder;
    std::vector<std::uint8_t> png;
    bool encoded = false;
    // A thumbnail size of 0 keeps the full picture with its colour table; Thumbnail() returns RGB
    // bytes, which take the other encoder call.
    if (options.thumbnail != 0) {
        const RgbPicture small = Thumbnail(view, colorTable, options.thumbnail);
        encoded = encoder.EncodeRgb(small.rgb.data(), static_cast<std::uint16_t>(small.width),
                                    static_cast<std::uint16_t>(small.height), png);
    } else {
        encoded = encoder.Encode(view, colorTable, png);
    }
    if (!encoded) {
        return Failure(ExportFailure::NoMemory, out.Name(), "the PNG encoder's compressor");
    }
    // Opened only when the PNG is complete in memory, so no earlier failure touches an existing
    // file.
    if (ExportResult result = out.Open(); !result.Ok()) return result;
    out.SetInterrupted(events.interrupted);
    if (ExportResult result = out.Append(png.data(), png.size()); !result.Ok()) return result;
    return out.Close();
}

// Each record is written as width x height pixel bytes followed by its 768-byte palette, without
// any header: 64768 bytes per record for a 320 x 200 movie.
ExportResult ExportRaw(const MovieInput& file, OutputStream& out, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    OwnedFrameBuffer picture;
    if (ExportResult result = AllocatePicture(reader.Header(), picture); !result.Ok())
        return result;
    if (ExportResult result = out.Open(); !result.Ok()) return result;
    out.SetInterrupted(events.interrupted);
    RawPalette raw{};
    ExportHooks hooks(events, raw, nullptr, nullptr);

    const FrameBuffer& view = picture.View();
    // The cast makes the multiplication run in size_t, where the product of large sides does not
    // overflow a narrower type.
    const std::size_t pictureBytes = static_cast<std::size_t>(view.width) * view.height;
    const std::uint32_t total = reader.RecordCount();
    for (std::uint32_t done = 0; reader.HasNext(); ++done) {
        // Closing writes out what is buffered and gives a temporary file its name, so the records
        // done so far are kept, unlike in ExportAnimation.
        if (IsInterrupted(events)) {
            (void)out.Close();
            return Interrupted(done);
        }
        bool held = true;
        if (ExportResult result = reader.Next(held); !result.Ok()) {
            // What came before the failure is written out.
            if (ExportResult closed = out.Close(); !closed.Ok()) return closed;
            return result;
        }
        if (!held) break;
        const std::uint32_t index = reader.Index();
        hooks.SetRecord(index);
        (void)DecodeFrame(reader.Record(), view, raw, hooks);

        ExportResult written;
        // Without padding the rows lie back to back and go out as one piece. Otherwise they are
        // appended one by one, so that the padding stays out of the file.
        if (view.stride == view.width) {
            written = out.Append(view.pixels, pictureBytes);
        } else {
            for (std::size_t y = 0; y < view.height && written.Ok(); ++y) {
                written = out.Append(view.Row(y), view.width);
            }
        }
        if (written.Ok()) written = out.Append(raw.data(), sizeof raw);
        // The stream reports an interruption with record 0; `index` is the number of records that
        // were completed before this one.
        if (written.failure == ExportFailure::Interrupted) return Interrupted(index);
        if (!written.Ok()) return written;
        if (events.progress) events.progress(index + 1, total);
    }
    return out.Close();
}

// Returns null for a type without a name, which callers have to handle; InfoRecordsText prints
// "unknown" with the number.
const char* ChunkTypeName(std::uint16_t type) {
    switch (type) {
        case COLOR_256:
            return "COLOR_256";
        case DELTA_FLC:
            return "DELTA_FLC";
        case COLOR_64:
            return "COLOR_64";
        case DELTA_FLI:
            return "DELTA_FLI";
        case BLACK:
            return "BLACK";
        case BYTE_RUN:
            return "BYTE_RUN";
        case FLI_COPY:
            return "FLI_COPY";
        case PSTAMP:
            return "PSTAMP";
        default:
            return nullptr;
    }
}

// `info` is filled step by step, so it stays useful after a failure: the flags tell which parts
// were reached, and the counts cover the records read before it.
ExportResult GatherMovieInfo(const MovieInput& file, MovieInfo& info, const ExportEvents& events,
                             const std::function<ExportResult()>& accepted) {
    info.chunkCounts.fill(0);
    info.recordsRead = 0;
    info.ringFrame = RingFrame::Present;
    RecordReader reader;
    ExportResult result = reader.Open(file);
    info.header = reader.Header();
    info.fileSpeed = reader.FileSpeed();
    // Both refusals judge numbers that come from the header, so the header has been read even
    // though the movie was not opened.
    const bool beyondLimits =
        result.failure == ExportFailure::Open &&
        (result.open == OpenResult::TooManyFrames || result.open == OpenResult::PictureTooLarge);
    info.recordsStarted = result.failure != ExportFailure::Open;
    info.headerRead = info.recordsStarted || beyondLimits;
    if (!result.Ok()) return result;
    // Runs once the movie is open and before its first record is read, which lets ReadMovieInfo
    // print the header ahead of a long read.
    if (accepted) {
        if (ExportResult done = accepted(); !done.Ok()) return done;
    }

    const std::uint32_t total = reader.RecordCount();
    for (std::uint32_t done = 0; reader.HasNext(); ++done) {
        if (IsInterrupted(events)) return Interrupted(done);
        bool held = true;
        if (result = reader.Next(held); !result.Ok()) return result;
        // Taken before the test of `held`, because the call that finds the file's end is the one
        // that settles the ring frame's state.
        info.ringFrame = reader.Ring();
        if (!held) break;
        const FrameRecord& record = reader.Record();
        for (std::uint16_t k = 0; k < record.ChunkCount(); ++k)
            ++info.chunkCounts[record.slots[k].type];
        // Updated only after the record's chunks are counted, so a later failure leaves a count
        // that matches chunkCounts.
        info.recordsRead = reader.Index() + 1;
        if (events.progress) events.progress(info.recordsRead, total);
    }
    return result;
}

ExportResult ReadMovieInfo(const MovieInput& file, MovieInfo& info, OutputStream& out,
                           const ExportEvents& events, bool separate) {
    out.SetInterrupted(events.interrupted);
    const ExportResult result = GatherMovieInfo(file, info, events, [&]() -> ExportResult {
        if (ExportResult opened = out.Open(); !opened.Ok()) return opened;
        // A std::string on the left: GCC 12 at -O3 takes `"x" + std::string` for an
        // overlapping copy (-Wrestrict).
        const std::string headerText =
            std::string(separate ? "\n" : "") + InfoHeaderText(file.name, info.header);
        if (ExportResult written = out.Append(headerText.data(), headerText.size()); !written.Ok())
            return written;
        // Flushed at once so that the header shows while the records are still being read.
        return out.Flush();
    });
    // The movie was not opened and nothing was printed for it, so there is no header to which
    // counts could be added.
    if (!info.recordsStarted) return result;
    // A failure of the output itself ends the work at once.
    if (result.failure == ExportFailure::Refused || result.failure == ExportFailure::Output)
        return result;
    // Also reached after a read failure or an interruption among the records; the text then says
    // how many of them the counts cover.
    const std::string recordsText = InfoRecordsText(info, info.header.frames + 1u);
    ExportResult written = out.Append(recordsText.data(), recordsText.size());
    if (written.Ok()) written = out.Flush();
    if (!written.Ok() && written.failure != ExportFailure::Interrupted) return written;
    return result;
}

namespace {

// What an animation needs to know before its first frame is written.
struct MovieSurvey {
    bool paletteChanges = false;
    RingFrame ring = RingFrame::Present;
};

// Reads every record and applies only the colour chunks: whether the displayed palette
// of a frame differs from the first frame's, and whether the ring frame is there.
ExportResult SurveyMovie(const MovieInput& file, const PngOptions& display, MovieSurvey& survey,
                         const ExportEvents& events) {
    // A reader of its own, so the one in WriteAnimation still stands before record 0 when the
    // survey is done.
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const std::uint32_t frames = reader.Header().frames;
    RawPalette raw{};
    LogicalPalette logical;
    ColorTable first{}, colors{};
    // Runs one past the frames: the ring frame's record has to be read for Ring() to be known, but
    // its colours are not applied.
    for (std::uint32_t index = 0; index <= frames; ++index) {
        if (IsInterrupted(events)) return Interrupted(0);
        bool held = true;
        if (ExportResult result = reader.Next(held); !result.Ok()) return result;
        if (!held || index == frames) break;
        const FrameRecord& record = reader.Record();
        bool colored = false;
        for (std::uint16_t k = 0; k < record.ChunkCount(); ++k) {
            const ChunkSlot& slot = record.slots[k];
            if (slot.type != COLOR_256 && slot.type != COLOR_64) continue;
            DecodeColorChunk({slot.data.get(), slot.data ? slot.DataSize() : 0}, raw,
                             slot.type == COLOR_64);
            colored = true;
        }
        // Built once per record, after all its colour chunks, since only the palette that the
        // finished frame is shown with counts.
        if (colored)
            BuildDisplayPalette(raw, display.brightness, display.contrast, logical, colors);
        // Record 0 sets the standard even if it has no colour chunk; its table is then black, as
        // in the export itself.
        if (index == 0) {
            first = colors;
        } else if (colored && !survey.paletteChanges) {
            // Compared with the first frame, not the previous one. Once set, the flag stays, even
            // if the palette later returns to the first colours.
            survey.paletteChanges = !SameColors(colors, first);
        }
    }
    survey.ring = reader.Ring();
    return {};
}

ExportResult WriteAnimation(const MovieInput& file, OutputStream& out,
                            const AnimationOptions& options, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const FlicHeader& header = reader.Header();
    const char* format = options.format == AnimationFormat::Gif ? "GIF" : "APNG";
    if (header.width == 0 || header.height == 0 || header.frames == 0) {
        return Failure(ExportFailure::Refused, out.Name(),
                       std::string("an ") + format +
                           " needs at least one frame of at least one "
                           "pixel; the movie has " +
                           std::to_string(header.frames) + " frame(s) of " +
                           std::to_string(header.width) + " x " + std::to_string(header.height));
    }
    OwnedFrameBuffer picture;
    if (ExportResult result = AllocatePicture(header, picture); !result.Ok()) return result;
    // Opened before the survey, so an output that cannot be written is refused before the whole
    // movie is read.
    if (ExportResult result = out.Open(); !result.Ok()) return result;
    out.SetInterrupted(events.interrupted);

    PngOptions display;
    display.brightness = options.brightness;
    display.contrast = options.contrast;
    MovieSurvey survey;
    if (ExportResult result = SurveyMovie(file, display, survey, events); !result.Ok())
        return result;

    AnimationHeader animation;
    animation.width = header.width;
    animation.height = header.height;
    animation.frames = header.frames;
    // Unless the caller chose a number, a movie with its ring frame gets 0 and can loop, as that
    // frame leads from the last picture back to the first. Any other movie gets 1.
    animation.plays = options.plays.value_or(survey.ring == RingFrame::Present ? 0u : 1u);
    // Takes the speed as the file holds it, because whole milliseconds would lose precision: 5/70
    // s is about 71.43 ms.
    animation.delay = MovieFrameDelay(header.magic, reader.FileSpeed());
    animation.paletteChanges = survey.paletteChanges;

    std::unique_ptr<AnimationEncoder> encoder;
    if (options.format == AnimationFormat::Gif) {
        encoder = std::make_unique<GifEncoder>(out);
        // The delay is asked for each frame by its number, as it can differ between frames. The
        // first one that is too short gives the only warning.
        for (std::uint32_t k = 0; k < animation.frames; ++k) {
            if (GifFrameDelay(animation.delay, k) > 1) continue;
            if (events.warning) {
                events.warning("frame " + std::to_string(k) + " lasts " +
                               std::to_string(GifFrameDelay(animation.delay, k)) +
                               " hundredth(s) of a second; browsers show frames of 0 or 1 "
                               "hundredth for 10 hundredths");
            }
            break;
        }
    } else {
        encoder = std::make_unique<ApngEncoder>(out);
    }
    if (ExportResult result = encoder->Begin(animation); !result.Ok()) return result;

    RawPalette raw{};
    ColorTable colors{};  // black until the movie's first colour chunk
    ExportHooks hooks(events, raw, &display, &colors);
    // Stops before the ring frame, which is no picture of its own in the animation.
    for (std::uint32_t index = 0; index < animation.frames; ++index) {
        if (IsInterrupted(events)) return Interrupted(index);
        bool held = true;
        if (ExportResult result = reader.Next(held); !result.Ok()) return result;
        hooks.SetRecord(index);
        (void)DecodeFrame(reader.Record(), picture.View(), raw, hooks);
        if (ExportResult result = encoder->Frame(picture.View(), colors); !result.Ok()) {
            // The encoder's output passes through `out`, which knows no frame number, so the
            // interruption is reported anew with the frames completed.
            if (result.failure == ExportFailure::Interrupted) return Interrupted(index);
            return result;
        }
        if (events.progress) events.progress(index + 1, animation.frames);
    }
    ExportResult result = encoder->Finish();
    // The encoder was built on `out`, so it is destroyed before the stream is closed. On a failure
    // the stream is not closed here, and an incomplete animation never gets its final name.
    encoder.reset();
    if (result.Ok()) result = out.Close();
    if (result.failure == ExportFailure::Interrupted) return Interrupted(animation.frames);
    return result;
}

}  // namespace

ExportResult ExportAnimation(const MovieInput& file, OutputStream& out,
                             const AnimationOptions& options, const ExportEvents& events) {
    ExportResult result = WriteAnimation(file, out, options, events);
    // Holds for refusals and interruptions as well: a temporary file is removed at once, and a
    // file it was meant to replace stays as it was.
    if (!result.Ok()) out.Discard();
    return result;
}

}  // namespace zarvin::exporter
