// The displayed palette: the movie's raw colours passed through the contrast factor
// and the brightness offset, in the two forms the presentation uses (the logical
// palette and the colour table of the frame surface).
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

// A real number in the 6-byte form the contrast is kept in: sign, 8-bit exponent and
// a 40-bit significand (hidden leading one). Held here as significand * 2^exponent
// with the significand in [2^39, 2^40), or zero.
class Real48 {
public:
    constexpr Real48() = default;
    // The value nearest to tenths / 10 (ties cannot occur).
    static Real48 FromTenths(std::int64_t tenths);
    // The value nearest to x (ties to even); x must be finite and below 1.7e38.
    static Real48 FromLongDouble(long double x);

    long double ToLongDouble() const;
    bool IsNegative() const { return negative_; }
    std::uint64_t Significand() const { return significand_; }
    int Exponent() const { return exponent_; }

    // round(this * c), halves to even, for a non-negative value and c in 0..255.
    std::uint32_t TimesRounded(std::uint8_t c) const;

    // The value times 10, rounded half to even; false when it does not fit 32 bits.
    bool TenfoldRounded(std::int32_t& out) const;

    // The value in fixed-point with one decimal ("0.0", "12.5").
    std::string ToFixed1() const;

    friend bool operator==(const Real48&, const Real48&) = default;

private:
    bool negative_ = false;
    std::uint64_t significand_ = 0;  // 0 for zero
    int exponent_ = 0;
};

// Sets the logical palette to black with PC_RESERVED flags and the raw palette to
// black. The colour table is left as it is.
void ResetDisplayPalette(LogicalPalette& logical, RawPalette& raw);

// Computes the displayed colours of every entry: round(Contrast * c) + Brightness,
// at most 255. The logical palette's flags are left as they are.
void BuildDisplayPalette(const RawPalette& raw, std::uint16_t Brightness, const Real48& Contrast,
                         LogicalPalette& logical, ColorTable& colorTable);

}  // namespace zarvin
