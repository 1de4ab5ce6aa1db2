// The work of zarvin-export: decoding a FLIC file record by record, without a
// window, into PNG files, a raw byte stream or a summary of its header and chunks.
//
// The file is read one frame at a time into a single frame record, decoded and
// released again, so memory stays at one frame's chunks plus the picture. Failures
// are returned as values; main() turns them into messages and exit codes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "display/palette.h"
#include "flic/flic_layout.h"
#include "flic/movie_store.h"

namespace zarvin::exporter {

// What the caller hears about while a movie is worked through.
struct ExportEvents {
    // A chunk of a type the decoder does not know; it is skipped.
    std::function<void(std::uint16_t type, std::uint32_t record)> unknownChunk;
    // After each record: how many are done out of how many.
    std::function<void(std::uint32_t done, std::uint32_t total)> progress;
};

enum class ExportFailure : std::uint8_t {
    None,
    Open,           // the file was rejected at its header (see `open`)
    TooManyChunks,  // a frame beyond the store's limit: rejected like a bad header
    Read,           // a read failure after the header (see `read` and `record`)
    Output,         // an output file or stream could not be written (see `path`, `detail`)
    NoMemory,       // the picture could not be allocated (see `detail`)
};

struct [[nodiscard]] ExportResult {
    ExportFailure failure = ExportFailure::None;
    OpenResult open = OpenResult::Opened;
    ReadStatus read;
    std::uint32_t record = 0;  // the record being read when `read` failed
    std::string path;          // the output that failed
    std::string detail;        // why it failed, or what could not be allocated

    bool Ok() const { return failure == ExportFailure::None; }
};

struct PngOptions {
    std::uint16_t brightness = 0;
    Real48 contrast = Real48::FromTenths(10);
};

// A file that ends before its ring frame (record `frames`), or inside it, is a movie
// without one: every record before it is written, and the result is success.

// Writes OUTDIR/frame-0000.png ... one 8-bit indexed PNG per record (0 to `frames`),
// each the picture after that record with the palette as displayed under the given
// brightness and contrast. Creates OUTDIR when it does not exist.
ExportResult ExportPngs(const std::string& file, const std::string& outDir,
                        const PngOptions& options, const ExportEvents& events);

// Writes to the file descriptor, for each record: width x height palette indices,
// rows top to bottom without padding, then the 256 raw palette entries as red, green
// and blue bytes.
ExportResult ExportRaw(const std::string& file, int fd, const ExportEvents& events);

struct MovieInfo {
    FlicHeader header{};  // speed in ms and oframe1 as settled for both variants
    std::array<std::uint32_t, 65536> chunkCounts{};  // by chunk type, over every record
    RingFrame ringFrame = RingFrame::Present;        // as far as the records were read
};

// "present", "missing" or "cut short".
const char* RingFrameText(RingFrame ring);

// Reads the header and every record's chunk headers and counts the chunk types.
ExportResult ReadMovieInfo(const std::string& file, MovieInfo& info, const ExportEvents& events);

// The file name of record `index` inside the output folder: "frame-0000.png".
std::string PngName(std::uint32_t index);

}  // namespace zarvin::exporter
