// SPDX-License-Identifier: MIT
// The DELTA_FLC line kernel for processors with AVX-512 F/BW/VL (x86-64), chosen by
// shared/cpu_dispatch.h.
#include "flic/delta_flc_packets.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

namespace zarvin::delta_flc {

#define ZARVIN_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))

// A packet of up to 32 pixels, literal or run, is one masked store of the literal's
// bytes or of the repeated pair, so that neither its kind nor its length is a branch.
// Longer packets and those that reach past the row take the general way (Packet). The
// store's masked-out bytes are neither written nor touched, so the 32 bytes may reach
// past the row.
ZARVIN_AVX512_TARGET std::uint16_t LinePacketsAvx512(const std::uint8_t*& packet,
                                                     const std::uint8_t* last, std::uint8_t* row,
                                                     std::size_t width, std::size_t& x,
                                                     std::uint16_t packets) {
    std::uint8_t steps[kStepBlock];
    const std::uint8_t* block = packet;
    std::size_t i = 0;  // the packet's offset in the block
    std::size_t column = x;
    std::uint16_t p = 0;
    if (packets != 0 && block <= last) PacketSteps(block, steps);
    for (; p < packets; ++p) {
        const std::uint8_t* const cursor = block + i;
        if (cursor > last) break;
        if (i >= kStepBlock) {
            block = cursor;
            i = 0;
            PacketSteps(block, steps);
        }
        const std::size_t at = column + cursor[0];
        const int count = static_cast<std::int8_t>(cursor[1]);
        const auto runMask = static_cast<std::uint32_t>(count >> 8);  // all ones for a run
        const auto length = static_cast<std::size_t>(count < 0 ? -count : count) * 2;
        if (length > 32 || at + length > width) {
            i += Packet(cursor, row, width, column);
            continue;
        }
        const __m256i literal = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cursor + 2));
        const __m256i run = _mm256_set1_epi16(static_cast<short>(cursor[2] | (cursor[3] << 8)));
        const auto keep = static_cast<__mmask32>((std::uint64_t{1} << length) - 1);
        _mm256_mask_storeu_epi8(row + at, keep,
                                _mm256_mask_blend_epi8(_cvtu32_mask32(runMask), literal, run));
        i += steps[i];
        column = at + length;
    }
    packet = block + i;
    x = column;
    return p;
}

}  // namespace zarvin::delta_flc

#else  // not x86-64: the portable kernel under this name

namespace zarvin::delta_flc {

std::uint16_t LinePacketsAvx512(const std::uint8_t*& packet, const std::uint8_t* last,
                                std::uint8_t* row, std::size_t width, std::size_t& x,
                                std::uint16_t packets) {
    return LinePacketsPortable(packet, last, row, width, x, packets);
}

}  // namespace zarvin::delta_flc

#endif
