// SPDX-License-Identifier: MIT
// How every mode of the exporter goes through a movie: a RecordReader over the file
// (or the bytes read from standard input), one record held at a time, and
// WalkRecords, which asks before each record whether the work was interrupted, reads
// it, decodes it (with a MovieDecoder) and hands it on. The failures come back in the
// exporter's terms.
#pragma once

#include <cstdint>
#include <functional>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/frame_decoder.h"
#include "flic/record_cursor.h"
#include "movie_export.h"

namespace zarvin::exporter {

class RecordReader {
  public:
    // Opens the movie and puts the reader before record 0; a rejected header is
    // ExportFailure::Open (Header() holds what was read).
    ExportResult Open(const MovieInput& input);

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
    ExportResult Next(bool& held);

  private:
    RecordCursor cursor_;
    std::int32_t fileSpeed_ = 0;
};

// The picture after each record: the frame buffer, the raw palette and, when a display
// is asked for, the colours as displayed under its brightness and contrast (black
// until the movie's first colour chunk). Unknown chunks are reported and skipped.
class MovieDecoder final : public DecodeHooks {
  public:
    MovieDecoder(const ExportEvents& events, const PngOptions* display)
        : events_(events), display_(display) {}

    // The picture of the movie's size; a failure is ExportFailure::NoMemory.
    ExportResult Allocate(const FlicHeader& header);
    void Decode(const FrameRecord& record, std::uint32_t index);

    const FrameBuffer& Picture() const { return picture_.View(); }
    const RawPalette& Raw() const { return raw_; }
    ColorTable& Colors() { return colors_; }

    void ApplyDisplayPalette() override;
    void UnknownChunk(std::uint16_t type) override;

  private:
    const ExportEvents& events_;
    const PngOptions* display_;
    OwnedFrameBuffer picture_;
    RawPalette raw_{};
    LogicalPalette logical_{};
    ColorTable colors_{};
    std::uint32_t record_ = 0;
};

// A picture of the header's size, or ExportFailure::NoMemory naming it.
ExportResult AllocatePicture(const FlicHeader& header, OwnedFrameBuffer& picture);

// What the visitor of a record tells the walk.
enum class Walk : std::uint8_t { On, Stop };

// Gives `visit` the reader's next records one after the other, until the movie ends,
// `visit` says Stop, or something fails. Before each record the walk asks whether
// the work was interrupted (ExportFailure::Interrupted, `record` the records visited);
// a record that cannot be read ends the walk with its failure; with `decoder` each
// record is decoded before it is visited. A failure that `visit` returns ends the
// walk (an interrupted write becomes Interrupted with the records visited before).
using RecordVisit = std::function<ExportResult(std::uint32_t index, Walk& walk)>;
ExportResult WalkRecords(RecordReader& reader, const ExportEvents& events, MovieDecoder* decoder,
                         const RecordVisit& visit);

}  // namespace zarvin::exporter
