// SPDX-License-Identifier: MIT
#include "display/present.h"

#include <bit>
#include <cstring>

#include "display/present_avx2.h"
#include "display/present_rows.h"

namespace zarvin {

namespace {

using present_rows::DestinationRow;
using present_rows::PixelTable;
using present_rows::StretchRows;

PixelTable MakePixelTable(const ColorTable& table) {
    PixelTable pixels;
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = ColorTablePixel(table[i]);
    return pixels;
}

// One row through the table, four pixels per step so that the loads of the
// indices and of the table entries can overlap. (Eight indices in one 64-bit load
// with two pixels per 64-bit store measured slower with GCC 12 at -O2.)
void TranslateRow(const std::uint8_t* src, std::uint32_t* dst, std::size_t count,
                  const PixelTable& pixels) {
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const std::uint32_t p0 = pixels[src[x]];
        const std::uint32_t p1 = pixels[src[x + 1]];
        const std::uint32_t p2 = pixels[src[x + 2]];
        const std::uint32_t p3 = pixels[src[x + 3]];
        dst[x] = p0;
        dst[x + 1] = p1;
        dst[x + 2] = p2;
        dst[x + 3] = p3;
    }
    for (; x < count; ++x) dst[x] = pixels[src[x]];
}

constexpr std::size_t kPairEntries = 65536;

std::size_t PairIndex(std::uint8_t first, std::uint8_t second) {
    return static_cast<std::size_t>(first) | static_cast<std::size_t>(second) << 8;
}

void MakePairTable(const PixelTable& pixels, std::uint32_t* pairs) {
    for (std::size_t second = 0; second < 256; ++second) {
        for (std::size_t first = 0; first < 256; ++first) {
            std::uint32_t* entry = pairs + 2 * PairIndex(static_cast<std::uint8_t>(first),
                                                         static_cast<std::uint8_t>(second));
            entry[0] = pixels[first];
            entry[1] = pixels[second];
        }
    }
}

void CopyPair(std::uint32_t* dst, const std::uint32_t* pairs, std::size_t pair) {
    std::memcpy(dst, pairs + 2 * pair, 2 * sizeof(std::uint32_t));
}

// One row through the pair table: one lookup and one 64-bit copy per two pixels, the
// indices of eight pixels in one 64-bit load. Half the lookups of a pixel table, which
// bound its loop (each lookup costs a load, an extraction and a store or insert). The
// four copies are written out: GCC 12 at -O2 keeps a loop over them, with a shift by a
// variable count, and runs at a quarter of the speed.
void TranslateRowPairs(const std::uint8_t* src, std::uint32_t* dst, std::size_t count,
                       const std::uint32_t* pairs, const PixelTable& pixels) {
    std::size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= count; x += 8) {
            std::uint64_t indices;
            std::memcpy(&indices, src + x, sizeof indices);  // pixel k is byte k
            CopyPair(dst + x, pairs, indices & 0xFFFF);
            CopyPair(dst + x + 2, pairs, (indices >> 16) & 0xFFFF);
            CopyPair(dst + x + 4, pairs, (indices >> 32) & 0xFFFF);
            CopyPair(dst + x + 6, pairs, indices >> 48);
        }
    }
    for (; x + 2 <= count; x += 2) CopyPair(dst + x, pairs, PairIndex(src[x], src[x + 1]));
    if (x < count) dst[x] = pixels[src[x]];
}

void StretchPortable(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                     std::size_t dstStrideBytes, std::size_t width, std::size_t height,
                     const std::uint16_t* columns) {
    const PixelTable pixels = MakePixelTable(table);
    StretchRows(src, dst, dstStrideBytes, width, height,
                [&](const std::uint8_t* sourceRow, std::uint32_t* row) {
                    for (std::size_t x = 0; x < width; ++x) row[x] = pixels[sourceRow[columns[x]]];
                });
}

}  // namespace

// Making the pair table (about 5 us) costs about what it saves on one 320 x 200
// picture, so it is made only when a picture has the same colour table as the one
// before: a movie whose palette holds still gets it from its second picture on, a fade
// (a new table every picture) keeps the pixel table.
void Presenter::BlitPortable(const FrameBuffer& src, const PixelTable& pixels, std::uint32_t* dst,
                             std::size_t dstStrideBytes) {
    const bool pairsReady = !pairs_.empty() && pixels == pairsFrom_;
    const bool sameAsBefore = havePrevious_ && pixels == previousPixels_;
    previousPixels_ = pixels;
    havePrevious_ = true;
    if (!pairsReady && !sameAsBefore) {
        if (avx2_) {
            avx2::Blit(src, pixels, dst, dstStrideBytes);
            return;
        }
        for (std::size_t y = 0; y < src.height; ++y) {
            TranslateRow(src.Row(y), DestinationRow(dst, dstStrideBytes, y), src.width, pixels);
        }
        return;
    }
    if (!pairsReady) {
        pairs_.resize(2 * kPairEntries);
        MakePairTable(pixels, pairs_.data());
        pairsFrom_ = pixels;
    }
    for (std::size_t y = 0; y < src.height; ++y) {
        TranslateRowPairs(src.Row(y), DestinationRow(dst, dstStrideBytes, y), src.width,
                          pairs_.data(), pixels);
    }
}

Presenter::Presenter() : vbmi_(ActiveKernels().presentVbmi), avx2_(ActiveKernels().presentAvx2) {}

Presenter::Presenter(SimdPath path)
    : vbmi_(KernelsFor(path, DetectCpuFeatures()).presentVbmi),
      avx2_(KernelsFor(path, DetectCpuFeatures()).presentAvx2) {}

void Presenter::Blit(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                     std::size_t dstStrideBytes) {
    if (src.pixels == nullptr || dst == nullptr || src.width == 0 || src.height == 0) return;
    if (vbmi_) {
        vbmi::Blit(src, table, dst, dstStrideBytes);
    } else {
        BlitPortable(src, MakePixelTable(table), dst, dstStrideBytes);
    }
}

void Presenter::Stretch(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                        std::size_t dstStrideBytes, int dstWidth, int dstHeight) {
    if (src.pixels == nullptr || dst == nullptr || src.width == 0 || src.height == 0 ||
        dstWidth <= 0 || dstHeight <= 0) {
        return;
    }
    const auto width = static_cast<std::size_t>(dstWidth);
    const auto height = static_cast<std::size_t>(dstHeight);
    if (width == src.width && height == src.height) {
        Blit(src, table, dst, dstStrideBytes);
        return;
    }
    const std::uint16_t* columns = ColumnMap(src.width, width);
    if (vbmi_ && vbmi::Stretch(src, table, dst, dstStrideBytes, width, height, columns, blocks_)) {
        return;
    }
    StretchPortable(src, table, dst, dstStrideBytes, width, height, columns);
}

const std::uint16_t* Presenter::ColumnMap(std::size_t sourceWidth, std::size_t width) {
    if (columns_.size() != width || columnsSourceWidth_ != sourceWidth) {
        columns_.resize(width);
        for (std::size_t x = 0; x < width; ++x) {
            columns_[x] = static_cast<std::uint16_t>(x * sourceWidth / width);
        }
        columnsSourceWidth_ = sourceWidth;
    }
    return columns_.data();
}

}  // namespace zarvin
