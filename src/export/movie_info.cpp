// SPDX-License-Identifier: MIT
// --info: the header's fields, the ring frame's state and the chunk types of a movie.
#include <algorithm>
#include <cstdio>

#include "movie_export.h"
#include "record_walk.h"

namespace zarvin::exporter {

namespace {

// Reads a movie's header and chunk headers without producing pictures, and turns them into the
// text of an information report. GatherMovieInfo fills a MovieInfo through a RecordReader and
// WalkRecords; ReadMovieInfo wraps it, writing the header text from the `accepted` callback and
// the record summary once the walk is over. The text builders depend on the state flags set during
// gathering, so they run only after the header was accepted. Each formatted piece is cut at 255
// characters, and a formatting error yields an empty string.
std::string Format(const char* format, auto... values) {
    char line[256];
    const int length = std::snprintf(line, sizeof line, format, values...);
    return std::string(line, static_cast<std::size_t>(std::clamp(length, 0, 255)));
}

// The file name is joined on directly rather than passed through Format, so a long path is not
// cut. The record count is one above `frames`: a header with 0 frames gives "0 (1 record, ...)".
std::string InfoHeaderText(const std::string& file, const FlicHeader& h) {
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
    // A reading that stopped early cannot tell whether the ring frame exists, so the progress is
    // reported instead, such as "records read: 5 of 11" for a movie of 10 frames.
    if (info.RingFrameKnown()) {
        text += Format("ring frame: %s\n", RingFrameText(info.ringFrame));
    } else {
        text += Format("records read: %u of %u\n", static_cast<unsigned>(info.recordsRead),
                       static_cast<unsigned>(total));
    }
    text += "chunk types:\n";
    bool any = false;
    // The index is wider than 16 bits because the table has 65536 entries; a std::uint16_t would
    // wrap to 0 and never end the loop.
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

// Counters are reset here, while the header and the flags are assigned after Open, so one
// MovieInfo can be reused for several files.
ExportResult GatherMovieInfo(const MovieInput& file, MovieInfo& info, const ExportEvents& events,
                             const std::function<ExportResult()>& accepted) {
    info.chunkCounts.fill(0);
    info.recordsRead = 0;
    info.ringFrame = RingFrame::Present;
    RecordReader reader;
    ExportResult result = reader.Open(file);
    // Copied before the result is checked, so that a caller can still look at a header that was
    // refused for its limits.
    info.header = reader.Header();
    info.fileSpeed = reader.FileSpeed();
    const bool beyondLimits =
        result.failure == ExportFailure::Open &&
        (result.open == OpenResult::TooManyFrames || result.open == OpenResult::PictureTooLarge);
    // Set before `accepted` runs, so it stays true with `recordsRead` at 0 if that callback fails.
    info.recordsStarted = result.failure != ExportFailure::Open;
    info.headerRead = info.recordsStarted || beyondLimits;
    if (!result.Ok()) return result;
    if (accepted) {
        if (ExportResult done = accepted(); !done.Ok()) return done;
    }

    const std::uint32_t total = reader.RecordCount();
    result = WalkRecords(reader, events, nullptr, [&](std::uint32_t index, Walk&) {
        info.ringFrame = reader.Ring();
        const FrameRecord& record = reader.Record();
        for (std::uint16_t k = 0; k < record.ChunkCount(); ++k)
            ++info.chunkCounts[record.slots[k].type];
        // Indices start at 0, so with `frames` at 10 the ring frame has index 10 and brings this
        // to 11, the value RingFrameKnown() compares against.
        info.recordsRead = index + 1;
        if (events.progress) events.progress(info.recordsRead, total);
        return ExportResult{};
    });
    // A missing ring frame may come to light only after the last callback, so the state is taken
    // once more when the walk succeeds.
    if (result.Ok()) info.ringFrame = reader.Ring();
    return result;
}

ExportResult ReadMovieInfo(const MovieInput& file, MovieInfo& info, OutputStream& out,
                           const ExportEvents& events, bool separate) {
    // Set before the callback can open `out`, since both opening and writing ask it.
    out.SetInterrupted(events.interrupted);
    const ExportResult result = GatherMovieInfo(file, info, events, [&]() -> ExportResult {
        if (ExportResult opened = out.Open(); !opened.Ok()) return opened;
        // A std::string on the left: GCC 12 at -O3 takes `"x" + std::string` for an
        // overlapping copy (-Wrestrict).
        const std::string headerText =
            std::string(separate ? "\n" : "") + InfoHeaderText(file.name, info.header);
        if (ExportResult written = out.Append(headerText.data(), headerText.size()); !written.Ok())
            return written;
        // Flushed now so that the header's text is out before the records are read, which may take
        // long or fail.
        return out.Flush();
    });
    if (!info.recordsStarted) return result;
    // A failure of the output itself, or an interruption, ends the work at once.
    if (result.failure == ExportFailure::Refused || result.failure == ExportFailure::Output ||
        result.failure == ExportFailure::Interrupted)
        return result;
    const std::string recordsText = InfoRecordsText(info, info.header.frames + 1u);
    ExportResult written = out.Append(recordsText.data(), recordsText.size());
    if (written.Ok()) written = out.Flush();
    // A failed write, other than an interruption, takes precedence over the reading's own result.
    if (!written.Ok() && written.failure != ExportFailure::Interrupted) return written;
    return result;
}

}  // namespace zarvin::exporter
