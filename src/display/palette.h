// SPDX-License-Identifier: MIT
// The displayed palette: the movie's raw colours passed through the contrast factor
// and the brightness offset, in the two forms the presentation uses (the logical
// palette and the colour table of the frame surface).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "display/real48.h"

namespace zarvin {

struct RgbTriple {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
// The movie's colours as its colour chunks last set them (components 0..255).
using RawPalette = std::array<RgbTriple, 256>;

inline constexpr std::uint8_t PC_RESERVED = 1;

struct PaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};
struct LogicalPalette {
    std::uint16_t palVersion = 0x300;
    std::uint16_t palNumEntries = 256;
    std::array<PaletteEntry, 256> entries{};
};

struct RgbQuad {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};
static_assert(sizeof(RgbQuad) == 4);
using ColorTable = std::array<RgbQuad, 256>;

// Sets the logical palette to black with PC_RESERVED flags and the raw palette to
// black. The colour table is left as it is.
void ResetDisplayPalette(LogicalPalette& logical, RawPalette& raw);

// Computes the displayed colours of every entry: round(Contrast * c) + Brightness,
// at most 255. The logical palette's flags are left as they are.
void BuildDisplayPalette(const RawPalette& raw, std::uint16_t Brightness, const Real48& Contrast,
                         LogicalPalette& logical, ColorTable& colorTable);

}  // namespace zarvin
