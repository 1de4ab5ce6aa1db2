// The one-to-one presentation kernels for processors with AVX2 (x86-64), taken where
// AVX-512 VBMI is missing: through the table of 256 pixels, eight lookups per 256-bit
// store, or through the pair table, four lookups per 256-bit store. Reached through
// Presenter (display/present.h); on other processors Available() is false and neither
// may be called.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/frame_buffer.h"
#include "display/present_rows.h"

namespace zarvin::avx2 {

// Whether this build and this processor have the instructions.
bool Available();

// The one-to-one copy (see Presenter::Blit) through the table of ready pixels.
void Blit(const FrameBuffer& src, const present_rows::PixelTable& pixels, std::uint32_t* dst,
          std::size_t dstStrideBytes);

// The one-to-one copy through a pair table (see Presenter::Blit): entry
// (second << 8 | first) holds the pixels of two indices, first then second.
void BlitPairs(const FrameBuffer& src, const std::uint32_t* pairs,
               const present_rows::PixelTable& pixels, std::uint32_t* dst,
               std::size_t dstStrideBytes);

}  // namespace zarvin::avx2
