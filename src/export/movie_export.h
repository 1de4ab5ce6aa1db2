// SPDX-License-Identifier: MIT
// The work of zarvin-export: decoding a FLIC file record by record, without a
// window, into PNG files, a raw byte stream or a summary of its header and chunks.
//
// The file is read record by record and each is decoded into one picture; where its
// records are large they are read ahead on a thread of their own, about a megabyte of
// them at most (flic/record_read_ahead.h). So memory stays at that plus the picture,
// and for PNG the few pictures waiting to be written (png_pipeline.h), whatever the
// movie's length. Failures are returned as values; main() turns them into messages
// and exit codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/palette.h"
#include "export_result.h"
#include "flic/flic_layout.h"
#include "flic/movie_store.h"
#include "output_stream.h"

namespace zarvin::exporter {

// Where a movie comes from: a file by name, or bytes in memory (a movie read from
// standard input), which stay where they are while the movie is read.
struct MovieInput {
    MovieInput(std::string path) : name(std::move(path)) {}  // NOLINT(google-explicit-constructor)
    MovieInput(std::string label, const std::vector<std::uint8_t>& memory)
        : name(std::move(label)), bytes(&memory) {}

    std::string name;  // the file's name, or what the memory is called ("-")
    const std::vector<std::uint8_t>* bytes = nullptr;
};

// What the caller hears about while a movie is worked through.
struct ExportEvents {
    // A chunk of a type the decoder does not know; it is skipped.
    std::function<void(std::uint16_t type, std::uint32_t record)> unknownChunk;
    // After each record: how many are done out of how many.
    std::function<void(std::uint32_t done, std::uint32_t total)> progress;
    // Asked after each record and whenever a write was interrupted: true ends the
    // work (ExportFailure::Interrupted) without leaving a partial picture behind.
    std::function<bool()> interrupted;
    // A remark on the output that is not a failure (said once).
    std::function<void(const std::string& text)> warning;
};

struct PngOptions {
    std::uint16_t brightness = 0;
    Real48 contrast = Real48::FromTenths(10);
    // Remove the frame-*.png files that OUTDIR holds; without it they refuse the export.
    bool overwrite = false;
};

// A file that ends before its ring frame (record `frames`), or inside it, is a movie
// without one: every record before it is written, and the result is success.

// Writes OUTDIR/frame-0000.png ... one 8-bit indexed PNG per record (0 to `frames`),
// each the picture after that record with the palette as displayed under the given
// brightness and contrast. Creates OUTDIR when it does not exist. Each picture is
// written under a temporary name in OUTDIR and renamed when it is complete.
ExportResult ExportPngs(const MovieInput& file, const std::string& outDir,
                        const PngOptions& options, const ExportEvents& events);

struct FrameOptions {
    PngOptions png;  // brightness and contrast
    // The record: 0 to `frames` (the ring frame), or counted back from the ring
    // frame: -1 the last frame before it. Without one, the first frame whose picture
    // is not of a single colour (the first frame when each is).
    std::optional<std::int32_t> record;
    // Scales the picture to fit thumbnail x thumbnail (see Thumbnail()); 0: as it is.
    std::uint32_t thumbnail = 0;
};

// Writes one record's picture as a PNG to `out`: the 8-bit indexed PNG of ExportPngs,
// or a truecolour PNG of the thumbnail. A record the movie does not have is
// ExportFailure::Refused before anything is written.
ExportResult ExportFrame(const MovieInput& file, const FrameOptions& options, OutputStream& out,
                         const ExportEvents& events);

// Writes, for each record: width x height palette indices, rows top to bottom without
// padding, then the 256 raw palette entries as red, green and blue bytes.
ExportResult ExportRaw(const MovieInput& file, OutputStream& out, const ExportEvents& events);

enum class AnimationFormat : std::uint8_t { Gif, Apng };

struct AnimationOptions {
    AnimationFormat format = AnimationFormat::Gif;
    std::uint16_t brightness = 0;
    Real48 contrast = Real48::FromTenths(10);
    // How often the animation plays, 0 for ever; without it, for ever when the movie
    // has its ring frame and once when that is missing or cut short.
    std::optional<std::uint32_t> plays;
};

// Writes the movie's frames (records 0 to frames - 1; the ring frame is the loop, not
// a picture) as one animated GIF or APNG, each frame the picture after its record
// with the palette as displayed under the given brightness and contrast, each lasting
// the movie's frame delay. The whole movie is read once before anything is written (it
// settles the loop count and, for APNG, whether the palette ever changes), then again
// to encode it. `out` is opened once the header was accepted and closed when the
// animation is complete; after a failure it is discarded.
ExportResult ExportAnimation(const MovieInput& file, OutputStream& out,
                             const AnimationOptions& options, const ExportEvents& events);

struct MovieInfo {
    // As read; once the header was accepted, speed in ms and oframe1 as settled for
    // both variants.
    FlicHeader header{};
    std::int32_t fileSpeed = 0;  // the speed as the file holds it (an FLI's in 1/70 s)
    // All 128 bytes of the header were read and hold a FLIC magic (the header may
    // still be beyond the limits).
    bool headerRead = false;
    // The header was accepted and the records were read (as far as `recordsRead`).
    bool recordsStarted = false;
    std::array<std::uint32_t, 65536> chunkCounts{};  // by chunk type, over the records read
    std::uint32_t recordsRead = 0;
    RingFrame ringFrame = RingFrame::Present;  // as far as the records were read

    // Whether the reading reached the ring frame's place, so that `ringFrame` is known.
    bool RingFrameKnown() const {
        return recordsStarted &&
               (recordsRead == header.frames + 1u || ringFrame != RingFrame::Present);
    }
};

// "present", "missing" or "cut short".
const char* RingFrameText(RingFrame ring);

// The name of a chunk type the decoder knows ("COLOR_256"); nullptr for another.
const char* ChunkTypeName(std::uint16_t type);

// Reads the header and every record's chunk headers into `info` (emptied first) and
// counts the chunk types. `accepted`, when given, is called as soon as the header is
// accepted; a failure it returns ends the reading.
ExportResult GatherMovieInfo(const MovieInput& file, MovieInfo& info, const ExportEvents& events,
                             const std::function<ExportResult()>& accepted = {});

// GatherMovieInfo, as text: the header's fields are written to `out` as soon as the
// header is accepted (after an empty line with `separate`, for a file after the
// first); the ring frame's state and the chunk types, as far as the records were
// read, at the end, also when a record fails. `out` is flushed, not closed.
ExportResult ReadMovieInfo(const MovieInput& file, MovieInfo& info, OutputStream& out,
                           const ExportEvents& events, bool separate = false);

// The file name of record `index` inside the output folder: "frame-0000.png".
std::string PngName(std::uint32_t index);

}  // namespace zarvin::exporter
