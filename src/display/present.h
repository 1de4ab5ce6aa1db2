// SPDX-License-Identifier: MIT
// Presentation of the frame buffer: palette indices turned into 32-bit colour
// pixels (0xFFRRGGBB, the layout of QImage::Format_RGB32) through the colour table,
// either one-to-one or stretched to another size by nearest neighbour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "display/present_vbmi.h"
#include "shared/cpu_dispatch.h"

namespace zarvin {

// The colour table entry as a 0xFFRRGGBB pixel.
inline constexpr std::uint32_t ColorTablePixel(const RgbQuad& quad) {
    return 0xFF000000u | (static_cast<std::uint32_t>(quad.rgbRed) << 16) |
           (static_cast<std::uint32_t>(quad.rgbGreen) << 8) | quad.rgbBlue;
}

// Presents pictures to one destination. A stretch needs the source column of every
// destination column (and, with VBMI, a plan of 64-column blocks); playback stretches
// every frame to the same size, so both are kept here and made again only when a size
// changes: no allocation per frame. Without VBMI the one-to-one copy keeps a table of
// index pairs while the colour table holds still (see Blit). One presenter per
// destination and thread.
class Presenter {
  public:
    // With the process's kernels (shared/cpu_dispatch.h).
    Presenter();
    // With the kernels of the path, as far as the processor runs them (tests and
    // benchmarks reach every path this way).
    explicit Presenter(SimdPath path);

    // Copies the src.width x src.height picture to dst, whose rows are dstStrideBytes
    // apart, each index through the colour table. dst must hold that many pixels.
    // Without VBMI, a picture whose colour table equals the previous picture's goes
    // through the pair table (two pixels per lookup), the others through the table of
    // 256 pixels; the result is the same.
    void Blit(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
              std::size_t dstStrideBytes);

    // Stretches (or shrinks) the whole picture to dstWidth x dstHeight by nearest
    // neighbour: destination pixel (x, y) takes source pixel
    // (x * src.width / dstWidth, y * src.height / dstHeight), rounded down. Nothing is
    // written when either size is empty or negative.
    void Stretch(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                 std::size_t dstStrideBytes, int dstWidth, int dstHeight);

  private:
    using PixelTable = std::array<std::uint32_t, 256>;

    void BlitPortable(const FrameBuffer& src, const PixelTable& pixels, std::uint32_t* dst,
                      std::size_t dstStrideBytes);
    const std::uint16_t* ColumnMap(std::size_t sourceWidth, std::size_t width);

    bool vbmi_;
    bool avx2_;
    // Source column of each destination column (below 65536, as the source width is).
    std::vector<std::uint16_t> columns_;
    std::size_t columnsSourceWidth_ = 0;
    std::vector<vbmi::StretchBlock> blocks_;  // the VBMI stretch's blocks, storage reused
    // The portable copy's pair table: entry (second << 8 | first) holds the pixels of
    // the two indices, first then second (2 x 65536 pixels, 512 KB, made on first use),
    // valid for the pixels in pairsFrom_; and the pixels of the previous picture.
    std::vector<std::uint32_t> pairs_;
    PixelTable pairsFrom_{};
    PixelTable previousPixels_{};
    bool havePrevious_ = false;
};

}  // namespace zarvin
