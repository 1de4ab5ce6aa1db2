// SPDX-License-Identifier: MIT
#include "png_chunks.h"

#include <libdeflate.h>

namespace zarvin::exporter {

void AppendPngChunk(std::vector<std::uint8_t>& png, const char (&type)[5], const std::uint8_t* data,
                    std::size_t size) {
    std::uint8_t word[4];
    PutBigEndian32(word, static_cast<std::uint32_t>(size));
    png.insert(png.end(), word, word + 4);
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    if (size != 0) png.insert(png.end(), data, data + size);
    const std::uint32_t crc = libdeflate_crc32(0, png.data() + typeAt, size + 4);
    PutBigEndian32(word, static_cast<std::uint32_t>(crc));
    png.insert(png.end(), word, word + 4);
}

}  // namespace zarvin::exporter
