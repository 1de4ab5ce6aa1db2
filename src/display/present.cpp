#include "display/present.h"

#include <array>
#include <cstring>
#include <memory>

namespace zarvin {

namespace {

using PixelTable = std::array<std::uint32_t, 256>;

PixelTable MakePixelTable(const ColorTable& table) {
    PixelTable pixels;
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = ColorTablePixel(table[i]);
    return pixels;
}

std::uint32_t* DestinationRow(std::uint32_t* dst, std::size_t strideBytes, std::size_t y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(dst) + y * strideBytes);
}

// One row through the table, four pixels per step so that the loads of the
// indices and of the table entries can overlap.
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

}  // namespace

void BlitIndexed(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                 std::size_t dstStrideBytes) {
    if (src.pixels == nullptr || dst == nullptr || src.width == 0 || src.height == 0) return;
    const PixelTable pixels = MakePixelTable(table);
    for (std::size_t y = 0; y < src.height; ++y) {
        TranslateRow(src.Row(y), DestinationRow(dst, dstStrideBytes, y), src.width, pixels);
    }
}

void StretchBlitIndexed(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                        std::size_t dstStrideBytes, int dstWidth, int dstHeight) {
    if (src.pixels == nullptr || dst == nullptr || src.width == 0 || src.height == 0 ||
        dstWidth <= 0 || dstHeight <= 0) {
        return;
    }
    const auto width = static_cast<std::size_t>(dstWidth);
    const auto height = static_cast<std::size_t>(dstHeight);
    if (width == src.width && height == src.height) {
        BlitIndexed(src, table, dst, dstStrideBytes);
        return;
    }

    const PixelTable pixels = MakePixelTable(table);
    // Source column of every destination column; below 65536 as the source width is.
    const auto columns = std::make_unique_for_overwrite<std::uint16_t[]>(width);
    for (std::size_t x = 0; x < width; ++x) {
        columns[x] = static_cast<std::uint16_t>(x * src.width / width);
    }

    const std::uint32_t* previousRow = nullptr;
    std::size_t previousSourceY = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t sourceY = y * src.height / height;
        std::uint32_t* row = DestinationRow(dst, dstStrideBytes, y);
        if (previousRow != nullptr && sourceY == previousSourceY) {
            // Enlarged vertically: this row repeats the one above.
            std::memcpy(row, previousRow, width * sizeof(std::uint32_t));
            continue;
        }
        const std::uint8_t* sourceRow = src.Row(sourceY);
        for (std::size_t x = 0; x < width; ++x) row[x] = pixels[sourceRow[columns[x]]];
        previousRow = row;
        previousSourceY = sourceY;
    }
}

}  // namespace zarvin
