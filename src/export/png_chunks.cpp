// SPDX-License-Identifier: MIT
#include "png_chunks.h"

#include <libdeflate.h>

#include <cstring>

namespace zarvin::exporter {

// Builds PNG chunks in two ways: in place in a buffer the caller has sized, or at the end of a
// vector that grows. In place, the data is put at `at` + 8 first; ClosePngChunk then adds length
// and type before it and the CRC after it. StartPng builds the header chunk this way.
std::uint8_t* ClosePngChunk(std::uint8_t* at, const char (&type)[5], std::size_t size) {
    PutBigEndian32(at, static_cast<std::uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    // The length is not part of the CRC; an empty chunk such as IEND still sums its four type
    // bytes.
    PutBigEndian32(at + 8 + size, libdeflate_crc32(0, at + 4, size + 4));
    return at + kPngChunkOverhead + size;
}

std::uint8_t* StartPng(std::uint8_t* at, std::uint32_t width, std::uint32_t height,
                       std::uint8_t colourType) {
    std::memcpy(at, kPngSignature, sizeof kPngSignature);
    at += sizeof kPngSignature;
    std::uint8_t* header = at + 8;
    PutBigEndian32(header, width);
    PutBigEndian32(header + 4, height);
    header[8] = 8;                             // bits per component or index
    header[9] = colourType;                    // 2: red, green, blue; 3: indexed
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
    return ClosePngChunk(at, "IHDR", 13);
}

void AppendPngChunk(std::vector<std::uint8_t>& png, const char (&type)[5], const std::uint8_t* data,
                    std::size_t size) {
    std::uint8_t word[4];
    PutBigEndian32(word, static_cast<std::uint32_t>(size));
    png.insert(png.end(), word, word + 4);
    // An offset, not a pointer: the inserts below may move the vector's bytes.
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    if (size != 0) png.insert(png.end(), data, data + size);
    const std::uint32_t crc = libdeflate_crc32(0, png.data() + typeAt, size + 4);
    PutBigEndian32(word, static_cast<std::uint32_t>(crc));
    png.insert(png.end(), word, word + 4);
}

}  // namespace zarvin::exporter
