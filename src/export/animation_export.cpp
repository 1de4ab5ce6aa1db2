// SPDX-License-Identifier: MIT
// --gif and --apng: the movie read once to settle the loop count and whether the
// palette changes, then again to hand every frame's picture to the encoder.
#include <memory>
#include <string>

#include "animation.h"
#include "apng_export.h"
#include "gif_export.h"
#include "movie_export.h"
#include "record_walk.h"

namespace zarvin::exporter {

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
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const std::uint32_t frames = reader.Header().frames;
    RawPalette raw{};
    LogicalPalette logical;
    ColorTable first{}, colors{};
    ExportResult walked =
        WalkRecords(reader, events, nullptr, [&](std::uint32_t index, Walk& walk) {
            if (index == frames) {  // the ring frame: read to know that it is there
                walk = Walk::Stop;
                return ExportResult{};
            }
            const FrameRecord& record = reader.Record();
            bool colored = false;
            for (std::uint16_t k = 0; k < record.ChunkCount(); ++k) {
                const ChunkSlot& slot = record.slots[k];
                if (slot.type != COLOR_256 && slot.type != COLOR_64) continue;
                DecodeColorChunk({slot.data.get(), slot.data ? slot.DataSize() : 0}, raw,
                                 slot.type == COLOR_64);
                colored = true;
            }
            if (colored)
                BuildDisplayPalette(raw, display.brightness, display.contrast, logical, colors);
            if (index == 0) {
                first = colors;
            } else if (colored && !survey.paletteChanges) {
                survey.paletteChanges = !SameColors(colors, first);
            }
            return ExportResult{};
        });
    // Nothing of the animation is written yet.
    if (walked.failure == ExportFailure::Interrupted) return Interrupted(0);
    if (!walked.Ok()) return walked;
    survey.ring = reader.Ring();
    return {};
}

// The warning for frames that browsers do not show for as long as they last.
void WarnOfShortGifFrames(const AnimationHeader& animation, const ExportEvents& events) {
    for (std::uint32_t k = 0; k < animation.frames; ++k) {
        if (GifFrameDelay(animation.delay, k) > 1) continue;
        if (events.warning) {
            events.warning("frame " + std::to_string(k) + " lasts " +
                           std::to_string(GifFrameDelay(animation.delay, k)) +
                           " hundredth(s) of a second; browsers show frames of 0 or 1 "
                           "hundredth for 10 hundredths");
        }
        return;
    }
}

ExportResult WriteAnimation(const MovieInput& file, OutputStream& out,
                            const AnimationOptions& options, const ExportEvents& events) {
    RecordReader reader;
    if (ExportResult result = reader.Open(file); !result.Ok()) return result;
    const FlicHeader& header = reader.Header();
    const char* format = options.format == AnimationFormat::Gif ? "a GIF" : "an APNG";
    if (header.width == 0 || header.height == 0 || header.frames == 0) {
        return Failure(ExportFailure::Refused, out.Name(),
                       std::string(format) +
                           " needs at least one frame of at least one "
                           "pixel; the movie has " +
                           std::to_string(header.frames) + " frame(s) of " +
                           std::to_string(header.width) + " x " + std::to_string(header.height));
    }
    PngOptions display;
    display.brightness = options.brightness;
    display.contrast = options.contrast;
    MovieDecoder decoder(events, &display);
    if (ExportResult result = decoder.Allocate(header); !result.Ok()) return result;
    out.SetInterrupted(events.interrupted);
    if (ExportResult result = out.Open(); !result.Ok()) return result;

    MovieSurvey survey;
    if (ExportResult result = SurveyMovie(file, display, survey, events); !result.Ok())
        return result;

    AnimationHeader animation;
    animation.width = header.width;
    animation.height = header.height;
    animation.frames = header.frames;
    animation.plays = options.plays.value_or(survey.ring == RingFrame::Present ? 0u : 1u);
    animation.delay = MovieFrameDelay(header.magic, reader.FileSpeed());
    animation.paletteChanges = survey.paletteChanges;

    std::unique_ptr<AnimationEncoder> encoder;
    if (options.format == AnimationFormat::Gif) {
        encoder = std::make_unique<GifEncoder>(out);
        WarnOfShortGifFrames(animation, events);
    } else {
        encoder = std::make_unique<ApngEncoder>(out);
    }
    if (ExportResult result = encoder->Begin(animation); !result.Ok()) return result;

    // The frames are records 0 to frames - 1: the ring frame is the loop, not a picture.
    ExportResult result =
        WalkRecords(reader, events, &decoder, [&](std::uint32_t index, Walk& walk) {
            if (ExportResult encoded = encoder->Frame(decoder.Picture(), decoder.Colors());
                !encoded.Ok()) {
                return encoded;
            }
            if (events.progress) events.progress(index + 1, animation.frames);
            if (index + 1 == animation.frames) walk = Walk::Stop;
            return ExportResult{};
        });
    if (!result.Ok()) return result;
    result = encoder->Finish();
    encoder.reset();
    if (result.Ok()) result = out.Close();
    if (result.failure == ExportFailure::Interrupted) return Interrupted(animation.frames);
    return result;
}

}  // namespace

ExportResult ExportAnimation(const MovieInput& file, OutputStream& out,
                             const AnimationOptions& options, const ExportEvents& events) {
    ExportResult result = WriteAnimation(file, out, options, events);
    if (!result.Ok()) out.Discard();
    return result;
}

}  // namespace zarvin::exporter
