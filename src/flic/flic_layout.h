// SPDX-License-Identifier: MIT
// Byte layout of FLIC files (FLI, magic 0xAF11, and FLC, magic 0xAF12).
// All numbers in the file are little-endian; the structs below are laid out so that
// the file's bytes can be copied straight into them on a little-endian host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "flic/little_endian.h"

namespace zarvin {

static_assert(std::endian::native == std::endian::little,
              "the wire structs are filled by copying little-endian file bytes");

inline constexpr std::uint16_t kFliMagic = 0xAF11;
inline constexpr std::uint16_t kFlcMagic = 0xAF12;
inline constexpr std::uint16_t kFrameMagic = 0xF1FA;  // never examined when reading
inline constexpr std::uint16_t kPrefixChunkType = 0xF100;

inline constexpr std::size_t kFlicHeaderSize = 128;
inline constexpr std::size_t kFrameHeaderSize = 16;
inline constexpr std::size_t kChunkHeaderSize = 6;

// Chunk types the decoder knows.
enum ChunkType : std::uint16_t {
    COLOR_256 = 4,
    DELTA_FLC = 7,
    COLOR_64 = 11,
    DELTA_FLI = 12,
    BLACK = 13,
    BYTE_RUN = 15,
    FLI_COPY = 16,
    PSTAMP = 18,
};

// The 128-byte file header. After a movie has been opened, `speed` holds
// milliseconds and `oframe1` the offset of the first frame for both variants.
struct FlicHeader {
    std::uint32_t size;
    std::uint16_t magic;
    std::uint16_t frames;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t depth;
    std::uint16_t flags;
    std::int32_t speed;
    std::uint8_t reserved1[60];
    std::uint32_t oframe1;
    std::uint32_t oframe2;
    std::uint8_t reserved2[40];
};
static_assert(sizeof(FlicHeader) == kFlicHeaderSize);
static_assert(offsetof(FlicHeader, speed) == 16);
static_assert(offsetof(FlicHeader, oframe1) == 80);
static_assert(offsetof(FlicHeader, oframe2) == 84);

// The 16-byte header at the start of every frame chunk.
struct FrameHeader {
    std::uint32_t size;
    std::uint16_t magic;
    std::uint16_t chunks;
    std::uint8_t reserved[8];
};
static_assert(sizeof(FrameHeader) == kFrameHeaderSize);

// The 6-byte header of a chunk inside a frame (parsed field by field: its natural
// alignment would pad it to 8 bytes).
struct ChunkHeader {
    std::uint32_t size;
    std::uint16_t type;
};

inline ChunkHeader ParseChunkHeader(const std::uint8_t (&bytes)[kChunkHeaderSize]) {
    return ChunkHeader{LittleEndianU32(bytes), LittleEndianU16(bytes + 4)};
}

// An FLI's speed counts frame delays in jiffies of 1/kFliTicksPerSecond s (an FLC's
// in milliseconds).
inline constexpr std::int32_t kFliTicksPerSecond = 70;

// Frame delay of an FLI file: jiffies to milliseconds, rounded to nearest. No integer
// input lies exactly halfway, so this equals speed * 1000 / 70 rounded.
std::int32_t FliSpeedToMilliseconds(std::int32_t jiffies);

}  // namespace zarvin
