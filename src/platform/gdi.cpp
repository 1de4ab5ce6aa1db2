// SPDX-License-Identifier: MIT
#include "platform/gdi.h"

#include <cstdlib>
#include <limits>

#include "display/present.h"

namespace zarvin::gdi {

namespace {

// Copies 8-bit DIB sections into 32-bit Qt pictures behind calls shaped like the Windows ones. A
// section is made by CreateDIBSection and selected into a source context; BitBlt or StretchBlt
// then cuts out the source with SourceView, finds the first target pixel with DestinationStart and
// lets the destination's Presenter write. Contexts keep plain pointers to the selected bitmap and
// palette, so both must outlive their selection. The palette calls only record and report to the
// observer.
Observer* observer = nullptr;
// One value for the whole process, whichever context is passed to SetSystemPaletteUse.
std::uint32_t systemPaletteUse = SYSPAL_STATIC;

// The region of the DIB section that a source rectangle covers, or nothing when the
// rectangle does not lie inside it.
bool SourceView(const DeviceContext& src, int x, int y, int width, int height, FrameBuffer& view,
                const ColorTable*& colors) {
    const DibSection* dib = src.SelectedBitmap();
    if (dib == nullptr || dib->Pixels().pixels == nullptr) return false;
    const FrameBuffer& all = dib->Pixels();
    // A rectangle that sticks out is refused, not clipped: in a section 100 wide, x 60 with width
    // 40 passes and width 41 fails.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > all.width ||
        y + height > all.height) {
        return false;
    }
    // Copying the description keeps the stride of the whole section, so the view steps over the
    // pixels beside it. The memory is still the section's.
    view = all;
    // One byte per pixel: with a stride of 320, x 10 and y 2 start at byte 650.
    view.pixels =
        all.pixels + static_cast<std::size_t>(y) * all.stride + static_cast<std::size_t>(x);
    view.width = static_cast<std::uint16_t>(width);
    view.height = static_cast<std::uint16_t>(height);
    colors = &dib->Colors();
    return true;
}

// Start of a destination rectangle in the target picture, or null when it does not fit.
std::uint32_t* DestinationStart(const DeviceContext& dst, int x, int y, int width, int height) {
    QImage* picture = dst.Target();
    // Pixels are written as whole 32-bit values, so no other picture format is accepted.
    if (picture == nullptr || picture->isNull() || picture->format() != QImage::Format_RGB32) {
        return nullptr;
    }
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > picture->width() ||
        y + height > picture->height()) {
        return nullptr;
    }
    // The non-const scanLine first detaches a picture that shares its data, so copies of it keep
    // their pixels. Adding x after the cast counts pixels, not bytes.
    return reinterpret_cast<std::uint32_t*>(picture->scanLine(y)) + x;
}

}  // namespace

DibSection::~DibSection() {
    // The memory comes from calloc, so it must go back through free; an empty section frees null,
    // which does nothing.
    std::free(pixels_.pixels);
}

std::unique_ptr<DibSection> MakeDibSection(const BitmapInfo& info) {
    const BitmapInfoHeader& h = info.bmiHeader;
    if (h.biBitCount != 8 || h.biPlanes != 1 || h.biCompression != 0) return nullptr;
    const std::int64_t width = h.biWidth;
    // The sign of the height is dropped: -200 and 200 both give 200 rows. Widening comes first
    // because the lowest 32-bit value has no positive counterpart.
    const std::int64_t height =
        h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
    const std::size_t stride = FrameStride(static_cast<std::uint16_t>(width));
    // Multiplied in 64 bits so that the limit is compared with the true size.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    if (bytes > kMaxFrameBufferBytes) return nullptr;
    // calloc reports failure by null instead of throwing, and leaves every pixel at index 0.
    auto* memory = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
    if (memory == nullptr) return nullptr;
    // The constructor is private to the class and this friend, so make_unique could not call it.
    std::unique_ptr<DibSection> dib(new DibSection());
    dib->pixels_ = FrameBuffer{memory, static_cast<std::uint16_t>(width),
                               static_cast<std::uint16_t>(height), stride};
    dib->colors_ = info.bmiColors;
    return dib;
}

void SetObserver(Observer* newObserver) {
    observer = newObserver;
}

DeviceContextHandle CreateCompatibleDC() {
    return std::make_unique<DeviceContext>("memory");
}

void DeleteDC(DeviceContextHandle dc) {
    dc.reset();
}

DibHandle CreateDIBSection(DeviceContext& /*dc*/, const BitmapInfo& info, FrameBuffer& bits) {
    DibHandle dib = MakeDibSection(info);
    // The caller gets a borrowed view that ends with the section, or an empty one on failure.
    bits = dib ? dib->Pixels() : FrameBuffer{};
    return dib;
}

DibSection* SelectObject(DeviceContext& dc, DibSection* bitmap) {
    // Ownership does not move; the caller can select the returned bitmap again, and null
    // deselects.
    DibSection* previous = dc.bitmap_;
    dc.bitmap_ = bitmap;
    return previous;
}

void DeleteObject(DibHandle bitmap) {
    bitmap.reset();
}

PaletteHandle CreatePalette(const LogicalPalette& colors) {
    if (colors.palVersion != 0x300 || colors.palNumEntries == 0 || colors.palNumEntries > 256) {
        return nullptr;
    }
    return std::make_unique<Palette>(Palette{colors});
}

void DeleteObject(PaletteHandle palette) {
    palette.reset();
}

const Palette* SelectPalette(DeviceContext& dc, const Palette* palette, bool /*forceBackground*/) {
    // Null leaves the selection as it is and is not reported to the observer. A first selection
    // also returns null, having nothing to displace.
    if (palette == nullptr) return nullptr;
    const Palette* previous = dc.palette_;
    dc.palette_ = palette;
    if (observer != nullptr) observer->PaletteSelected(dc, palette);
    return previous;
}

std::uint32_t RealizePalette(DeviceContext& dc) {
    if (observer != nullptr) observer->PaletteRealized(dc);
    // A true-colour display maps no entries into a system palette.
    return 0;
}

std::uint32_t SetDIBColorTable(DeviceContext& dc, std::uint32_t start, std::uint32_t count,
                               const RgbQuad* colors) {
    DibSection* dib = dc.SelectedBitmap();
    if (dib == nullptr || colors == nullptr || start >= 256) return 0;
    // Subtracting from 256 avoids a sum that could wrap around. Start 250 with count 10 copies 6
    // entries.
    const std::uint32_t n = count < 256 - start ? count : 256 - start;
    // Later copies use the new colours; pixels already drawn into a picture stay as they are.
    for (std::uint32_t i = 0; i < n; ++i) dib->Colors()[start + i] = colors[i];
    return n;
}

std::uint32_t SetSystemPaletteUse(DeviceContext& dc, std::uint32_t use) {
    // The error value is not one of the two uses, so it cannot be mistaken for a previous use.
    if (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC) return SYSPAL_ERROR;
    const std::uint32_t previous = systemPaletteUse;
    systemPaletteUse = use;
    if (observer != nullptr) observer->SystemPaletteUseSet(dc, use);
    return previous;
}

std::uint32_t GetSystemPaletteUse() {
    return systemPaletteUse;
}

bool BitBlt(DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src, int srcX,
            int srcY, std::uint32_t rop) {
    FrameBuffer view;
    const ColorTable* colors = nullptr;
    // Both rectangles are checked before the presenter runs, so a refused call draws nothing.
    if (rop != SRCCOPY || !SourceView(src, srcX, srcY, width, height, view, colors)) return false;
    std::uint32_t* start = DestinationStart(dst, x, y, width, height);
    if (start == nullptr) return false;
    // Rows of the picture are stepped by its own line length in bytes, which may include padding.
    dst.PixelPresenter().Blit(view, *colors, start,
                              static_cast<std::size_t>(dst.Target()->bytesPerLine()));
    return true;
}

bool StretchBlt(DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src,
                int srcX, int srcY, int srcWidth, int srcHeight, std::uint32_t rop) {
    FrameBuffer view;
    const ColorTable* colors = nullptr;
    if (rop != SRCCOPY || !SourceView(src, srcX, srcY, srcWidth, srcHeight, view, colors)) {
        return false;
    }
    std::uint32_t* start = DestinationStart(dst, x, y, width, height);
    if (start == nullptr) return false;
    // The view carries the source size; the destination size is passed beside it, and the two may
    // differ.
    dst.PixelPresenter().Stretch(view, *colors, start,
                                 static_cast<std::size_t>(dst.Target()->bytesPerLine()), width,
                                 height);
    return true;
}

}  // namespace zarvin::gdi
