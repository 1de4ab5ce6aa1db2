// SPDX-License-Identifier: MIT
#include "guarded_frame.h"

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZARVIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested #if is needed because a preprocessor without __has_feature cannot parse the call,
// even behind a defined() check on the same line.
#define ZARVIN_TEST_ASAN 1
#endif
#endif

#ifdef ZARVIN_TEST_ASAN
#include <sanitizer/asan_interface.h>
#define ZARVIN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZARVIN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ZARVIN_POISON(address, size) ((void)(address), (void)(size))
#define ZARVIN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace zarvin::test {

// The block is laid out as guard, rows, guard: a stride of 8 and a height of 2 give 64 + 16 + 64 =
// 144 bytes. size_ must stay declared before memory_, because members are initialised in
// declaration order and the allocation reads it.
GuardedFrame::GuardedFrame(std::uint16_t width, std::uint16_t height, std::uint8_t pixelFill,
                           std::uint8_t padding)
    : padding_(padding),
      size_(kGuard * 2 + FrameStride(width) * height),
      memory_(std::make_unique<std::uint8_t[]>(size_)) {
    std::uint8_t* memory = memory_.get();
    std::memset(memory, kGuardByte, kGuard);
    std::memset(memory + size_ - kGuard, kGuardByte, kGuard);
    view_ = FrameBuffer{memory + kGuard, width, height, FrameStride(width)};
    for (std::size_t y = 0; y < height; ++y) {
        std::memset(view_.Row(y), pixelFill, width);
        std::memset(view_.Row(y) + width, padding, view_.stride - width);
    }
    // Poisoning comes last, since the memsets above write the guards.
    ZARVIN_POISON(memory, kGuard);
    ZARVIN_POISON(memory + size_ - kGuard, kGuard);
}

GuardedFrame::~GuardedFrame() {
    // memory_ is freed after this body, so its poison is lifted first.
    ZARVIN_UNPOISON(memory_.get(), size_);
}

bool GuardedFrame::GuardsIntact() const {
    const std::uint8_t* memory = memory_.get();
    // Reading the guards is itself a reportable access, so the poison is lifted for the scan and
    // put back afterwards.
    ZARVIN_UNPOISON(memory, kGuard);
    ZARVIN_UNPOISON(memory + size_ - kGuard, kGuard);
    const auto isGuard = [](std::uint8_t b) { return b == kGuardByte; };
    const bool intact = std::all_of(memory, memory + kGuard, isGuard) &&
                        std::all_of(memory + size_ - kGuard, memory + size_, isGuard);
    ZARVIN_POISON(memory, kGuard);
    ZARVIN_POISON(memory + size_ - kGuard, kGuard);
    return intact;
}

std::string GuardedFrame::PaddingFault(const FrameBuffer& frame, std::uint8_t expected) {
    for (std::size_t y = 0; y < frame.height; ++y) {
        // With a width of 5 and a stride of 8 this visits columns 5, 6 and 7.
        for (std::size_t x = frame.width; x < frame.stride; ++x) {
            if (frame.Row(y)[x] != expected) {
                return "padding byte (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") was written";
            }
        }
    }
    return {};
}

Held HeldBy(const FrameRecord& record) {
    Held held;
    for (const ChunkSlot& slot : record.slots) {
        // A slot can carry a claimed size without a block, which must not count as held.
        if (!slot.data) continue;
        held.bytes += slot.DataSize();
        held.largest = std::max<std::uint64_t>(held.largest, slot.DataSize());
    }
    return held;
}

Held HeldBy(const MovieStore& store, std::uint16_t lastRecord) {
    Held held;
    // The bound is inclusive and the counter wider than lastRecord: a 16-bit one would wrap from
    // 65535 to 0 and never finish.
    for (std::uint32_t i = 0; i <= lastRecord; ++i) {
        const Held record = HeldBy(store.frameTable[static_cast<std::uint16_t>(i)]);
        held.bytes += record.bytes;
        held.largest = std::max(held.largest, record.largest);
    }
    return held;
}

}  // namespace zarvin::test
