// SPDX-License-Identifier: MIT
#include "animation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "flic/flic_layout.h"

namespace zarvin::exporter {

FrameDelay MovieFrameDelay(std::uint16_t magic, std::int32_t storedSpeed) {
    // The clamp comes before the cast to unsigned: a stored -1 would otherwise turn into
    // 4294967295 units per frame.
    const std::uint32_t speed = storedSpeed < 0 ? 0u : static_cast<std::uint32_t>(storedSpeed);
    return FrameDelay{speed, magic == kFliMagic ? std::uint32_t{kFliTicksPerSecond} : 1000u};
}

std::uint64_t GifFrameEnd(FrameDelay delay, std::uint32_t index) {
    // (index + 1) * numerator * 100 / denominator, rounded half up; at most
    // 4001 * 2^32 * 200, well inside 64 bits.
    const std::uint64_t twice = (std::uint64_t{index} + 1) * delay.numerator * 200u;
    // Twice the value, plus one, halved rounds without fractions. At 5/70 s a frame, indices 0 to
    // 3 give 1000, 2000, 3000 and 4000 over 70, cut to 14, 28, 42 and 57, so the ends are 7, 14,
    // 21 and 29.
    return (twice / delay.denominator + 1) / 2;
}

std::uint16_t GifFrameDelay(FrameDelay delay, std::uint32_t index) {
    const std::uint64_t end = GifFrameEnd(delay, index);
    // Frame 0 starts at 0, which also keeps index - 1 from wrapping. With the ends 7, 14, 21 and
    // 29 the delays are 7, 7, 7 and 8.
    const std::uint64_t start = index == 0 ? 0 : GifFrameEnd(delay, index - 1);
    // Capped before narrowing, since 65536 would become a delay of 0.
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(end - start, 65535));
}

bool SameColors(const ColorTable& a, const ColorTable& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (PackedColor(a[i]) != PackedColor(b[i])) return false;
    }
    return true;
}

bool ChangeTracker::Allocate(std::uint16_t width, std::uint16_t height) {
    previous_.reset(new (std::nothrow) std::uint8_t[std::size_t{width} * height]);
    width_ = width;
    height_ = height;
    // The new buffer holds no picture yet, so Changes must not read it until Remember has filled
    // it.
    remembered_ = false;
    return previous_ != nullptr || std::size_t{width} * height == 0;
}

Area ChangeTracker::Changes(const FrameBuffer& picture, const ColorTable& colors) const {
    if (!remembered_) return Area{0, 0, width_, height_};
    // The bounds start inside out, so the first differing pixel sets all four; top still at
    // height_ afterwards means that none was found.
    std::size_t left = width_, right = 0, top = height_, bottom = 0;
    if (SameColors(colors, colors_)) {
        // The same colours: a pixel changed where its index did.
        for (std::size_t y = 0; y < height_; ++y) {
            const std::uint8_t* now = picture.Row(y);
            const std::uint8_t* before = PreviousRow(y);
            if (std::memcmp(now, before, width_) == 0) continue;
            // memcmp has found a difference in this row, so both scans stop inside it without a
            // bounds check.
            std::size_t first = 0, last = width_ - 1u;
            while (now[first] == before[first]) ++first;
            while (now[last] == before[last]) --last;
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = y;
        }
    } else {
        // With different palettes an equal index may show another colour, and different indices
        // the same one, so each pixel is compared by its packed colour.
        std::array<std::uint32_t, 256> now{}, before{};
        for (std::size_t i = 0; i < 256; ++i) {
            now[i] = PackedColor(colors[i]);
            before[i] = PackedColor(colors_[i]);
        }
        for (std::size_t y = 0; y < height_; ++y) {
            const std::uint8_t* row = picture.Row(y);
            const std::uint8_t* old = PreviousRow(y);
            for (std::size_t x = 0; x < width_; ++x) {
                if (now[row[x]] == before[old[x]]) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
        }
    }
    if (top == height_) return Area{};
    // right and bottom are inclusive, hence the + 1: columns 3 to 5 are 3 wide.
    return Area{static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                static_cast<std::uint16_t>(right - left + 1),
                static_cast<std::uint16_t>(bottom - top + 1)};
}

// Overwrites the picture that Changes compares with, so call it after Changes for the same frame,
// and only once Allocate has succeeded.
void ChangeTracker::Remember(const FrameBuffer& picture, const ColorTable& colors) {
    for (std::size_t y = 0; y < height_; ++y)
        std::memcpy(previous_.get() + y * width_, picture.Row(y), width_);
    colors_ = colors;
    remembered_ = true;
}

}  // namespace zarvin::exporter
