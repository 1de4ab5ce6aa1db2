// SPDX-License-Identifier: MIT
#include "thumbnail.h"

#include <algorithm>

namespace zarvin::exporter {

namespace {

// The source pixels that make up one target pixel along an axis, and how much of
// each: with `source` pixels shrunk to `target`, target pixel t covers the source
// from t * source / target to (t + 1) * source / target. Counted in 1/target of a
// source pixel, the shares of a target pixel add up to `source`.
struct Span {
    // Index of the first source pixel covered; shares[i] belongs to source pixel first + i.
    std::uint32_t first = 0;
    std::vector<std::uint32_t> shares;
};

// Shrinking 5 pixels to 2 gives first 0 with shares 2, 2, 1 and first 2 with shares 1, 2, 2: the
// middle pixel is split between both targets, and each target's shares add up to 5.
std::vector<Span> Spans(std::uint32_t source, std::uint32_t target) {
    std::vector<Span> spans(target);
    for (std::uint32_t t = 0; t < target; ++t) {
        const std::uint64_t begin = std::uint64_t{t} * source, end = begin + source;
        Span& span = spans[t];
        span.first = static_cast<std::uint32_t>(begin / target);
        // `end` is at most source * target, so s stays below `source` and callers may index the
        // picture with first + i unchecked.
        for (std::uint64_t s = span.first; s * target < end; ++s) {
            const std::uint64_t from = std::max(begin, s * target);
            const std::uint64_t to = std::min(end, (s + 1) * target);
            span.shares.push_back(static_cast<std::uint32_t>(to - from));
        }
    }
    return spans;
}

// `out` arrives with its size set and `rgb` already allocated to width * height * 3, since the
// pixels are written through a bare pointer.
RgbPicture Enlarge(const FrameBuffer& picture, const ColorTable& colors, RgbPicture out) {
    const std::uint64_t w = picture.width, h = picture.height;
    std::uint8_t* to = out.rgb.data();
    for (std::uint64_t y = 0; y < out.height; ++y) {
        // The source pixel under the target pixel's centre.
        const std::uint8_t* row = picture.Row((2 * y + 1) * h / (2 * out.height));
        for (std::uint64_t x = 0; x < out.width; ++x) {
            // Centre x + 1/2 scaled by w / out.width, with both sides doubled to stay in integers.
            // Widening 2 pixels to 5 picks the source columns 0, 0, 1, 1, 1; the quotient is
            // always below w.
            const RgbQuad& c = colors[row[(2 * x + 1) * w / (2 * out.width)]];
            *to++ = c.rgbRed;
            *to++ = c.rgbGreen;
            *to++ = c.rgbBlue;
        }
    }
    return out;
}

// Averages colours rather than palette indices, as neighbouring indices may stand for unrelated
// colours. At equal sizes each span is one whole pixel, so the picture comes through unchanged.
// The picture must have at least one pixel, because the mean divides by its area.
RgbPicture Shrink(const FrameBuffer& picture, const ColorTable& colors, RgbPicture out) {
    const std::vector<Span> columns = Spans(picture.width, out.width);
    const std::vector<Span> rows = Spans(picture.height, out.height);
    const std::uint64_t whole = std::uint64_t{picture.width} * picture.height;
    std::vector<std::uint64_t> sums(std::size_t{out.width} * 3);
    std::uint8_t* to = out.rgb.data();
    for (const Span& rowSpan : rows) {
        // The sums are reused for every target row and must start again from zero.
        std::fill(sums.begin(), sums.end(), 0);
        for (std::size_t j = 0; j < rowSpan.shares.size(); ++j) {
            const std::uint8_t* row = picture.Row(rowSpan.first + j);
            const std::uint64_t rowShare = rowSpan.shares[j];
            for (std::size_t x = 0; x < columns.size(); ++x) {
                const Span& span = columns[x];
                std::uint64_t r = 0, g = 0, b = 0;
                for (std::size_t i = 0; i < span.shares.size(); ++i) {
                    const RgbQuad& c = colors[row[span.first + i]];
                    r += std::uint64_t{c.rgbRed} * span.shares[i];
                    g += std::uint64_t{c.rgbGreen} * span.shares[i];
                    b += std::uint64_t{c.rgbBlue} * span.shares[i];
                }
                // A source pixel's weight is its column share times its row share, so the row
                // share can be applied once to the finished row sum.
                sums[x * 3] += r * rowShare;
                sums[x * 3 + 1] += g * rowShare;
                sums[x * 3 + 2] += b * rowShare;
            }
        }
        // Every target pixel's shares add up to width x height: the mean, rounded.
        for (const std::uint64_t sum : sums)
            *to++ = static_cast<std::uint8_t>((sum + whole / 2) / whole);
    }
    return out;
}

}  // namespace

void FitSize(std::uint32_t width, std::uint32_t height, std::uint32_t size, std::uint32_t& fitWidth,
             std::uint32_t& fitHeight) {
    const std::uint64_t longer = std::max(width, height);
    // Adding half the divisor rounds to nearest: 320 x 200 fitted to 100 gives (40000 + 320) / 640
    // = 63 for the height. A 1000 x 1 picture would get height 0 without the minimum.
    const auto scaled = [&](std::uint64_t side) {
        return static_cast<std::uint32_t>(
            std::max<std::uint64_t>(1, (2 * side * size + longer) / (2 * longer)));
    };
    fitWidth = width >= height ? size : scaled(width);
    fitHeight = height >= width ? size : scaled(height);
}

RgbPicture Thumbnail(const FrameBuffer& picture, const ColorTable& colors, std::uint32_t size) {
    RgbPicture out;
    FitSize(picture.width, picture.height, size, out.width, out.height);
    out.rgb.resize(std::size_t{out.width} * out.height * 3);
    // The longer side settles it for both axes: the shorter one, scaled by the same ratio, never
    // goes the other way even after rounding.
    if (size > std::max(picture.width, picture.height))
        return Enlarge(picture, colors, std::move(out));
    return Shrink(picture, colors, std::move(out));
}

bool IsSingleColour(const FrameBuffer& picture, const ColorTable& colors) {
    // Different palette entries may hold the same colour, so unequal indices alone don't prove a
    // difference.
    const auto same = [&colors](std::uint8_t a, std::uint8_t b) {
        return colors[a].rgbRed == colors[b].rgbRed && colors[a].rgbGreen == colors[b].rgbGreen &&
               colors[a].rgbBlue == colors[b].rgbBlue;
    };
    // Read before any loop test, so the picture must have at least one pixel.
    const std::uint8_t first = picture.Row(0)[0];
    for (std::size_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.Row(y);
        for (std::size_t x = 0; x < picture.width; ++x)
            if (row[x] != first && !same(row[x], first)) return false;
    }
    return true;
}

}  // namespace zarvin::exporter
