// SPDX-License-Identifier: MIT
// The pixel memory of the frame surface: one palette index per byte, rows from top
// to bottom, each row `stride` bytes (the width rounded up to a multiple of 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zarvin {

inline constexpr std::size_t FrameStride(std::uint16_t width) {
    return (static_cast<std::size_t>(width) + 3u) & ~static_cast<std::size_t>(3u);
}

// The largest pixel memory a frame may have: 2^31 - 1 bytes, the largest bitmap the
// graphics calls accept. A header's width and height alone could ask for 4 GB.
inline constexpr std::size_t kMaxFrameBufferBytes = 0x7FFFFFFF;

// A view of pixel memory owned elsewhere (the frame surface, or OwnedFrameBuffer).
struct FrameBuffer {
    std::uint8_t* pixels = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::size_t stride = 0;

    std::uint8_t* Row(std::size_t y) const { return pixels + y * stride; }
    std::size_t ByteSize() const { return stride * height; }
};

// Pixel memory for users without a frame surface (the exporter, tests, benchmarks).
// Zero-filled; Allocate returns false when the memory cannot be had, or when the
// frame would need more than kMaxFrameBufferBytes.
class OwnedFrameBuffer {
  public:
    bool Allocate(std::uint16_t width, std::uint16_t height);
    const FrameBuffer& View() const { return view_; }

  private:
    std::unique_ptr<std::uint8_t[]> memory_;
    FrameBuffer view_;
};

}  // namespace zarvin
