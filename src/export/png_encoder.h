// SPDX-License-Identifier: MIT
// 8-bit indexed PNG pictures (colour type 3 with 256 palette entries) in memory, and
// truecolour ones for thumbnails.
//
// A picture is written as signature, IHDR, PLTE, one IDAT and IEND. The rows are
// compressed by libdeflate (bench/README.md has the measurements that chose it and
// its level over zlib). All rows of a picture get the same filter: none (best for
// drawn pictures, whose indices say little about their neighbours) or up (best where
// indices run in ramps from row to row, and for rows that repeat the row above).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"

struct libdeflate_compressor;

namespace zarvin::exporter {

// The row filters this encoder writes (PNG filter types 0 and 2), or both tried and
// the smaller picture kept.
enum class PngRowFilter : std::uint8_t { None, Up, Smaller };

// Reused from picture to picture: its compressor and buffers are made once. One
// encoder serves one thread at a time.
class PngEncoder {
  public:
    // libdeflate's compression level (1 to 12) for a picture of that size: 7 up to
    // kSmallPicturePixels (320 x 200, 320 x 400), 6 above. Level 7 made a.fli's
    // pictures 3 % smaller than level 6 (and smaller than zlib's default level), at
    // 1.5 times the time; at 640 x 480 that time is what the export takes, and level 6
    // is kept (bench/README.md).
    static int LevelFor(std::uint16_t width, std::uint16_t height) {
        return std::size_t{width} * height <= kSmallPicturePixels ? 7 : 6;
    }
    static constexpr std::size_t kSmallPicturePixels = 131072;

    // `level` 0: LevelFor each picture.
    explicit PngEncoder(int level = 0) : level_(level) {}
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;
    ~PngEncoder();

    // Replaces `png` with the complete file of the picture in the given colours. False
    // when memory for the compressor cannot be had.
    bool Encode(const FrameBuffer& picture, const ColorTable& colors,
                std::vector<std::uint8_t>& png, PngRowFilter filter = PngRowFilter::Smaller);

    // The same from the picture laid out as PNG scanlines (ScanlineBytes): each row a
    // filter byte followed by `width` indices, as CopyScanlines writes them. The rows
    // are filtered in place, so `scanlines` no longer holds the picture afterwards.
    // The filter written (None or Up), or nullopt when memory for the compressor
    // cannot be had.
    std::optional<PngRowFilter> EncodeScanlines(std::uint8_t* scanlines, std::uint16_t width,
                                                std::uint16_t height, const ColorTable& colors,
                                                PngRowFilter filter,
                                                std::vector<std::uint8_t>& png);

    // Replaces `png` with an 8-bit truecolour PNG (colour type 2) of `rgb`: red, green
    // and blue bytes per pixel, rows without padding, written unfiltered. False when
    // memory for the compressor cannot be had.
    bool EncodeRgb(const std::uint8_t* rgb, std::uint16_t width, std::uint16_t height,
                   std::vector<std::uint8_t>& png);

    static std::size_t ScanlineBytes(std::uint16_t width, std::uint16_t height) {
        return (std::size_t{width} + 1) * height;
    }
    // Lays the picture out as unfiltered scanlines into `scanlines` (ScanlineBytes).
    static void CopyScanlines(const FrameBuffer& picture, std::uint8_t* scanlines);

  private:
    // The compressor for the picture's size; false when it cannot be had.
    bool Prepare(std::uint16_t width, std::uint16_t height);

    int level_;
    int compressorLevel_ = 0;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<std::uint8_t> scanlines_, spare_;
};

}  // namespace zarvin::exporter
