// SPDX-License-Identifier: MIT
// Row helpers shared by the presentation kernels (display/present.cpp,
// display/present_avx2.cpp and display/present_vbmi.cpp); not for other code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/frame_buffer.h"
#include "display/palette.h"

namespace zarvin::present_rows {

// The colour table as ready pixels: 1 KB, which stays in the first-level cache.
using PixelTable = std::array<std::uint32_t, 256>;

inline std::uint32_t* DestinationRow(std::uint32_t* dst, std::size_t strideBytes, std::size_t y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(dst) + y * strideBytes);
}

// Fills the destination rows of a stretch: each row whose source row differs from
// the one above is made by makeRow(sourceRow, row); a row that repeats the source
// row of the row above (vertical enlargement) is a copy of it.
template <typename MakeRow>
void StretchRows(const FrameBuffer& src, std::uint32_t* dst, std::size_t dstStrideBytes,
                 std::size_t width, std::size_t height, MakeRow makeRow) {
    const std::uint32_t* previousRow = nullptr;
    std::size_t previousSourceY = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t sourceY = y * src.height / height;
        std::uint32_t* row = DestinationRow(dst, dstStrideBytes, y);
        if (previousRow != nullptr && sourceY == previousSourceY) {
            std::memcpy(row, previousRow, width * sizeof(std::uint32_t));
            continue;
        }
        makeRow(src.Row(sourceY), row);
        previousRow = row;
        previousSourceY = sourceY;
    }
}

}  // namespace zarvin::present_rows
