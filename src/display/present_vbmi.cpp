// SPDX-License-Identifier: MIT
#include "display/present_vbmi.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <algorithm>

#include "display/present_rows.h"

// GCC 12 warns inside its own intrinsics header that the byte permutes read an
// undefined source register; they are given every operand. The warning comes where
// the intrinsics are inlined, anywhere in this file, so it is off up to its end.
#pragma GCC diagnostic push
#ifndef __clang__  // clang has no such warning and rejects the unknown name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace zarvin::vbmi {

namespace {

using present_rows::DestinationRow;

// With AVX-512 VBMI, 64 pixels at a time: the colour table is held in registers as
// three 256-byte planes (blue, green, red), each looked up with two 128-byte byte
// permutes chosen by the index's top bit; the planes and an opaque alpha plane are
// then interleaved into 32-bit pixels.
#define ZARVIN_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct PlaneTable {
    __m512i quarter[4];  // entries 0-63, 64-127, 128-191, 192-255
};

struct VbmiTables {
    PlaneTable planes[3];  // blue, green, red
    // The unpack instructions interleave within 128-bit lanes; indices put in this
    // order first come out as pixels 0-15, 16-31, 32-47 and 48-63 of the four
    // results: position j takes index (j % 16 / 4) * 16 + (j / 16) * 4 + j % 4.
    __m512i order;
};

ZARVIN_VBMI_TARGET VbmiTables MakeVbmiTables(const ColorTable& table) {
    alignas(64) std::uint8_t bytes[3][256];
    for (std::size_t i = 0; i < 256; ++i) {
        bytes[0][i] = table[i].rgbBlue;
        bytes[1][i] = table[i].rgbGreen;
        bytes[2][i] = table[i].rgbRed;
    }
    VbmiTables tables;
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 4; ++q) {
            tables.planes[p].quarter[q] = _mm512_load_si512(bytes[p] + 64 * q);
        }
    }
    alignas(64) std::uint8_t order[64];
    for (int j = 0; j < 64; ++j) {
        order[j] = static_cast<std::uint8_t>((j % 16 / 4) * 16 + (j / 16) * 4 + j % 4);
    }
    tables.order = _mm512_load_si512(order);
    return tables;
}

ZARVIN_VBMI_TARGET inline __mmask64 FirstBytes(std::size_t count) {
    return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

ZARVIN_VBMI_TARGET inline __m512i LookUp(const PlaneTable& plane, __m512i index, __mmask64 high) {
    const __m512i low = _mm512_permutex2var_epi8(plane.quarter[0], index, plane.quarter[1]);
    const __m512i upper = _mm512_permutex2var_epi8(plane.quarter[2], index, plane.quarter[3]);
    return _mm512_mask_blend_epi8(high, low, upper);
}

// Stores the pixels of up to 64 indices, given in the tables' order.
ZARVIN_VBMI_TARGET inline void StoreBlock(__m512i index, const VbmiTables& tables,
                                          std::uint32_t* dst, std::size_t count) {
    const __mmask64 high = _mm512_movepi8_mask(index);
    const __m512i blue = LookUp(tables.planes[0], index, high);
    const __m512i green = LookUp(tables.planes[1], index, high);
    const __m512i red = LookUp(tables.planes[2], index, high);
    const __m512i alpha = _mm512_set1_epi8(static_cast<char>(0xFF));
    const __m512i bgLow = _mm512_unpacklo_epi8(blue, green);
    const __m512i bgHigh = _mm512_unpackhi_epi8(blue, green);
    const __m512i raLow = _mm512_unpacklo_epi8(red, alpha);
    const __m512i raHigh = _mm512_unpackhi_epi8(red, alpha);
    const __m512i out[4] = {
        _mm512_unpacklo_epi16(bgLow, raLow),
        _mm512_unpackhi_epi16(bgLow, raLow),
        _mm512_unpacklo_epi16(bgHigh, raHigh),
        _mm512_unpackhi_epi16(bgHigh, raHigh),
    };
    if (count >= 64) {
        for (int i = 0; i < 4; ++i) _mm512_storeu_si512(dst + 16 * i, out[i]);
        return;
    }
    for (std::size_t i = 0; i < 4 && 16 * i < count; ++i) {
        const std::size_t left = count - 16 * i;
        const auto mask = left >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
        _mm512_mask_storeu_epi32(dst + 16 * i, mask, out[i]);
    }
}

// Makes one destination row from its source row (a function object rather than a
// lambda, so that it carries the instruction set along).
struct StretchRowVbmi {
    const VbmiTables& tables;
    const std::vector<StretchBlock>& blocks;

    ZARVIN_VBMI_TARGET void operator()(const std::uint8_t* sourceRow, std::uint32_t* row) const {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const StretchBlock& block = blocks[b];
            const std::uint8_t* from = sourceRow + block.first;
            const __m512i low = _mm512_maskz_loadu_epi8(FirstBytes(block.sourceCount), from);
            const __m512i high =
                block.sourceCount > 64
                    ? _mm512_maskz_loadu_epi8(FirstBytes(block.sourceCount - 64), from + 64)
                    : _mm512_setzero_si512();
            const __m512i pick = _mm512_loadu_si512(block.pick);
            StoreBlock(_mm512_permutex2var_epi8(low, pick, high), tables, row + b * 64,
                       block.count);
        }
    }
};

// Plans the blocks of a stretch; false when a block would need more than 128 source
// columns (a shrink to less than half the width), which the portable path takes.
bool PlanStretchBlocks(std::size_t sourceWidth, const std::uint16_t* columns, std::size_t width,
                       const std::uint8_t (&order)[64], std::vector<StretchBlock>& blocks) {
    blocks.resize((width + 63) / 64);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        StretchBlock& block = blocks[b];
        const std::size_t x0 = b * 64;
        block.count = std::min<std::size_t>(64, width - x0);
        block.first = columns[x0];
        if (columns[x0 + block.count - 1] - block.first >= 128) return false;
        block.sourceCount = std::min<std::size_t>(128, sourceWidth - block.first);
        for (std::size_t j = 0; j < 64; ++j) {
            const std::size_t x = x0 + order[j];
            block.pick[j] = x < width ? static_cast<std::uint8_t>(columns[x] - block.first) : 0;
        }
    }
    return true;
}

}  // namespace

ZARVIN_VBMI_TARGET void Blit(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                             std::size_t dstStrideBytes) {
    const VbmiTables tables = MakeVbmiTables(table);
    for (std::size_t y = 0; y < src.height; ++y) {
        const std::uint8_t* row = src.Row(y);
        std::uint32_t* out = DestinationRow(dst, dstStrideBytes, y);
        for (std::size_t x = 0; x < src.width; x += 64) {
            const std::size_t count = src.width - x;
            const __m512i raw = _mm512_maskz_loadu_epi8(FirstBytes(count), row + x);
            StoreBlock(_mm512_permutexvar_epi8(tables.order, raw), tables, out + x, count);
        }
    }
}

ZARVIN_VBMI_TARGET bool Stretch(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                                std::size_t dstStrideBytes, std::size_t width, std::size_t height,
                                const std::uint16_t* columns, std::vector<StretchBlock>& blocks) {
    const VbmiTables tables = MakeVbmiTables(table);
    alignas(64) std::uint8_t order[64];
    _mm512_store_si512(order, tables.order);
    if (!PlanStretchBlocks(src.width, columns, width, order, blocks)) return false;
    present_rows::StretchRows(src, dst, dstStrideBytes, width, height,
                              StretchRowVbmi{tables, blocks});
    return true;
}

}  // namespace zarvin::vbmi

#pragma GCC diagnostic pop

#else  // not x86-64: no such kernels

namespace zarvin::vbmi {

void Blit(const FrameBuffer&, const ColorTable&, std::uint32_t*, std::size_t) {}
bool Stretch(const FrameBuffer&, const ColorTable&, std::uint32_t*, std::size_t, std::size_t,
             std::size_t, const std::uint16_t*, std::vector<StretchBlock>&) {
    return false;
}

}  // namespace zarvin::vbmi

#endif
