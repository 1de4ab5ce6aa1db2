// SPDX-License-Identifier: MIT
// The plain C++ DELTA_FLC line kernel, what every processor runs without AVX-512 (see
// shared/cpu_dispatch.h).
#include "flic/delta_flc_packets.h"

namespace zarvin::delta_flc {

namespace {

void CopyWord(std::uint8_t* out, const std::uint8_t* src) {
    std::memcpy(out, src, 2);
}

// Eight bytes: the literal's at `src` where `literal` is all ones, else `run`.
void CopyEight(std::uint8_t* out, const std::uint8_t* src, std::size_t literal, std::uint64_t run) {
    std::uint64_t bytes;
    std::memcpy(&bytes, src, 8);
    bytes = (bytes & literal) | run;
    std::memcpy(out, &bytes, 8);
}

}  // namespace

// A packet that ends inside the row is written without a branch on its kind:
//  - one to four words (L = 2 to 8 bytes): four two-byte stores at the offsets 0,
//    min(2, L - 2), min(4, L - 2) and L - 2;
//  - five to sixteen words (L = 10 to 32): four eight-byte stores at 0, min(8, L - 8),
//    min(16, L - 8) and L - 8.
// Together the stores cover the packet and none passes its end. A literal's bytes come
// from the same offsets of its data; a run's pair is the data's first word (offset 0),
// repeated. What is left are the tests for the two sizes, which packets of a kind and
// size seen together predict well. Longer packets, empty literals and packets that
// reach past the row take the general way (Packet).
std::uint16_t LinePacketsPortable(const std::uint8_t*& packet, const std::uint8_t* last,
                                  std::uint8_t* row, std::size_t width, std::size_t& x,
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
        const auto length = static_cast<std::size_t>(count < 0 ? -count : count) * 2;
        if (length - 2 > 30 || at + length > width) {
            i += Packet(cursor, row, width, column);
            continue;
        }
        // All ones for a literal, zero for a run: masks the offsets into the data.
        const auto literal = ~static_cast<std::size_t>(count >> 8);
        std::uint8_t* const out = row + at;
        const std::uint8_t* const src = cursor + 2;
        if (length <= 8) {
            const std::size_t lastWord = length - 2;
            // min(2, lastWord) and min(4, lastWord) for lastWord 0, 2, 4 or 6, looked up
            // (a compiler might branch on a minimum).
            static constexpr std::uint8_t kSecond[8] = {0, 0, 2, 0, 2, 0, 2, 0};
            static constexpr std::uint8_t kThird[8] = {0, 0, 2, 0, 4, 0, 4, 0};
            const std::size_t second = kSecond[lastWord];
            const std::size_t third = kThird[lastWord];
            CopyWord(out, src);
            CopyWord(out + second, src + (second & literal));
            CopyWord(out + third, src + (third & literal));
            CopyWord(out + lastWord, src + (lastWord & literal));
        } else {
            const std::size_t last8 = length - 8;
            // min(8, last8) and min(16, last8) for last8 2 to 24, from fields of
            // constants picked by shifts.
            const std::size_t second = ((0x4924924688ull >> (last8 / 2 * 3)) & 7) * 2;
            const std::size_t third = ((0x8888876543210ull >> (last8 * 2)) & 0xF) * 2;
            std::uint16_t pair;
            std::memcpy(&pair, src, 2);
            const std::uint64_t run = (pair * 0x0001000100010001ull) & ~literal;
            CopyEight(out, src, literal, run);
            CopyEight(out + second, src + (second & literal), literal, run);
            CopyEight(out + third, src + (third & literal), literal, run);
            CopyEight(out + last8, src + (last8 & literal), literal, run);
        }
        i += steps[i];
        column = at + length;
    }
    packet = block + i;
    x = column;
    return p;
}

}  // namespace zarvin::delta_flc
