// SPDX-License-Identifier: MIT
#include "record_walk.h"

#include <string>

namespace zarvin::exporter {

namespace {

// Drives a movie from its cursor through decoding to a visitor, and turns cursor and allocation
// failures into ExportResult values. Open has to succeed before WalkRecords is given the reader,
// and Allocate before it is given a decoder. In each round the record just read is decoded into
// the decoder's picture and raw palette, which the visitor's code can then read from that same
// decoder. The next round decodes into the same buffers, so a visitor uses or copies them before
// it returns.
ExportResult ReadFailure(const ReadStatus& status, std::uint32_t record) {
    ExportResult result;
    result.failure = status.error == ReadError::TooManyChunks ? ExportFailure::TooManyChunks
                                                              : ExportFailure::Read;
    result.read = status;
    result.record = record;
    return result;
}

}  // namespace

ExportResult RecordReader::Open(const MovieInput& input) {
    const OpenResult open = input.bytes != nullptr
                                ? cursor_.OpenMemory(input.bytes->data(), input.bytes->size())
                                : cursor_.Open(input.name);
    fileSpeed_ = cursor_.Header().speed;  // before Start() settles it
    if (open != OpenResult::Opened) {
        ExportResult result;
        result.failure = ExportFailure::Open;
        result.open = open;
        result.errorNumber = cursor_.OpenError();
        return result;
    }
    // A failure here comes before any record is read, so it is reported against record 0.
    if (const ReadStatus status = cursor_.Start(); !status.Ok()) return ReadFailure(status, 0);
    // The export walks the movie once from start to end: reading the next records
    // overlaps decoding this one. A movie held in memory has nothing to overlap.
    cursor_.SetReadAhead(input.bytes == nullptr);
    return {};
}

ExportResult RecordReader::Next(bool& held) {
    if (const ReadStatus status = cursor_.Next(); !status.Ok()) {
        return ReadFailure(status, cursor_.Index());
    }
    // Reaching the end is a success with `held` false, not a failure; the caller must test it
    // before using Record().
    held = !cursor_.Ended();
    return {};
}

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

ExportResult MovieDecoder::Allocate(const FlicHeader& header) {
    return AllocatePicture(header, picture_);
}

void MovieDecoder::Decode(const FrameRecord& record, std::uint32_t index) {
    // Set before decoding, because DecodeFrame gets this object as its hooks and UnknownChunk
    // reports the number kept here.
    record_ = index;
    DecodeFrame(record, picture_.View(), raw_, *this);
}

void MovieDecoder::ApplyDisplayPalette() {
    // Without display options, as in the raw export, this hook leaves `logical_` and `colors_`
    // untouched.
    if (display_ == nullptr) return;
    BuildDisplayPalette(raw_, display_->brightness, display_->contrast, logical_, colors_);
}

void MovieDecoder::UnknownChunk(std::uint16_t type) {
    if (events_.unknownChunk) events_.unknownChunk(type, record_);
}

ExportResult WalkRecords(RecordReader& reader, const ExportEvents& events, MovieDecoder* decoder,
                         const RecordVisit& visit) {
    // `visited` grows only after a visit that returned success and asked to go on, so an
    // interruption seen before the fourth record reports 3.
    for (std::uint32_t visited = 0; reader.HasNext(); ++visited) {
        if (events.interrupted && events.interrupted()) return Interrupted(visited);
        bool held = true;
        if (ExportResult result = reader.Next(held); !result.Ok()) return result;
        if (!held) break;
        const std::uint32_t index = reader.Index();
        if (decoder != nullptr) decoder->Decode(reader.Record(), index);
        Walk walk = Walk::On;
        if (ExportResult result = visit(index, walk); !result.Ok()) {
            // The visitor's result is replaced so that the count leaves out the record it was
            // working on: interrupted inside the fourth visit, the walk still reports 3.
            if (result.failure == ExportFailure::Interrupted) return Interrupted(visited);
            return result;
        }
        if (walk == Walk::Stop) break;
    }
    return {};
}

}  // namespace zarvin::exporter
