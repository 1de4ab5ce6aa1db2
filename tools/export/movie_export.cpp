/*
 * Reads a movie record by record and turns it into PNG files, a raw byte stream or a summary of
 * its chunks. The three export functions share one reader, which holds a single record at a time
 * and tells when the ring frame is absent. The PNG and raw paths decode each record into a picture
 * and palette that persist from record to record, since deltas build on them; the summary only
 * counts chunk types and decodes nothing. Failures travel back as an ExportResult, and the first
 * one ends the export.
 */
#include "movie_export.h"

#include <sys/uio.h>
#include <unistd.h>

#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "display/frame_buffer.h"
#include "flic/frame_decoder.h"

namespace zarvin::exporter {

namespace {

// ExportRaw writes the palette straight from memory: 256 entries of 3 bytes, 768 in all. Padding
// inside an entry would change the output format, so it stops the build here.
static_assert(sizeof(RawPalette) == 768, "the raw palette is written as 768 bytes");

// Too many chunks becomes a failure kind of its own because the command line reports it with
// another message and exit status than other read errors.
ExportResult ReadFailure(const ReadStatus& status, std::uint32_t record) {
    ExportResult result;
    result.failure = status.error == ReadError::TooManyChunks ? ExportFailure::TooManyChunks
                                                              : ExportFailure::Read;
    result.read = status;
    result.record = record;
    return result;
}

ExportResult OutputFailure(std::string path, std::string detail) {
    ExportResult result;
    result.failure = ExportFailure::Output;
    result.path = std::move(path);
    result.detail = std::move(detail);
    return result;
}

// Reads a movie one record at a time into a single frame record, the way playback
// from file does: each record's chunks are released before the next is read.
class RecordReader {
  public:
    // Open has to succeed before the first ReadRecord, and the callers then ask for records in
    // ascending order from 0. The record is allocated once and reused, and the destructor releases
    // the chunks of the last one read.
    RecordReader() : record_(std::make_unique<FrameRecord>()) {}
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    ~RecordReader() { ReleaseFrameChunks(*record_); }

    ExportResult Open(const std::string& file) {
        if (const OpenResult open = OpenMovieFile(file, header_, file_);
            open != OpenResult::Opened) {
            ExportResult result;
            result.failure = ExportFailure::Open;
            result.open = open;
            return result;
        }
        // The header has just been read, but the first record is found through it, so the file is
        // positioned before any ReadRecord. A failure here is reported as record 0.
        if (const ReadStatus status = SeekFirstFrame(file_, header_); !status.Ok()) {
            return ReadFailure(status, 0);
        }
        return {};
    }

    const FlicHeader& Header() const { return header_; }
    // Records 0 to `frames`: the movie's frames and the ring frame.
    std::uint32_t RecordCount() const { return header_.frames + 1u; }
    const FrameRecord& Record() const { return *record_; }
    RingFrame Ring() const { return ring_; }

    // Reads record `index`. False in `held` when it is a ring frame that the file ends
    // before (see Ring()): the movie ends with the record before it.
    ExportResult ReadRecord(std::uint32_t index, bool& held) {
        // Releases the previous record's chunks, so a reference obtained from Record() shows new
        // contents after this call and its old chunks must no longer be used.
        ReleaseFrameChunks(*record_);
        // The qualified name reaches the library function, which this member function would
        // otherwise hide. It also updates ring_, from which held is derived.
        if (const ReadStatus status = zarvin::ReadRecord(file_, header_, index, *record_, ring_);
            !status.Ok()) {
            return ReadFailure(status, index);
        }
        held = ring_ == RingFrame::Present;
        return {};
    }

  private:
    FlicHeader header_{};
    MovieFile file_;
    std::unique_ptr<FrameRecord> record_;
    RingFrame ring_ = RingFrame::Present;
};

// The exporter's answers to the decoder: unknown chunks are reported and skipped;
// colour chunks rebuild the displayed palette when one is wanted.
class ExportHooks final : public DecodeHooks {
  public:
    // The references and pointers are kept, not copied, so what they refer to must outlive the
    // hooks. For raw output both pointers are null, and colorTable is used only when display is
    // set.
    ExportHooks(const ExportEvents& events, const RawPalette& raw, const PngOptions* display,
                ColorTable* colorTable)
        : events_(events), raw_(raw), display_(display), colorTable_(colorTable) {}

    // Has to be called before each record is decoded, because the decoder passes only the chunk
    // type and a warning would otherwise name an earlier record.
    void SetRecord(std::uint32_t record) { record_ = record; }

    void ApplyDisplayPalette() override {
        if (display_ == nullptr) return;
        // Works from raw_, the same palette object that the caller hands to the decoder, and
        // leaves it unadjusted. Brightness and contrast therefore apply afresh to the movie's own
        // colours each time and do not pile up.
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

// Hands output to a file descriptor in large writes: small pieces are gathered in a
// buffer; a piece of at least kDirect bytes goes out straight from where it lies,
// together with what the buffer holds, in one gathered write.
class FdWriter {
  public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;
    static constexpr std::size_t kDirect = std::size_t{1} << 16;

    explicit FdWriter(int fd)
        : fd_(fd), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kCapacity)) {}

    // False means the write failed, with the reason in Error(). A record of 320 x 200 is a piece
    // of 64000 bytes, below the direct limit of 65536, so it is gathered; one of 640 x 480 is
    // 307200 bytes and goes out directly. Small pieces may still lie in the buffer on return, so
    // the last Append must be followed by Flush.
    bool Append(const void* data, std::size_t count) {
        if (count >= kDirect) {
            // The buffered bytes are older and come first, which keeps the stream in order. iovec
            // has no const form, but writev only reads from the data.
            iovec pieces[2] = {{buffer_.get(), used_}, {const_cast<void*>(data), count}};
            used_ = 0;
            return WriteAll(pieces, 2);
        }
        // A piece that gets here is under 64 KiB and the buffer holds 1 MiB, so after a flush it
        // always fits. With 64768 bytes per 320 x 200 record, 16 records leave 12288 bytes free
        // and the 17th picture causes a flush.
        if (count > kCapacity - used_ && !Flush()) return false;
        std::memcpy(buffer_.get() + used_, data, count);
        used_ += count;
        return true;
    }

    bool Flush() {
        iovec piece{buffer_.get(), used_};
        // Cleared before the write, so the bytes are not sent a second time if the write fails.
        used_ = 0;
        return WriteAll(&piece, 1);
    }

    int Error() const { return error_; }

  private:
    bool WriteAll(iovec* pieces, int count) {
        while (count > 0) {
            // Skips an empty piece, such as an empty buffer; if no other is left, the call
            // succeeds without a system call.
            if (pieces->iov_len == 0) {
                ++pieces;
                --count;
                continue;
            }
            const ssize_t written = ::writev(fd_, pieces, count);
            if (written < 0) {
                // A signal interrupted the call before anything was written, so the same pieces
                // are tried again.
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            // Step over what went out; a partial write leaves the rest for the next call.
            auto left = static_cast<std::size_t>(written);
            // With pieces of 768 and 307200 bytes and 1000 written, the first is used up, 232
            // bytes remain, and the second goes on from byte 232 with 306968 to go.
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
        return true;
    }

    int fd_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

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

}  // namespace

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

// Four digits are a minimum, so names sort in record order up to 9999: 12 gives frame-0012.png.
// Even a ten-digit number needs only 21 of the 32 characters, the ending zero included.
std::string PngName(std::uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04u.png", static_cast<unsigned>(index));
    return name;
}

ExportResult ExportPngs(const std::string& file, const std::string& outDir,
                        const PngOptions& options, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const FlicHeader& header = reader.Header();
    // This and the next check come before the directory is created, so a movie that cannot become
    // PNGs leaves no empty folder behind.
    if (header.width == 0 || header.height == 0) {
        return OutputFailure(outDir, "a PNG cannot hold an empty picture of " +
                                         std::to_string(header.width) + " x " +
                                         std::to_string(header.height) + " pixels");
    }
    // QImage refuses pictures beyond its limits (2 GiB and more) with a null image.
    QImage image(header.width, header.height, QImage::Format_Indexed8);
    if (image.isNull()) {
        return OutputFailure(outDir, "no PNG picture of " + std::to_string(header.width) + " x " +
                                         std::to_string(header.height) + " pixels can be made");
    }
    std::error_code error;
    // A directory that already exists is no error; the error_code form reports failure without
    // throwing.
    std::filesystem::create_directories(outDir, error);
    if (error) return OutputFailure(outDir, error.message());

    OwnedFrameBuffer picture;
    if (ExportResult result = AllocatePicture(header, picture); !result.Ok()) return result;
    RawPalette raw{};
    ColorTable colorTable{};  // black until the movie's first colour chunk
    ExportHooks hooks(events, raw, &options, &colorTable);
    QList<QRgb> colors(256);
    const std::filesystem::path folder(outDir);

    const std::uint32_t total = reader.RecordCount();
    for (std::uint32_t index = 0; index < total; ++index) {
        bool held = true;
        if (ExportResult result = reader.ReadRecord(index, held); !result.Ok()) return result;
        // The file ended before the ring frame was complete. The records already exported stand,
        // and the export counts as a success.
        if (!held) break;
        hooks.SetRecord(index);
        (void)DecodeFrame(reader.Record(), picture.View(), raw, hooks);

        const FrameBuffer& view = picture.View();
        // Rows are copied one by one because QImage aligns each to 4 bytes: a picture 321 wide has
        // scan lines of 324.
        for (std::size_t y = 0; y < view.height; ++y) {
            std::memcpy(image.scanLine(static_cast<int>(y)), view.Row(y), view.width);
        }
        // Converted anew for every record, since its colour chunks may have rebuilt colorTable
        // during the decode.
        for (qsizetype i = 0; i < colors.size(); ++i) {
            const RgbQuad& quad = colorTable[static_cast<std::size_t>(i)];
            colors[i] = qRgb(quad.rgbRed, quad.rgbGreen, quad.rgbBlue);
        }
        image.setColorTable(colors);
        const std::string path = (folder / PngName(index)).string();
        QImageWriter writer(QString::fromStdString(path), "png");
        if (!writer.write(image)) return OutputFailure(path, writer.errorString().toStdString());
        if (events.progress) events.progress(index + 1, total);
    }
    return {};
}

ExportResult ExportRaw(const std::string& file, int fd, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    OwnedFrameBuffer picture;
    if (ExportResult result = AllocatePicture(reader.Header(), picture); !result.Ok())
        return result;
    RawPalette raw{};
    // Without display options the colour callback does nothing, and the palette goes out as the
    // movie stores it.
    ExportHooks hooks(events, raw, nullptr, nullptr);
    FdWriter out(fd);
    const auto failedOutput = [&out] {
        return OutputFailure("standard output", std::strerror(out.Error()));
    };

    const FrameBuffer& view = picture.View();
    const std::size_t pictureBytes = static_cast<std::size_t>(view.width) * view.height;
    const std::uint32_t total = reader.RecordCount();
    for (std::uint32_t index = 0; index < total; ++index) {
        bool held = true;
        if (ExportResult result = reader.ReadRecord(index, held); !result.Ok()) {
            // Records finished before the failure may still be in the buffer, so they are written
            // out first. If that fails as well, the output error is returned in place of the read
            // error.
            if (!out.Flush()) return failedOutput();
            return result;
        }
        if (!held) break;
        hooks.SetRecord(index);
        (void)DecodeFrame(reader.Record(), view, raw, hooks);

        bool written = true;
        // Rows that lie without gaps go out as one piece, which may take the direct path;
        // otherwise each row is handed over alone to leave the gaps out.
        if (view.stride == view.width) {
            written = out.Append(view.pixels, pictureBytes);
        } else {
            for (std::size_t y = 0; y < view.height && written; ++y) {
                written = out.Append(view.Row(y), view.width);
            }
        }
        if (!written || !out.Append(raw.data(), sizeof raw)) return failedOutput();
        if (events.progress) events.progress(index + 1, total);
    }
    // The tail of the output usually still lies in the buffer, and the writer has no destructor to
    // send it, so leaving this out would lose the last records.
    if (!out.Flush()) return failedOutput();
    return {};
}

ExportResult ReadMovieInfo(const std::string& file, MovieInfo& info, const ExportEvents& events) {
    RecordReader reader;
    ExportResult result = reader.Open(file);
    // Copied before the result is checked, so the caller gets what was read of the header even
    // when opening fails.
    info.header = reader.Header();
    if (!result.Ok()) return result;
    const std::uint32_t total = reader.RecordCount();
    for (std::uint32_t index = 0; index < total; ++index) {
        bool held = true;
        if (result = reader.ReadRecord(index, held); !result.Ok()) return result;
        // Stored before the loop can end, so that a missing or cut-short ring frame reaches the
        // caller.
        info.ringFrame = reader.Ring();
        if (!held) break;
        const FrameRecord& record = reader.Record();
        // The counts are added to what info already holds, so the caller has to pass one whose
        // counts are zero. A ring frame's chunks are counted too, if it is present.
        for (std::uint16_t k = 0; k < record.ChunkCount(); ++k)
            ++info.chunkCounts[record.slots[k].type];
        if (events.progress) events.progress(index + 1, total);
    }
    return result;
}

}  // namespace zarvin::exporter
