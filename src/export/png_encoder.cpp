// SPDX-License-Identifier: MIT
#include "png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "png_chunks.h"

namespace zarvin::exporter {

namespace {

// Turns a picture into a complete PNG in memory. Encode copies the indices into scanlines_ and
// hands them to EncodeScanlines, which writes the palette and compresses the rows unfiltered,
// filtered or both ways; EncodeRgb makes one pass over unfiltered rows. Both paths call Prepare
// first, since the size bound and the compression need a compressor of the right level. The rows
// are compressed straight into `png`, which is sized beforehand for the worst case and cut to its
// real length at the end.
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr std::size_t kPaletteBytes = 256 * 3;

// Row y minus the row above it, byte by byte, in place.
void SubtractRowAbove(std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                      std::size_t count) {
    // Differences wrap modulo 256, as PNG expects: 3 below 5 is stored as 254, and a reader gets
    // 254 + 5 = 259, which is 3 again.
    for (std::size_t x = 0; x < count; ++x) row[x] = static_cast<std::uint8_t>(row[x] - above[x]);
}

}  // namespace

PngEncoder::~PngEncoder() {
    libdeflate_free_compressor(compressor_);
}

// Keeps the compressor while the level stays the same. With level_ 0, a 320 x 200 picture (64000
// pixels) takes level 7 and a 640 x 480 one (307200) level 6, so going from one to the other
// replaces it.
bool PngEncoder::Prepare(std::uint16_t width, std::uint16_t height) {
    const int level = level_ != 0 ? level_ : LevelFor(width, height);
    if (compressor_ != nullptr && compressorLevel_ != level) {
        libdeflate_free_compressor(compressor_);
        // Null makes the next test allocate again; if that fails it stays null, and a later call
        // makes a new attempt.
        compressor_ = nullptr;
    }
    if (compressor_ == nullptr) {
        compressor_ = libdeflate_alloc_compressor(level);
        if (compressor_ == nullptr) return false;
        compressorLevel_ = level;
    }
    return true;
}

bool PngEncoder::EncodeRgb(const std::uint8_t* rgb, std::uint16_t width, std::uint16_t height,
                           std::vector<std::uint8_t>& png) {
    if (!Prepare(width, height)) return false;
    const std::size_t lineBytes = std::size_t{3} * width, rowBytes = 1 + lineBytes;
    scanlines_.resize(rowBytes * height);
    for (std::size_t y = 0; y < height; ++y) {
        scanlines_[y * rowBytes] = kFilterNone;
        std::memcpy(&scanlines_[y * rowBytes + 1], rgb + y * lineBytes, lineBytes);
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, scanlines_.size());
    png.resize(kPngStartBytes + 2 * kPngChunkOverhead + bound);
    std::uint8_t* at = StartPng(png.data(), width, height, 2);
    const std::size_t packedSize =
        libdeflate_zlib_compress(compressor_, scanlines_.data(), scanlines_.size(), at + 8, bound);
    if (packedSize == 0) return false;
    at = ClosePngChunk(at, "IDAT", packedSize);
    at = ClosePngChunk(at, "IEND", 0);
    png.resize(static_cast<std::size_t>(at - png.data()));
    return true;
}

void PngEncoder::CopyScanlines(const FrameBuffer& picture, std::uint8_t* scanlines) {
    const std::size_t rowBytes = std::size_t{1} + picture.width;
    for (std::size_t y = 0; y < picture.height; ++y) {
        scanlines[y * rowBytes] = kFilterNone;
        std::memcpy(&scanlines[y * rowBytes + 1], picture.Row(y), picture.width);
    }
}

bool PngEncoder::Encode(const FrameBuffer& picture, const ColorTable& colors,
                        std::vector<std::uint8_t>& png, PngRowFilter filter) {
    scanlines_.resize(ScanlineBytes(picture.width, picture.height));
    CopyScanlines(picture, scanlines_.data());
    return EncodeScanlines(scanlines_.data(), picture.width, picture.height, colors, filter, png)
        .has_value();
}

std::optional<PngRowFilter> PngEncoder::EncodeScanlines(std::uint8_t* scanlines,
                                                        std::uint16_t width, std::uint16_t height,
                                                        const ColorTable& colors,
                                                        PngRowFilter filter,
                                                        std::vector<std::uint8_t>& png) {
    if (!Prepare(width, height)) return std::nullopt;
    const std::size_t rowBytes = std::size_t{1} + width;
    const std::size_t size = ScanlineBytes(width, height);
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, size);
    // Three chunks follow the header: PLTE, IDAT and IEND. The start takes 33 bytes and PLTE 12 +
    // 768, so IDAT begins at 813 and its data at 821.
    png.resize(kPngStartBytes + 3 * kPngChunkOverhead + kPaletteBytes + bound);
    std::uint8_t* at = StartPng(png.data(), width, height, 3);

    std::uint8_t* palette = at + 8;
    for (std::size_t i = 0; i < 256; ++i) {
        palette[i * 3] = colors[i].rgbRed;
        palette[i * 3 + 1] = colors[i].rgbGreen;
        palette[i * 3 + 2] = colors[i].rgbBlue;
    }
    at = ClosePngChunk(at, "PLTE", kPaletteBytes);

    // The bound makes room for any input: no compression runs out of space.
    std::uint8_t* const packed = at + 8;
    std::size_t packedSize = 0;
    // Has to come before the filter step, which overwrites the indices. For Smaller, this result
    // stays in `png` as the one to beat.
    if (filter != PngRowFilter::Up) {
        packedSize = libdeflate_zlib_compress(compressor_, scanlines, size, packed, bound);
        if (packedSize == 0) return std::nullopt;
    }
    PngRowFilter written = PngRowFilter::None;
    if (filter != PngRowFilter::None) {
        // From the bottom up, so that each row is taken from the one above it while
        // that one still holds its indices.
        for (std::size_t y = height; y-- > 1;)
            SubtractRowAbove(scanlines + y * rowBytes + 1, scanlines + (y - 1) * rowBytes + 1,
                             width);
        // Row 0 is marked Up without being changed: PNG takes the row above the first as zeros, so
        // the difference is the row itself.
        for (std::size_t y = 0; y < height; ++y) scanlines[y * rowBytes] = kFilterUp;
        if (filter == PngRowFilter::Up) {
            packedSize = libdeflate_zlib_compress(compressor_, scanlines, size, packed, bound);
            if (packedSize == 0) return std::nullopt;
            written = PngRowFilter::Up;
        } else {
            // The unfiltered result occupies `packed`, so the second one is kept apart until both
            // sizes are known.
            spare_.resize(bound);
            const std::size_t upSize =
                libdeflate_zlib_compress(compressor_, scanlines, size, spare_.data(), bound);
            // A tie keeps the unfiltered rows, and a trial that gave nothing (0) leaves the first
            // result in place.
            if (upSize != 0 && upSize < packedSize) {
                std::memcpy(packed, spare_.data(), upSize);
                packedSize = upSize;
                written = PngRowFilter::Up;
            }
        }
    }
    at = ClosePngChunk(at, "IDAT", packedSize);
    at = ClosePngChunk(at, "IEND", 0);
    // Cuts off the unused room; the vector keeps its capacity for the next picture.
    png.resize(static_cast<std::size_t>(at - png.data()));
    return written;
}

}  // namespace zarvin::exporter
