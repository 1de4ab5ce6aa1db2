// SPDX-License-Identifier: MIT
// The one-to-one presentation kernel for processors with AVX2 (x86-64), taken where
// AVX-512 VBMI is missing and the pair table is not in use (a picture whose colour
// table changed): eight table lookups per 256-bit store. Reached through
// Presenter (display/present.h) when shared/cpu_dispatch.h selects it; Blit may not
// be called on other processors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/frame_buffer.h"
#include "display/present_rows.h"

namespace zarvin::avx2 {

// The one-to-one copy (see Presenter::Blit) through the table of ready pixels.
void Blit(const FrameBuffer& src, const present_rows::PixelTable& pixels, std::uint32_t* dst,
          std::size_t dstStrideBytes);

}  // namespace zarvin::avx2
