// SPDX-License-Identifier: MIT
#include "display/present_avx2.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

namespace zarvin::avx2 {

namespace {

using present_rows::DestinationRow;
using present_rows::PixelTable;

#define ZARVIN_AVX2_TARGET __attribute__((target("avx2")))

// Eight pixels: the eight indices come in one 64-bit load (x86-64 is little-endian:
// pixel k is byte k), each table entry is loaded straight into its lane (one load and
// one insert per pixel) and the eight leave in one 256-bit store. Fewer loads than the
// scalar loop's two per pixel, which bound it. A gather instruction (vpgatherdd) does
// the same lookups but measured slower on AMD processors.
ZARVIN_AVX2_TARGET inline void TranslateEight(const std::uint8_t* src, std::uint32_t* dst,
                                              const std::uint32_t* pixels) {
    std::uint64_t indices;
    std::memcpy(&indices, src, sizeof indices);
    const auto at = [&](int k) { return static_cast<int>(pixels[(indices >> (8 * k)) & 0xFF]); };
    __m128i low = _mm_cvtsi32_si128(at(0));
    low = _mm_insert_epi32(low, at(1), 1);
    low = _mm_insert_epi32(low, at(2), 2);
    low = _mm_insert_epi32(low, at(3), 3);
    __m128i high = _mm_cvtsi32_si128(at(4));
    high = _mm_insert_epi32(high, at(5), 1);
    high = _mm_insert_epi32(high, at(6), 2);
    high = _mm_insert_epi32(high, at(7), 3);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_set_m128i(high, low));
}

}  // namespace

ZARVIN_AVX2_TARGET void Blit(const FrameBuffer& src, const PixelTable& pixels, std::uint32_t* dst,
                             std::size_t dstStrideBytes) {
    const std::size_t width = src.width;
    for (std::size_t y = 0; y < src.height; ++y) {
        const std::uint8_t* row = src.Row(y);
        std::uint32_t* out = DestinationRow(dst, dstStrideBytes, y);
        std::size_t x = 0;
        for (; x + 8 <= width; x += 8) TranslateEight(row + x, out + x, pixels.data());
        for (; x < width; ++x) out[x] = pixels[row[x]];
    }
}

}  // namespace zarvin::avx2

#else  // not x86-64: no such kernel

namespace zarvin::avx2 {

void Blit(const FrameBuffer&, const present_rows::PixelTable&, std::uint32_t*, std::size_t) {}

}  // namespace zarvin::avx2

#endif
