// SPDX-License-Identifier: MIT
// The graphics calls the player is written against, over QImage: device contexts,
// 8-bit DIB sections whose pixels are a FrameBuffer, logical palettes, the system
// palette use, and the one-to-one and stretched copies into an image component's
// picture.
//
// The display is true-colour: it has no system palette, so selecting and realising a
// palette changes no colour on the screen. The calls record what they were given
// (the selected palette of each device context, the system palette use), and an
// observer can follow them, so that the order of the calls can be checked.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "display/present.h"

namespace zarvin::gdi {

inline constexpr std::uint32_t SYSPAL_ERROR = 0;
inline constexpr std::uint32_t SYSPAL_STATIC = 1;
inline constexpr std::uint32_t SYSPAL_NOSTATIC = 2;
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;

struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 8;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// The header directly followed by the colour table, as one bitmap description.
struct BitmapInfo {
    BitmapInfoHeader bmiHeader;
    ColorTable bmiColors;
};

// A logical palette object.
struct Palette {
    LogicalPalette colors;
};
using PaletteHandle = std::unique_ptr<Palette>;

// An 8-bit top-down DIB section: its pixel memory is a FrameBuffer and it has a
// colour table of 256 entries.
class DibSection {
  public:
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;
    ~DibSection();

    const FrameBuffer& Pixels() const { return pixels_; }
    const ColorTable& Colors() const { return colors_; }
    ColorTable& Colors() { return colors_; }

  private:
    friend std::unique_ptr<DibSection> MakeDibSection(const BitmapInfo&);
    DibSection() = default;
    FrameBuffer pixels_;
    ColorTable colors_{};
};
using DibHandle = std::unique_ptr<DibSection>;

// A device context: either the canvas of a window or image component (drawing into
// `target`, which may be null: a window draws nothing itself), or a memory device
// context holding a DIB section.
class DeviceContext {
  public:
    explicit DeviceContext(std::string name, QImage* target = nullptr)
        : name_(std::move(name)), target_(target) {}

    const std::string& Name() const { return name_; }
    QImage* Target() const { return target_; }

    DibSection* SelectedBitmap() const { return bitmap_; }

    // What presents pictures here; it keeps the stretch plan for this destination's size.
    Presenter& PixelPresenter() { return presenter_; }

  private:
    friend const Palette* SelectPalette(DeviceContext&, const Palette*, bool);
    friend DibSection* SelectObject(DeviceContext&, DibSection*);
    std::string name_;
    QImage* target_;
    const Palette* palette_ = nullptr;
    DibSection* bitmap_ = nullptr;
    Presenter presenter_;
};
using DeviceContextHandle = std::unique_ptr<DeviceContext>;

// Follows the palette calls (for tests).
class Observer {
  public:
    virtual ~Observer() = default;
    virtual void PaletteSelected(const DeviceContext& /*dc*/, const Palette* /*palette*/) {}
    virtual void PaletteRealized(const DeviceContext& /*dc*/) {}
    virtual void SystemPaletteUseSet(const DeviceContext& /*dc*/, std::uint32_t /*use*/) {}
};
void SetObserver(Observer* observer);

// A memory device context compatible with the screen.
DeviceContextHandle CreateCompatibleDC();
void DeleteDC(DeviceContextHandle dc);

// Allocates the pixel memory (zero-filled) without throwing; null when the header
// does not describe an 8-bit bitmap or the memory cannot be had (more than 2^31 - 1
// bytes of pixels, the largest bitmap the graphics calls accept, or a failed
// allocation). `bits` receives the FrameBuffer.
DibHandle CreateDIBSection(DeviceContext& dc, const BitmapInfo& info, FrameBuffer& bits);
// Selects a DIB section into a memory device context; returns the one displaced.
DibSection* SelectObject(DeviceContext& dc, DibSection* bitmap);
void DeleteObject(DibHandle bitmap);

PaletteHandle CreatePalette(const LogicalPalette& colors);
void DeleteObject(PaletteHandle palette);
const Palette* SelectPalette(DeviceContext& dc, const Palette* palette, bool forceBackground);
std::uint32_t RealizePalette(DeviceContext& dc);
// Copies `count` entries into the colour table of the DIB section selected into dc.
std::uint32_t SetDIBColorTable(DeviceContext& dc, std::uint32_t start, std::uint32_t count,
                               const RgbQuad* colors);

// Returns the previous use.
std::uint32_t SetSystemPaletteUse(DeviceContext& dc, std::uint32_t use);
std::uint32_t GetSystemPaletteUse();

// Copies from the DIB section of `src` into the picture of `dst`, each palette index
// through the section's colour table. False (nothing drawn) when either side has
// nothing to copy or the rectangle leaves the picture or the section.
bool BitBlt(DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src, int srcX,
            int srcY, std::uint32_t rop);
// The same, scaled by nearest neighbour from the source rectangle to the destination one.
bool StretchBlt(DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src,
                int srcX, int srcY, int srcWidth, int srcHeight, std::uint32_t rop);

}  // namespace zarvin::gdi
