// Presentation of the frame buffer: palette indices turned into 32-bit colour
// pixels (0xFFRRGGBB, the layout of QImage::Format_RGB32) through the colour table,
// either one-to-one or stretched to another size by nearest neighbour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/frame_buffer.h"
#include "display/palette.h"

namespace zarvin {

// The colour table entry as a 0xFFRRGGBB pixel.
inline constexpr std::uint32_t ColorTablePixel(const RgbQuad& quad) {
    return 0xFF000000u | (static_cast<std::uint32_t>(quad.rgbRed) << 16) |
           (static_cast<std::uint32_t>(quad.rgbGreen) << 8) | quad.rgbBlue;
}

// Copies the src.width x src.height picture to dst, whose rows are dstStrideBytes
// apart, each index through the colour table. dst must hold that many pixels.
void BlitIndexed(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                 std::size_t dstStrideBytes);

// The same copy without processor-specific instructions. BlitIndexed uses it where
// the processor lacks AVX-512 VBMI; exposed so that tests and benchmarks reach it
// on every machine.
void BlitIndexedPortable(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                         std::size_t dstStrideBytes);

// Stretches (or shrinks) the whole picture to dstWidth x dstHeight by nearest
// neighbour: destination pixel (x, y) takes source pixel
// (x * src.width / dstWidth, y * src.height / dstHeight), rounded down. Nothing is
// written when either size is empty or negative.
void StretchBlitIndexed(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                        std::size_t dstStrideBytes, int dstWidth, int dstHeight);

// The same stretch without processor-specific instructions (see BlitIndexedPortable).
void StretchBlitIndexedPortable(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                                std::size_t dstStrideBytes, int dstWidth, int dstHeight);

}  // namespace zarvin
