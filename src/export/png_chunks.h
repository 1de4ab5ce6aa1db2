// SPDX-License-Identifier: MIT
// The pieces every PNG file the exporter writes is made of: the signature and chunks
// (length, type, data, CRC-32 of type and data), appended to a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarvin::exporter {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Appends the chunk `type` with `size` bytes of data.
// Writes a chunk's length and type at `at`; its `size` bytes of data follow them, already
// in place. Returns where the chunk ends, after the CRC of its type and data.
std::uint8_t* ClosePngChunk(std::uint8_t* at, const char (&type)[5], std::size_t size);

// Writes the signature and the header chunk at `at` (8-bit components, deflate, no
// interlace) and returns where the next chunk starts: kPngStartBytes further on.
inline constexpr std::size_t kPngChunkOverhead = 12;  // length, type, CRC
inline constexpr std::size_t kPngStartBytes = sizeof kPngSignature + kPngChunkOverhead + 13;
std::uint8_t* StartPng(std::uint8_t* at, std::uint32_t width, std::uint32_t height,
                       std::uint8_t colourType);

void AppendPngChunk(std::vector<std::uint8_t>& png, const char (&type)[5], const std::uint8_t* data,
                    std::size_t size);

}  // namespace zarvin::exporter
