// SPDX-License-Identifier: MIT
#include "bitmap_file.h"

namespace zarvin::resources {

namespace {

// Writes the low byte first whatever the host's byte order, as the bitmap format requires; bits
// above the lowest 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// The low half goes first, so 77,878 (0x13036) comes out as the bytes 36 30 01 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBitmapFile(const IndexedPicture& picture) {
    constexpr std::uint32_t kFileHeader = 14;
    constexpr std::uint32_t kInfoHeader = 40;
    constexpr std::uint32_t kPaletteBytes = 256 * 4;
    const auto width = static_cast<std::uint32_t>(picture.width);
    const auto height = static_cast<std::uint32_t>(picture.height);
    // Rounds up to a multiple of 4: a width of 5 gives 8, while 320 stays 320.
    const std::uint32_t rowBytes = (width + 3u) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * height;
    const std::uint32_t offset = kFileHeader + kInfoHeader + kPaletteBytes;

    std::vector<std::uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + pixelBytes);
    Put32(out, 0);  // two reserved words
    Put32(out, offset);

    Put32(out, kInfoHeader);
    Put32(out, width);
    Put32(out, height);  // positive: rows stored bottom-up
    Put16(out, 1);       // planes
    Put16(out, 8);       // bits per pixel
    Put32(out, 0);       // no compression
    Put32(out, pixelBytes);
    Put32(out, 2835);  // 72 dots per inch, in pixels per metre
    Put32(out, 2835);
    Put32(out, 256);  // colours used
    Put32(out, 0);    // all colours important

    // The format stores blue, green, red and a zero byte, the reverse of the palette's own order.
    for (const auto& [r, g, b] : picture.palette) {
        out.push_back(b);
        out.push_back(g);
        out.push_back(r);
        out.push_back(0);
    }
    // Testing before decrementing lets the unsigned counter handle row 0 and then stop; a height
    // of 0 writes no rows. `pixels` must hold at least width * height entries, since each row is
    // copied straight from it.
    for (std::uint32_t row = height; row-- > 0;) {
        const auto* first = picture.pixels.data() + static_cast<std::size_t>(row) * width;
        out.insert(out.end(), first, first + width);
        out.resize(out.size() + (rowBytes - width), 0);
    }
    return out;
}

}  // namespace zarvin::resources
