// SPDX-License-Identifier: MIT
#include "display/real48.h"

#include <cmath>
#include <cstdio>

namespace zarvin {

namespace {

// Turns tenths and long doubles into a sign, a 40-bit significand and a power-of-two exponent, and
// rounds multiples of that value back to integers. Both From functions leave a nonzero significand
// in [2^39, 2^40), which the range check in TenfoldRounded relies on. The 128-bit type holds the
// scaled values, so rounding works on exact integers.
__extension__ typedef unsigned __int128 U128;

constexpr std::uint64_t kSignificandLimit = std::uint64_t{1} << 40;

// value / 2^shift rounded to nearest, halves to even.
U128 ShiftRoundHalfEven(U128 value, int shift) {
    // A zero or negative shift scales up exactly; returning here also keeps `shift - 1` below from
    // going negative.
    if (shift <= 0) return value << -shift;
    // Callers pass values below 2^64, far less than half of 2^127, so the result is zero.
    if (shift >= 127) return 0;
    const U128 quotient = value >> shift;
    const U128 remainder = value & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    // With shift 1, 5 (2.5) gives 2 and 7 (3.5) gives 4.
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
    return quotient;
}

}  // namespace

Real48 Real48::FromTenths(std::int64_t tenths) {
    Real48 r;
    if (tenths == 0) return r;
    r.negative_ = tenths < 0;
    const auto magnitude = static_cast<std::uint64_t>(tenths < 0 ? -(tenths + 1) + 1 : tenths);
    // magnitude * 2^64 / 10 has at least 60 significant bits; keep the top 40 and
    // round on the rest. The division's remainder, when not zero, lies strictly
    // between two candidates, so an exact half is only possible without it.
    const U128 scaled = U128{magnitude} << 64;
    const U128 quotient = scaled / 10;
    const bool inexact = scaled % 10 != 0;
    int bits = 0;
    for (U128 q = quotient; q != 0; q >>= 1) ++bits;
    // For tenths = 1 the quotient has 61 bits, so shift is 21 and the exponent becomes -43.
    const int shift = bits - 40;
    U128 significand = quotient >> shift;
    const U128 dropped = quotient & ((U128{1} << shift) - 1);
    const U128 half = U128{1} << (shift - 1);
    if (dropped > half || (dropped == half && (inexact || (significand & 1) != 0))) ++significand;
    int exponent = shift - 64;
    // Rounding up all ones carries into a 41st bit; halving restores 40 bits without loss.
    if (significand == kSignificandLimit) {
        significand >>= 1;
        ++exponent;
    }
    r.significand_ = static_cast<std::uint64_t>(significand);
    r.exponent_ = exponent;
    return r;
}

// Zero, NaN and infinities become zero. 1.0 splits into 0.5 and exp2 = 1, giving significand 2^39
// and exponent -39.
Real48 Real48::FromLongDouble(long double x) {
    Real48 r;
    if (x == 0.0L || !std::isfinite(x)) return r;
    r.negative_ = x < 0;
    int exp2 = 0;
    const long double fraction = std::frexp(std::fabs(x), &exp2);  // [0.5, 1)
    const auto bits64 = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    U128 significand = ShiftRoundHalfEven(bits64, 24);
    int exponent = exp2 - 64 + 24;
    if (significand == kSignificandLimit) {
        significand >>= 1;
        ++exponent;
    }
    // Below the smallest magnitude of the 6-byte form (2^-129) the value is zero.
    if (exponent + 39 < -129) return Real48{};
    r.significand_ = static_cast<std::uint64_t>(significand);
    r.exponent_ = exponent;
    return r;
}

long double Real48::ToLongDouble() const {
    const long double magnitude = std::ldexp(static_cast<long double>(significand_), exponent_);
    return negative_ ? -magnitude : magnitude;
}

// Negative factors give 0 and large results saturate. A factor of 1.5 with c = 3 is 4.5, which
// rounds to 4.
std::uint32_t Real48::TimesRounded(std::uint8_t c) const {
    if (negative_ || significand_ == 0) return 0;
    const U128 product = U128{significand_} * c;
    const U128 rounded = ShiftRoundHalfEven(product, -exponent_);
    return rounded > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rounded);
}

bool Real48::TenfoldRounded(std::int32_t& out) const {
    if (significand_ == 0) {
        out = 0;
        return true;
    }
    const U128 product = U128{significand_} * 10;  // < 2^44
    // Such a value is far beyond 32 bits, and stopping here keeps the left shift within 128 bits.
    if (exponent_ > 40) return false;
    const U128 rounded = ShiftRoundHalfEven(product, -exponent_);
    // The negative range reaches one further, to -2^31.
    const U128 limit = negative_ ? U128{0x80000000u} : U128{0x7FFFFFFFu};
    if (rounded > limit) return false;
    const auto magnitude = static_cast<std::int64_t>(rounded);
    out = static_cast<std::int32_t>(negative_ ? -magnitude : magnitude);
    return true;
}

// Values whose tenfold exceeds 32 bits are printed through long double.
std::string Real48::ToFixed1() const {
    std::int32_t tenths = 0;
    if (!TenfoldRounded(tenths)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1Lf", ToLongDouble());
        return buffer;
    }
    const std::int64_t magnitude = tenths < 0 ? -static_cast<std::int64_t>(tenths) : tenths;
    // The sign is written separately because -5 tenths has a whole part of 0, which would lose it.
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
    return text;
}

}  // namespace zarvin
