// SPDX-License-Identifier: MIT
#include "display/frame_buffer.h"

#include <new>

namespace zarvin {

// Replaces the pixel memory with a zeroed block and repoints the view at it; over the limit or out
// of memory, both end up empty.
bool OwnedFrameBuffer::Allocate(std::uint16_t width, std::uint16_t height) {
    const std::size_t stride = FrameStride(width);
    const std::size_t bytes = stride * height;
    if (bytes > kMaxFrameBufferBytes) {
        memory_.reset();
    } else {
        // Height 0 still requests one byte, and nothrow turns a failed allocation into the null
        // tested below.
        memory_.reset(new (std::nothrow) std::uint8_t[bytes + 1]());
    }
    if (!memory_) {
        view_ = {};
        return false;
    }
    view_ = FrameBuffer{memory_.get(), width, height, stride};
    return true;
}

}  // namespace zarvin
