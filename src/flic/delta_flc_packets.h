// SPDX-License-Identifier: MIT
// The packets of a DELTA_FLC line, for the decoder (flic/frame_decoder.cpp) and its
// processor-specific kernel (flic/delta_flc_avx512.cpp); not for other code.
//
// A line kernel applies packets while the data still hold a packet of the largest
// kind from the current one on, so that no read needs a test: the caller passes the
// last position at which a packet may start. Pixels past the row's end are clipped
// as everywhere else in the decoder (see flic/frame_decoder.h).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zarvin::delta_flc {

// The largest DELTA_FLC packet: column skip, count byte and 127 words.
inline constexpr std::size_t kLargestPacket = 2 + 2 * 127;

// A line kernel: applies up to `packets` packets from `packet` on to `row` (`width`
// pixels), the column in `x`, while `packet` <= `last`; moves `packet` past what it
// used and returns how many packets it applied.
using LinePackets = std::uint16_t (*)(const std::uint8_t*& packet, const std::uint8_t* last,
                                      std::uint8_t* row, std::size_t width, std::size_t& x,
                                      std::uint16_t packets);

// A line kernel reads the sizes of its packets from a table made ahead for a block of
// the data, one entry per byte: a packet's start is then one load and one add away
// from the packet before, where reading its count byte and working out its size takes
// about twice as long, and that chain sets the pace of short packets.
inline constexpr std::size_t kStepBlock = 240;

// steps[i] = the bytes a packet starting at block[i] uses, for i below kStepBlock:
// 2 plus its words for a literal, 4 for a run (a literal of 127 words, 256 bytes, gets
// 0; kernels take such a packet the general way). Reads block[1] to
// block[kStepBlock], branch-free, so that the compiler may vectorise it.
inline void PacketSteps(const std::uint8_t* block, std::uint8_t* steps) {
    for (std::size_t i = 0; i < kStepBlock; ++i) {
        const std::uint8_t count = block[i + 1];
        steps[i] = count < 0x80 ? static_cast<std::uint8_t>(2 * count + 2) : 4;
    }
}

// Copies `n` bytes (an even count up to 254) that are known to fit the row and the
// data; short copies, the common case in a delta, as two overlapping moves.
inline void CopyWords(std::uint8_t* out, const std::uint8_t* src, std::size_t n) {
    if (n > 16) {
        std::memcpy(out, src, n);
    } else if (n >= 8) {
        std::memcpy(out, src, 8);
        std::memcpy(out + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, src, 4);
        std::memcpy(out + n - 4, src + n - 4, 4);
    } else if (n != 0) {
        std::memcpy(out, src, 2);
    }
}

// Stores the pixel pair in `pair` (first pixel in the low byte) over `n` bytes (an
// even count from 2 to 256) known to fit the row. Stores of 8 bytes at even offsets
// keep the pairs in step, so the last one may overlap the one before.
static_assert(std::endian::native == std::endian::little,
              "pixel pairs are stored as little-endian words");
inline void StoreWords(std::uint8_t* out, std::uint16_t pair, std::size_t n) {
    const std::uint64_t pattern = pair * 0x0001000100010001ull;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(out + i, &pattern, 8);
        std::memcpy(out + n - 8, &pattern, 8);
    } else if (n >= 4) {
        const auto half = static_cast<std::uint32_t>(pattern);
        std::memcpy(out, &half, 4);
        std::memcpy(out + n - 4, &half, 4);
    } else {
        std::memcpy(out, &pair, 2);
    }
}

// One packet whose bytes are all inside the data, on a row of `width` pixels; returns
// the bytes it used.
inline std::size_t Packet(const std::uint8_t* packet, std::uint8_t* row, std::size_t width,
                          std::size_t& x) {
    x += packet[0];
    const int count = static_cast<std::int8_t>(packet[1]);
    const auto length = static_cast<std::size_t>(count < 0 ? -count : count) * 2;
    const std::size_t room = x < width ? width - x : 0;
    std::size_t used = 4;
    if (count >= 0) {
        if (length <= room) {
            CopyWords(row + x, packet + 2, length);
        } else if (room != 0) {
            std::memcpy(row + x, packet + 2, room);
        }
        used = 2 + length;
    } else if (length <= room) {
        StoreWords(row + x, static_cast<std::uint16_t>(packet[2] | (packet[3] << 8)), length);
    } else {
        std::size_t i = 0;
        for (; i + 2 <= room; i += 2) std::memcpy(row + x + i, packet + 2, 2);
        if (i < room) row[x + i] = packet[2];
    }
    x += length;
    return used;
}

// The plain C++ line kernel (flic/delta_flc_portable.cpp).
std::uint16_t LinePacketsPortable(const std::uint8_t*& packet, const std::uint8_t* last,
                                  std::uint8_t* row, std::size_t width, std::size_t& x,
                                  std::uint16_t packets);

// The AVX-512 F/BW/VL line kernel; only where the processor has them (see
// shared/cpu_dispatch.h). Builds for other processors have the portable one under
// this name.
std::uint16_t LinePacketsAvx512(const std::uint8_t*& packet, const std::uint8_t* last,
                                std::uint8_t* row, std::size_t width, std::size_t& x,
                                std::uint16_t packets);

}  // namespace zarvin::delta_flc
