// SPDX-License-Identifier: MIT
#include "display/palette.h"

#include <cmath>
#include <cstdio>

namespace zarvin {

void ResetDisplayPalette(LogicalPalette& logical, RawPalette& raw) {
    logical.palVersion = 0x300;
    logical.palNumEntries = 256;
    for (PaletteEntry& entry : logical.entries) entry = {0, 0, 0, PC_RESERVED};
    raw.fill({});
}

void BuildDisplayPalette(const RawPalette& raw, std::uint16_t Brightness, const Real48& Contrast,
                         LogicalPalette& logical, ColorTable& colorTable) {
    // Every component value maps the same way, so the 256 possible results are
    // computed once and the 768 components looked up.
    std::uint8_t shown[256];
    for (unsigned c = 0; c < 256; ++c) {
        const std::uint32_t product = Contrast.TimesRounded(static_cast<std::uint8_t>(c));
        const auto sum = static_cast<std::uint16_t>(product + Brightness);
        shown[c] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
    for (std::size_t i = 0; i < 256; ++i) {
        PaletteEntry& entry = logical.entries[i];
        entry.peRed = shown[raw[i].red];
        entry.peGreen = shown[raw[i].green];
        entry.peBlue = shown[raw[i].blue];
        colorTable[i] = RgbQuad{entry.peBlue, entry.peGreen, entry.peRed, 0};
    }
}

}  // namespace zarvin
