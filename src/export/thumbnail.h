// SPDX-License-Identifier: MIT
// Pictures for --thumbnail: a frame in its displayed colours, scaled to fit a square.
#pragma once

#include <cstdint>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"

namespace zarvin::exporter {

// Red, green and blue bytes per pixel, rows top to bottom without padding.
struct RgbPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// The size of a width x height picture scaled to fit size x size with its aspect
// ratio: the longer side becomes `size`, the other is rounded to nearest (at least 1).
void FitSize(std::uint32_t width, std::uint32_t height, std::uint32_t size, std::uint32_t& fitWidth,
             std::uint32_t& fitHeight);

// The picture in the colours of `colors`, scaled to fit size x size (FitSize). A
// picture that grows takes each pixel from the nearest source pixel, so that its
// pixels stay sharp squares; one that shrinks gets for each pixel the average of the
// source area it covers, parts of pixels weighted by their share.
RgbPicture Thumbnail(const FrameBuffer& picture, const ColorTable& colors, std::uint32_t size);

// Whether every pixel of the picture shows the same colour.
bool IsSingleColour(const FrameBuffer& picture, const ColorTable& colors);

}  // namespace zarvin::exporter
