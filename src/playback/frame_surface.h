// SPDX-License-Identifier: MIT
// The frame surface: a memory device context holding an 8-bit top-down DIB section
// whose pixels are the FrameBuffer the decoder writes into, and the logical palette
// of the displayed colours. It exists only while a playback loop runs.
#pragma once

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/flic_layout.h"
#include "platform/gdi.h"

namespace zarvin {

struct FrameSurface {
    gdi::BitmapInfo info{};
    gdi::DeviceContextHandle memoryDC;
    gdi::DibHandle dibSection;
    gdi::DibSection* keptBitmap = nullptr;  // what the DIB section displaced
    gdi::PaletteHandle palette;
    FrameBuffer frameBuffer;

    bool Exists() const { return memoryDC != nullptr; }
};

// Creates the surface for the header's width and height with the colour table as it
// stands (it is not cleared). Returns false, with no surface, when the device context
// or the DIB section cannot be created (a picture too large for memory).
bool CreateFrameSurface(FrameSurface& surface, const FlicHeader& header,
                        const ColorTable& colorTable);

// Frees the palette, the DIB section and the memory device context.
void ReleaseFrameSurface(FrameSurface& surface);

}  // namespace zarvin
