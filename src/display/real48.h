// SPDX-License-Identifier: MIT
// The contrast factor's number form: a 6-byte real with a 40-bit significand, with
// exact products and halves rounded to even.
#pragma once

#include <cstdint>
#include <string>

namespace zarvin {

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

}  // namespace zarvin
