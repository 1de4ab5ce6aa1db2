// SPDX-License-Identifier: MIT
// Writes 8-bit, 256-colour, uncompressed bitmap files (bottom-up rows), the form of
// the about picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zarvin::resources {

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::array<std::array<std::uint8_t, 3>, 256> palette{};  // red, green, blue
    std::vector<std::uint8_t> pixels;                        // top-down, width per row
};

// File header (14 bytes), information header (40), palette (1,024), then the rows
// from the bottom up, each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> EncodeBitmapFile(const IndexedPicture& picture);

}  // namespace zarvin::resources
