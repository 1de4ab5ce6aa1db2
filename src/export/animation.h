// SPDX-License-Identifier: MIT
// What the animation encoders (GIF, APNG) are given: the movie's pictures one after
// the other, each as palette indices with the palette as displayed, and the timing
// and loop count settled beforehand. The encoders write to an OutputStream and keep
// no more than the previous picture, so memory stays at a few frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "movie_export.h"

namespace zarvin::exporter {

// A frame's duration in seconds: numerator / denominator.
struct FrameDelay {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;
};

// The delay a movie's header gives as stored (before its conversion to milliseconds):
// an FLI counts in 1/70 s, an FLC in milliseconds. A negative speed counts as 0.
FrameDelay MovieFrameDelay(std::uint16_t magic, std::int32_t storedSpeed);

// Where the end of frame `index` (the sum of the delays of frames 0 to index) falls in
// hundredths of a second, rounded to the nearest: a GIF counts in hundredths, and
// rounding the running total keeps every frame's end within 5 ms of its exact time.
std::uint64_t GifFrameEnd(FrameDelay delay, std::uint32_t index);
// The GIF delay of frame `index`: the difference of two such ends (at most 65535).
std::uint16_t GifFrameDelay(FrameDelay delay, std::uint32_t index);

struct AnimationHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t frames = 0;  // pictures that will be given
    std::uint32_t plays = 0;   // how often the animation plays; 0: forever
    FrameDelay delay;
    // Whether the displayed palette of some frame differs from the first frame's.
    bool paletteChanges = false;
};

class AnimationEncoder {
  public:
    virtual ~AnimationEncoder() = default;
    // Writes what comes before the first picture.
    virtual ExportResult Begin(const AnimationHeader& header) = 0;
    // Writes the next picture. `picture` is width x height as announced.
    virtual ExportResult Frame(const FrameBuffer& picture, const ColorTable& colors) = 0;
    // Writes what follows the last picture (the stream is left open).
    virtual ExportResult Finish() = 0;
};

// A rectangle of the picture.
struct Area {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width == 0 || height == 0; }
};

// Remembers the picture last shown and finds the area in which the next one differs
// from it, comparing what is seen (colours), not indices.
class ChangeTracker {
  public:
    // False when the memory for a copy of the picture cannot be had.
    bool Allocate(std::uint16_t width, std::uint16_t height);
    // The smallest area holding every pixel whose colour differs from the picture
    // last remembered (everything before the first).
    Area Changes(const FrameBuffer& picture, const ColorTable& colors) const;
    void Remember(const FrameBuffer& picture, const ColorTable& colors);

    bool Remembered() const { return remembered_; }
    const std::uint8_t* PreviousRow(std::size_t y) const { return previous_.get() + y * width_; }
    const ColorTable& PreviousColors() const { return colors_; }

  private:
    std::unique_ptr<std::uint8_t[]> previous_;
    std::uint16_t width_ = 0, height_ = 0;
    ColorTable colors_{};
    bool remembered_ = false;
};

// Whether two colour tables show the same colours (the unused fourth byte aside).
bool SameColors(const ColorTable& a, const ColorTable& b);

// A colour as one number, for comparisons: 0x00RRGGBB.
inline std::uint32_t PackedColor(const RgbQuad& c) {
    return std::uint32_t{c.rgbRed} << 16 | std::uint32_t{c.rgbGreen} << 8 | c.rgbBlue;
}

}  // namespace zarvin::exporter
