// SPDX-License-Identifier: MIT
// Memory that decoders under test write into, and the bytes a movie store holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "flic/movie_store.h"

namespace zarvin::test {

// A frame buffer with guard bytes on both sides that must never change; under
// AddressSanitizer any access to them is reported at once. The columns between the
// width and the stride hold a marker that decoders must leave alone (BLACK clears them
// with the rest of the bitmap).
class GuardedFrame {
  public:
    static constexpr std::uint8_t kFill = 0xEE;
    static constexpr std::uint8_t kGuardByte = 0xA5;

    // Pixels and padding both hold `fill`.
    GuardedFrame(std::uint16_t width, std::uint16_t height, std::uint8_t fill = kFill)
        : GuardedFrame(width, height, fill, fill) {}
    GuardedFrame(std::uint16_t width, std::uint16_t height, std::uint8_t pixelFill,
                 std::uint8_t padding);
    ~GuardedFrame();
    GuardedFrame(const GuardedFrame&) = delete;
    GuardedFrame& operator=(const GuardedFrame&) = delete;

    const FrameBuffer& View() const { return view_; }
    std::uint8_t At(std::size_t x, std::size_t y) const { return view_.Row(y)[x]; }
    std::vector<std::uint8_t> Row(std::size_t y) const {
        return {view_.Row(y), view_.Row(y) + view_.width};
    }

    bool GuardsIntact() const;
    bool PaddingIntact(std::uint8_t fill = kFill) const {
        return PaddingFault(view_, fill).empty();
    }
    // What PaddingFault says about this frame's own marker.
    std::string CheckPadding() const { return PaddingFault(view_, padding_); }

    // The text of the first padding byte that is no longer `expected`; empty when none.
    static std::string PaddingFault(const FrameBuffer& frame, std::uint8_t expected);

  private:
    static constexpr std::size_t kGuard = 64;
    std::uint8_t padding_;
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> memory_;
    FrameBuffer view_;
};

// The data bytes a record or a store holds in chunk blocks, and the largest block.
struct Held {
    std::uint64_t bytes = 0;
    std::uint64_t largest = 0;
};
Held HeldBy(const FrameRecord& record);
// Records 0 to lastRecord of the table (all of it by default).
Held HeldBy(const MovieStore& store,
            std::uint16_t lastRecord = static_cast<std::uint16_t>(kFrameTableSize - 1));

}  // namespace zarvin::test
