// SPDX-License-Identifier: MIT
// The plain C++ DELTA_FLC line kernel, what every processor runs without AVX-512 (see
// shared/cpu_dispatch.h).
#include "flic/delta_flc_packets.h"

namespace zarvin::delta_flc {

namespace {

void CopyWord(std::uint8_t* out, const std::uint8_t* src) {
    std::memcpy(out, src, 2);
}

}  // namespace

// A packet of one to four words, literal or run, that ends inside the row is four
// two-byte stores at the offsets 0, min(2, L - 2), min(4, L - 2) and L - 2 of its L
// bytes: together they cover the packet and none passes its end. A literal's words
// come from the same offsets of its data, a run's pair from the data's first word
// (offset 0), so neither the packet's kind nor its length is a branch; what is left is
// the test for this way, which packets of a kind and size seen together predict well.
// Longer packets, empty literals and packets that reach past the row take the general
// way (Packet).
std::uint16_t LinePacketsPortable(const std::uint8_t*& packet, const std::uint8_t* last,
                                  std::uint8_t* row, std::size_t width, std::size_t& x,
                                  std::uint16_t packets) {
    // Position and column in locals, so that they stay in registers.
    const std::uint8_t* cursor = packet;
    std::size_t column = x;
    std::uint16_t p = 0;
    for (; p < packets && cursor <= last; ++p) {
        const std::size_t at = column + cursor[0];
        const std::ptrdiff_t count = static_cast<std::int8_t>(cursor[1]);
        const std::uint8_t* const next = NextPacket(cursor, count);
        const auto length = static_cast<std::size_t>(count < 0 ? -count : count) * 2;
        const std::size_t lastWord = length - 2;  // wraps for an empty literal
        if (lastWord > 6 || at + length > width) {
            cursor += Packet(cursor, row, width, column);
            continue;
        }
        // All ones for a literal, zero for a run: masks the offsets into the data.
        const auto literal = ~static_cast<std::size_t>(count >> 8);
        // min(2, lastWord) and min(4, lastWord) for lastWord 0, 2, 4 or 6, as nibbles
        // of a constant picked by a shift (a compiler might branch on a minimum).
        const std::size_t second = (0x2220u >> (lastWord * 2)) & 0xF;
        const std::size_t third = (0x4420u >> (lastWord * 2)) & 0xF;
        std::uint8_t* const out = row + at;
        const std::uint8_t* const src = cursor + 2;
        CopyWord(out, src);
        CopyWord(out + second, src + (second & literal));
        CopyWord(out + third, src + (third & literal));
        CopyWord(out + lastWord, src + (lastWord & literal));
        cursor = next;
        column = at + length;
    }
    packet = cursor;
    x = column;
    return p;
}

}  // namespace zarvin::delta_flc
