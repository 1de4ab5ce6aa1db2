// SPDX-License-Identifier: MIT
// --raw: every record's palette indices and raw palette, one after the other.
#include "movie_export.h"
#include "record_walk.h"

namespace zarvin::exporter {

static_assert(sizeof(RawPalette) == 768, "the raw palette is written as 768 bytes");

ExportResult ExportRaw(const MovieInput& file, OutputStream& out, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    MovieDecoder decoder(events, nullptr);
    if (ExportResult result = decoder.Allocate(reader.Header()); !result.Ok()) return result;
    out.SetInterrupted(events.interrupted);
    if (ExportResult result = out.Open(); !result.Ok()) return result;

    const FrameBuffer& view = decoder.Picture();
    const std::size_t pictureBytes = static_cast<std::size_t>(view.width) * view.height;
    const std::uint32_t total = reader.RecordCount();
    std::uint32_t done = 0;
    const ExportResult walked =
        WalkRecords(reader, events, &decoder, [&](std::uint32_t index, Walk&) {
            ExportResult written;
            if (view.stride == view.width) {
                written = out.Append(view.pixels, pictureBytes);
            } else {
                for (std::size_t y = 0; y < view.height && written.Ok(); ++y) {
                    written = out.Append(view.Row(y), view.width);
                }
            }
            if (written.Ok()) written = out.Append(decoder.Raw().data(), sizeof(RawPalette));
            if (!written.Ok()) return written;
            done = index + 1;
            if (events.progress) events.progress(done, total);
            return written;
        });
    // A record that cannot be read after the header ends the output with the records
    // before it. A refused movie leaves no file (on a stream, what came before it may
    // have gone out already, and the rest follows); an interruption leaves none either.
    const bool refused = walked.failure == ExportFailure::TooManyChunks;
    ExportResult result = walked;
    if (walked.Ok() || walked.failure == ExportFailure::Read || (refused && !out.IsFile())) {
        if (ExportResult closed = out.Close(); !closed.Ok()) result = closed;
    }
    if (result.failure == ExportFailure::Interrupted) result = Interrupted(done);
    if (!result.Ok()) out.Discard();
    return result;
}

}  // namespace zarvin::exporter
