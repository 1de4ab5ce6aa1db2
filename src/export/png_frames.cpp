// SPDX-License-Identifier: MIT
// PNG frames: every record's picture into OUTDIR (ExportPngs), or one record's into
// one output (ExportFrame).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "movie_export.h"
#include "png_encoder.h"
#include "png_pipeline.h"
#include "record_walk.h"
#include "thumbnail.h"

namespace zarvin::exporter {

namespace {

// "frame-" ... ".png": the names an export writes.
bool IsFrameName(const std::string& name) {
    constexpr std::string_view kPrefix = "frame-", kSuffix = ".png";
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix);
}

// Makes sure that OUTDIR is a folder that can be written and holds no frames of an
// earlier export (or, with `overwrite`, removes them), before anything is written.
ExportResult PrepareFolder(const std::string& outDir, bool overwrite) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(outDir, error);
    if (error) return Failure(ExportFailure::Refused, outDir, error.message());
    if (!fs::is_directory(outDir, error)) {
        return Failure(ExportFailure::Refused, outDir, std::strerror(ENOTDIR));
    }
    if (::access(outDir.c_str(), W_OK | X_OK) != 0) {
        return Failure(ExportFailure::Refused, outDir, std::strerror(errno));
    }
    std::vector<fs::path> frames;
    for (fs::directory_iterator it(outDir, error), end; !error && it != end; it.increment(error)) {
        if (IsFrameName(it->path().filename().string())) frames.push_back(it->path());
    }
    if (error) return Failure(ExportFailure::Refused, outDir, error.message());
    if (frames.empty()) return {};
    if (!overwrite) {
        return Failure(ExportFailure::Refused, outDir,
                       "already holds " + std::to_string(frames.size()) +
                           " frame-*.png file(s); -y (--overwrite) removes them first");
    }
    for (const fs::path& frame : frames) {
        if (!fs::remove(frame, error) && error) {
            return Failure(ExportFailure::Refused, frame.string(), error.message());
        }
    }
    return {};
}

// A PNG holds at least one pixel.
ExportResult RefuseEmptyPicture(const FlicHeader& header, const std::string& output) {
    if (header.width != 0 && header.height != 0) return {};
    return Failure(ExportFailure::Refused, output,
                   "a PNG cannot hold an empty picture of " + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + " pixels");
}

}  // namespace

std::string PngName(std::uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04u.png", static_cast<unsigned>(index));
    return name;
}

ExportResult ExportPngs(const MovieInput& file, const std::string& outDir,
                        const PngOptions& options, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const FlicHeader& header = reader.Header();
    if (ExportResult result = RefuseEmptyPicture(header, outDir); !result.Ok()) return result;
    if (ExportResult result = PrepareFolder(outDir, options.overwrite); !result.Ok()) {
        return result;
    }

    MovieDecoder decoder(events, &options);
    if (ExportResult result = decoder.Allocate(header); !result.Ok()) return result;
    PngPipeline pipeline(outDir, header.width, header.height);
    if (ExportResult result = pipeline.Start(); !result.Ok()) return result;

    const std::uint32_t total = reader.RecordCount();
    std::uint32_t reported = 0;
    ExportResult walked = WalkRecords(reader, events, &decoder, [&](std::uint32_t index, Walk&) {
        if (ExportResult result = pipeline.Submit(index, decoder.Picture(), decoder.Colors());
            !result.Ok()) {
            return result;
        }
        if (const std::uint32_t written = pipeline.Written(); written != reported) {
            reported = written;
            if (events.progress) events.progress(written, total);
        }
        return ExportResult{};
    });
    // The pictures handed over so far are written before the export ends, however it
    // ends; a failure of one of them comes first, since it is an earlier record's.
    if (ExportResult written = pipeline.Finish(); !written.Ok()) return written;
    if (!walked.Ok()) return walked;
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
    if (ExportResult result = RefuseEmptyPicture(header, out.Name()); !result.Ok()) return result;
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
    std::int64_t target = frames > 0 ? frames - 1 : 0;  // the last one searched
    if (options.record) {
        target = *options.record < 0 ? frames + *options.record : *options.record;
        if (target < 0 || target > frames) return noSuchRecord(*options.record);
    }

    MovieDecoder decoder(events, &options.png);
    if (ExportResult result = decoder.Allocate(header); !result.Ok()) return result;
    const FrameBuffer& view = decoder.Picture();
    ColorTable& colorTable = decoder.Colors();
    // Without a record asked for, the first picture that is not of a single colour;
    // the first picture when each is (kept aside while the others are looked at).
    OwnedFrameBuffer first;
    ColorTable firstColors{};
    bool found = false;
    std::uint32_t visited = 0;
    ExportResult walked =
        WalkRecords(reader, events, &decoder, [&](std::uint32_t index, Walk& walk) {
            visited = index + 1;
            if (options.record) {
                found = index == target;
            } else if (!IsSingleColour(view, colorTable)) {
                found = true;
            } else {
                if (index == 0 && target > 0) {
                    if (ExportResult result = AllocatePicture(header, first); !result.Ok())
                        return result;
                    std::memcpy(first.View().pixels, view.pixels, view.ByteSize());
                    firstColors = colorTable;
                }
                if (index == target) {
                    if (target > 0) {
                        std::memcpy(view.pixels, first.View().pixels, view.ByteSize());
                        colorTable = firstColors;
                    }
                    found = true;
                }
            }
            if (found) walk = Walk::Stop;
            return ExportResult{};
        });
    if (!walked.Ok()) return walked;
    if (!found) return noSuchRecord(options.record ? *options.record : visited);

    // Scaling and compressing a large picture take a while: the work is asked after
    // each step whether it was interrupted.
    const auto interrupted = [&] { return events.interrupted && events.interrupted(); };
    PngEncoder encoder;
    std::vector<std::uint8_t> png;
    bool encoded = false;
    if (options.thumbnail != 0) {
        const RgbPicture small = Thumbnail(view, colorTable, options.thumbnail);
        if (interrupted()) return Interrupted(visited);
        encoded = encoder.EncodeRgb(small.rgb.data(), static_cast<std::uint16_t>(small.width),
                                    static_cast<std::uint16_t>(small.height), png);
    } else {
        encoded = encoder.Encode(view, colorTable, png);
    }
    if (!encoded) {
        return Failure(ExportFailure::NoMemory, out.Name(), "the PNG encoder's compressor");
    }
    if (interrupted()) return Interrupted(visited);
    out.SetInterrupted(events.interrupted);
    ExportResult result = out.Open();
    if (result.Ok()) result = out.Append(png.data(), png.size());
    if (result.Ok()) result = out.Close();
    if (result.failure == ExportFailure::Interrupted) return Interrupted(visited);
    return result;
}

}  // namespace zarvin::exporter
