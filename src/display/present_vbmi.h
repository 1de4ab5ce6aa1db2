// SPDX-License-Identifier: MIT
// The presentation kernels for processors with AVX-512 VBMI (x86-64): 64 pixels at a
// time through byte permutes. Reached through Presenter (display/present.h) when
// shared/cpu_dispatch.h selects them; not to be called on other processors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"

namespace zarvin::vbmi {

// The one-to-one copy (see Presenter::Blit).
void Blit(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
          std::size_t dstStrideBytes);

// A block of 64 destination columns of a stretch: they draw on at most 128
// consecutive source columns from `first` on, picked by `pick` (in the kernels'
// lane order).
struct StretchBlock {
    std::uint8_t pick[64];
    std::size_t first;
    std::size_t sourceCount;  // source bytes to load from `first`, at most 128
    std::size_t count;        // destination pixels in this block
};

// The stretch to width x height, given the source column of every destination column;
// `blocks` is the storage for its plan. False, with nothing written, when a block would
// need more than 128 source columns (a shrink to less than half the width).
bool Stretch(const FrameBuffer& src, const ColorTable& table, std::uint32_t* dst,
             std::size_t dstStrideBytes, std::size_t width, std::size_t height,
             const std::uint16_t* columns, std::vector<StretchBlock>& blocks);

}  // namespace zarvin::vbmi
