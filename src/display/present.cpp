#include "display/present.h"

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

void BlitPortable(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                  std::size_t dstStrideBytes, bool useAvx2) {
    const PixelTable pixels = MakePixelTable(table);
    if (useAvx2) {
        avx2::Blit(src, pixels, dst, dstStrideBytes);
        return;
    }
    for (std::size_t y = 0; y < src.height; ++y) {
        TranslateRow(src.Row(y), DestinationRow(dst, dstStrideBytes, y), src.width, pixels);
    }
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

Presenter::Presenter(PresentPath path)
    : vbmi_(path == PresentPath::Fastest && vbmi::Available()),
      avx2_(path != PresentPath::Scalar && avx2::Available()) {}

void Presenter::Blit(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                     std::size_t dstStrideBytes) const {
    if (src.pixels == nullptr || dst == nullptr || src.width == 0 || src.height == 0) return;
    if (vbmi_) {
        vbmi::Blit(src, table, dst, dstStrideBytes);
    } else {
        BlitPortable(src, table, dst, dstStrideBytes, avx2_);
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
