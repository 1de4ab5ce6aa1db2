#include "display/present.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12 warns inside its own intrinsics header that the byte permutes read an
// undefined source register; they are given every operand.
#pragma GCC diagnostic push
#ifndef __clang__  // clang has no such warning and rejects the unknown name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define ZARVIN_PRESENT_VBMI 1
#endif

namespace zarvin {

namespace {

using PixelTable = std::array<std::uint32_t, 256>;

PixelTable MakePixelTable(const ColorTable& table) {
    PixelTable pixels;
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = ColorTablePixel(table[i]);
    return pixels;
}

std::uint32_t* DestinationRow(std::uint32_t* dst, std::size_t strideBytes, std::size_t y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(dst) + y * strideBytes);
}

// One row through the table, four pixels per step so that the loads of the
// indices and of the table entries can overlap.
void TranslateRow(const std::uint8_t* src, std::uint32_t* dst, std::size_t count,
                  const PixelTable& pixels) {
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const std::uint32_t p0 = pixels[src[x]];
        const std::uint32_t p1 = pixels[src[x + 1]];
        const std::uint32_t p2 = pixels[src[x + 2]];
        const std::uint32_t p3 = pixels[src[x + 3]];
        dst[x] = p0;
        dst[x + 1] = p1;
        dst[x + 2] = p2;
        dst[x + 3] = p3;
    }
    for (; x < count; ++x) dst[x] = pixels[src[x]];
}

// Source column of every destination column (below 65536, as the source width is).
// Playback stretches every frame to the same size, so the map is kept for the next
// call and made again only when a size changes: no allocation per frame.
const std::uint16_t* ColumnMap(std::size_t sourceWidth, std::size_t width) {
    thread_local std::vector<std::uint16_t> columns;
    thread_local std::size_t mappedSourceWidth = 0;
    if (columns.size() != width || mappedSourceWidth != sourceWidth) {
        columns.resize(width);
        for (std::size_t x = 0; x < width; ++x) {
            columns[x] = static_cast<std::uint16_t>(x * sourceWidth / width);
        }
        mappedSourceWidth = sourceWidth;
    }
    return columns.data();
}

// Fills the destination rows of a stretch: each row whose source row differs from
// the one above is made by makeRow(sourceRow, row); a row that repeats the source
// row of the row above (vertical enlargement) is a copy of it.
template <typename MakeRow>
void StretchRows(const FrameBuffer& src, std::uint32_t* dst, std::size_t dstStrideBytes,
                 std::size_t width, std::size_t height, MakeRow makeRow) {
    const std::uint32_t* previousRow = nullptr;
    std::size_t previousSourceY = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t sourceY = y * src.height / height;
        std::uint32_t* row = DestinationRow(dst, dstStrideBytes, y);
        if (previousRow != nullptr && sourceY == previousSourceY) {
            std::memcpy(row, previousRow, width * sizeof(std::uint32_t));
            continue;
        }
        makeRow(src.Row(sourceY), row);
        previousRow = row;
        previousSourceY = sourceY;
    }
}

bool StretchArgumentsUsable(const FrameBuffer& src, const std::uint32_t* dst, int dstWidth,
                            int dstHeight) {
    return src.pixels != nullptr && dst != nullptr && src.width != 0 && src.height != 0 &&
           dstWidth > 0 && dstHeight > 0;
}

}  // namespace

void BlitIndexedPortable(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                         std::size_t dstStrideBytes) {
    if (src.pixels == nullptr || dst == nullptr) return;
    const PixelTable pixels = MakePixelTable(table);
    for (std::size_t y = 0; y < src.height; ++y) {
        TranslateRow(src.Row(y), DestinationRow(dst, dstStrideBytes, y), src.width, pixels);
    }
}

void StretchBlitIndexedPortable(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                                std::size_t dstStrideBytes, int dstWidth, int dstHeight) {
    if (!StretchArgumentsUsable(src, dst, dstWidth, dstHeight)) return;
    const auto width = static_cast<std::size_t>(dstWidth);
    const auto height = static_cast<std::size_t>(dstHeight);
    const PixelTable pixels = MakePixelTable(table);
    const auto columns = ColumnMap(src.width, width);
    StretchRows(src, dst, dstStrideBytes, width, height,
                [&](const std::uint8_t* sourceRow, std::uint32_t* row) {
                    for (std::size_t x = 0; x < width; ++x) row[x] = pixels[sourceRow[columns[x]]];
                });
}

namespace {

#ifdef ZARVIN_PRESENT_VBMI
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

ZARVIN_VBMI_TARGET void BlitVbmi(const FrameBuffer& src, const ColorTable& table,
                                 std::uint32_t* dst, std::size_t dstStrideBytes) {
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

// A block of 64 destination columns: they draw on at most 128 consecutive source
// columns from `first` on, picked by `pick` (already in the tables' order).
struct StretchBlock {
    std::uint8_t pick[64];
    std::size_t first;
    std::size_t sourceCount;  // source bytes to load from `first`, at most 128
    std::size_t count;        // destination pixels in this block
};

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

// False when the portable path must do the stretch (see PlanStretchBlocks).
ZARVIN_VBMI_TARGET bool StretchVbmi(const FrameBuffer& src, const ColorTable& table,
                                    std::uint32_t* dst, std::size_t dstStrideBytes,
                                    std::size_t width, std::size_t height) {
    const VbmiTables tables = MakeVbmiTables(table);
    const auto columns = ColumnMap(src.width, width);
    alignas(64) std::uint8_t order[64];
    _mm512_store_si512(order, tables.order);
    thread_local std::vector<StretchBlock> blocks;  // kept between calls like the column map
    if (!PlanStretchBlocks(src.width, columns, width, order, blocks)) return false;
    StretchRows(src, dst, dstStrideBytes, width, height, StretchRowVbmi{tables, blocks});
    return true;
}

bool HasVbmi() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}
#endif

}  // namespace

void BlitIndexed(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                 std::size_t dstStrideBytes) {
    if (src.pixels == nullptr || dst == nullptr || src.width == 0 || src.height == 0) return;
#ifdef ZARVIN_PRESENT_VBMI
    static const bool vbmi = HasVbmi();
    if (vbmi) {
        BlitVbmi(src, table, dst, dstStrideBytes);
        return;
    }
#endif
    BlitIndexedPortable(src, table, dst, dstStrideBytes);
}

void StretchBlitIndexed(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
                        std::size_t dstStrideBytes, int dstWidth, int dstHeight) {
    if (!StretchArgumentsUsable(src, dst, dstWidth, dstHeight)) return;
    const auto width = static_cast<std::size_t>(dstWidth);
    const auto height = static_cast<std::size_t>(dstHeight);
    if (width == src.width && height == src.height) {
        BlitIndexed(src, table, dst, dstStrideBytes);
        return;
    }
#ifdef ZARVIN_PRESENT_VBMI
    static const bool vbmi = HasVbmi();
    if (vbmi && StretchVbmi(src, table, dst, dstStrideBytes, width, height)) return;
#endif
    StretchBlitIndexedPortable(src, table, dst, dstStrideBytes, dstWidth, dstHeight);
}

}  // namespace zarvin

#ifdef ZARVIN_PRESENT_VBMI
#pragma GCC diagnostic pop
#endif
