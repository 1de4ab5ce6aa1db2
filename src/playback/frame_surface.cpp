// SPDX-License-Identifier: MIT
#include "playback/frame_surface.h"

namespace zarvin {

// Builds and frees the bitmap that frames are decoded into and shown from. Creation selects the
// DIB section into the memory context and keeps the bitmap it displaced; release undoes that
// selection before freeing both.
bool CreateFrameSurface(FrameSurface& surface, const FlicHeader& header,
                        const ColorTable& colorTable) {
    gdi::BitmapInfoHeader& h = surface.info.bmiHeader;
    h = gdi::BitmapInfoHeader{};
    h.biWidth = static_cast<std::int32_t>(header.width);
    h.biHeight = -static_cast<std::int32_t>(header.height);  // top-down
    surface.info.bmiColors = colorTable;

    surface.frameBuffer = FrameBuffer{};
    surface.dibSection.reset();
    surface.palette.reset();

    surface.memoryDC = gdi::CreateCompatibleDC();
    if (!surface.memoryDC) return false;
    surface.dibSection =
        gdi::CreateDIBSection(*surface.memoryDC, surface.info, surface.frameBuffer);
    if (!surface.dibSection) {
        gdi::DeleteDC(std::move(surface.memoryDC));
        surface.frameBuffer = FrameBuffer{};
        return false;
    }
    surface.keptBitmap = gdi::SelectObject(*surface.memoryDC, surface.dibSection.get());
    return true;
}

void ReleaseFrameSurface(FrameSurface& surface) {
    // A playback's teardown comes here after a failed creation too, so each handle is tested
    // first.
    if (surface.palette) gdi::DeleteObject(std::move(surface.palette));
    // GDI does not delete a bitmap properly while a context holds it, so the displaced one goes
    // back first.
    if (surface.memoryDC) gdi::SelectObject(*surface.memoryDC, surface.keptBitmap);
    if (surface.dibSection) gdi::DeleteObject(std::move(surface.dibSection));
    if (surface.memoryDC) gdi::DeleteDC(std::move(surface.memoryDC));
    surface.keptBitmap = nullptr;
    surface.frameBuffer = FrameBuffer{};
}

}  // namespace zarvin
