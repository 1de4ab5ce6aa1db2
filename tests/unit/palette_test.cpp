// SPDX-License-Identifier: MIT
#include "display/palette.h"

#include <gtest/gtest.h>

namespace zarvin {
namespace {

// Checks the palette arithmetic against exact integer calculations, with contrast given in tenths
// from 0 to 250. Real48::FromTenths stores the contrast as a 40-bit significand times a power of
// two, so most tenths are slightly off, and that error decides which way a tie rounds.
// BuildDisplayPalette scales each component by the stored contrast, rounds, adds brightness and
// caps at 255. The tests first establish how the stored value falls, then use that to predict the
// displayed colours, and finally cover resetting and conversions.
__extension__ typedef __int128 I128;

// The stored contrast minus p/10, as a sign, computed exactly: m * 2^e * 10 - p * 2^-e
// compared in integers (e is negative for every contrast in 0.1 .. 25.0).
int StoredMinusExact(const Real48& stored, int p) {
    const int shift = -stored.Exponent();
    const I128 lhs = static_cast<I128>(stored.Significand()) * 10;
    const I128 rhs = static_cast<I128>(p) << shift;
    return lhs > rhs ? 1 : (lhs < rhs ? -1 : 0);
}

// Sends one grey value through entry 0 and returns the red that results, after checking that the
// logical palette and the colour table agree on it.
std::uint8_t Shown(int p, std::uint8_t c, std::uint16_t brightness = 0) {
    RawPalette raw{};
    raw[0] = {c, c, c};
    LogicalPalette logical;
    ColorTable table{};
    BuildDisplayPalette(raw, brightness, Real48::FromTenths(p), logical, table);
    EXPECT_EQ(table[0].rgbRed, logical.entries[0].peRed);
    return logical.entries[0].peRed;
}

TEST(Contrast, StoredValueIsTheNearestSixByteReal) {
    for (int p = 1; p <= 250; ++p) {
        const Real48 stored = Real48::FromTenths(p);
        ASSERT_GE(stored.Significand(), std::uint64_t{1} << 39) << p;
        ASSERT_LT(stored.Significand(), std::uint64_t{1} << 40) << p;
        // |stored - p/10| <= half a unit in the last place: |m*10 - p*2^-e| <= 5.
        const I128 diff = static_cast<I128>(stored.Significand()) * 10 -
                          (static_cast<I128>(p) << -stored.Exponent());
        EXPECT_LE(diff < 0 ? -diff : diff, 5) << p;
        // p/10 is exact in binary only when the factor 5 cancels: 15/10 is 3/2, but 7/10 keeps a 5
        // in its denominator.
        EXPECT_EQ(StoredMinusExact(stored, p) == 0, p % 5 == 0) << p;
    }
}

// Stored 0.1 lies just above the true value, so 5 x 0.1 rounds up to 1. Stored 0.7 lies just
// below, so 5 x 0.7 rounds down to 3.
TEST(Contrast, ExamplesRoundAsTheStoredValueFalls) {
    struct Case {
        int position;
        std::uint8_t component;
        std::uint8_t shown;
    } cases[] = {
        {1, 5, 1},  {1, 15, 2}, {7, 5, 3},                  // ties decided by the stored value
        {5, 1, 0},  {5, 3, 2},  {5, 5, 2},      {5, 7, 4},  // exact halves go to even
        {15, 1, 2}, {15, 3, 4}, {10, 200, 200}, {0, 200, 0}, {250, 11, 255}, {250, 10, 250},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.position, c.component), c.shown)
            << c.position << " x " << int(c.component);
}

TEST(Contrast, EveryPositionAndComponentMatchesExactArithmetic) {
    for (int p = 0; p <= 250; ++p) {
        const Real48 stored = Real48::FromTenths(p);
        RawPalette raw{};
        for (int c = 0; c < 256; ++c) raw[c] = {static_cast<std::uint8_t>(c), 0, 0};
        LogicalPalette logical;
        ColorTable table{};
        BuildDisplayPalette(raw, 0, stored, logical, table);
        for (int c = 0; c < 256; ++c) {
            // c * p / 10 = q + r/10 exactly.
            const int q = c * p / 10, r = c * p % 10;
            // Away from a tie the storage error can't matter: even multiplied by 255 it is far
            // smaller than the 0.1 that separates a remainder of 4 or 6 from the half.
            int expected = r > 5 ? q + 1 : q;
            // Position 0 never gets here, since its remainder is always 0, so StoredMinusExact
            // isn't called for a zero contrast.
            if (r == 5) {
                const int side = StoredMinusExact(stored, p);
                expected = side > 0 ? q + 1 : side < 0 ? q : (q % 2 ? q + 1 : q);
            }
            ASSERT_EQ(logical.entries[c].peRed, std::min(expected, 255)) << p << " x " << c;
        }
    }
}

TEST(Brightness, AddsAfterRoundingAndCapsAt255) {
    EXPECT_EQ(Shown(10, 17, 0), 17);
    // Contrast 0 turns 99 into 0 and the 40 survives, so brightness is not scaled by contrast.
    EXPECT_EQ(Shown(0, 99, 40), 40);
    EXPECT_EQ(Shown(10, 1, 255), 255);
    // 5 x 0.5 is 2.5, which goes to the even 2, and 10 more gives 12.
    EXPECT_EQ(Shown(5, 5, 10), 12);
    EXPECT_EQ(Shown(250, 255, 255), 255);
}

TEST(DisplayPalette, ResetMakesEverythingBlackButLeavesTheColourTable) {
    RawPalette raw{};
    raw[3] = {1, 2, 3};
    LogicalPalette logical;
    // The flags start at 0, so the PC_RESERVED found below must come from the reset.
    logical.entries[3] = {9, 9, 9, 0};
    ResetDisplayPalette(logical, raw);
    EXPECT_EQ(logical.palVersion, 0x300);
    EXPECT_EQ(logical.palNumEntries, 256);
    EXPECT_EQ(raw[3].red, 0);
    EXPECT_EQ(logical.entries[3].peRed, 0);
    EXPECT_EQ(logical.entries[3].peFlags, PC_RESERVED);

    ColorTable table{};
    // Set again because the reset blackened the raw palette as well. Contrast 1.0 and brightness 0
    // then pass the colour through unchanged.
    raw[7] = {10, 20, 30};
    BuildDisplayPalette(raw, 0, Real48::FromTenths(10), logical, table);
    EXPECT_EQ(logical.entries[7].peFlags, PC_RESERVED);  // a build leaves the flags
    EXPECT_EQ(table[7].rgbRed, 10);
    EXPECT_EQ(table[7].rgbGreen, 20);
    EXPECT_EQ(table[7].rgbBlue, 30);
    EXPECT_EQ(table[7].rgbReserved, 0);
}

TEST(Real48, TenfoldLabelAndConversions) {
    for (int p : {0, 1, 7, 10, 125, 250}) {
        // Starts at a value that none of the positions expects, so an output left unwritten would
        // show.
        std::int32_t tenths = -1;
        ASSERT_TRUE(Real48::FromTenths(p).TenfoldRounded(tenths));
        EXPECT_EQ(tenths, p);
    }
    EXPECT_EQ(Real48::FromTenths(0).ToFixed1(), "0.0");
    EXPECT_EQ(Real48::FromTenths(7).ToFixed1(), "0.7");
    EXPECT_EQ(Real48::FromTenths(125).ToFixed1(), "12.5");
    EXPECT_EQ(Real48::FromTenths(250).ToFixed1(), "25.0");

    std::int32_t out = 0;
    ASSERT_TRUE(Real48::FromLongDouble(1.25L).TenfoldRounded(out));
    EXPECT_EQ(out, 12);  // 12.5 goes to even
    ASSERT_TRUE(Real48::FromLongDouble(1.75L).TenfoldRounded(out));
    EXPECT_EQ(out, 18);
    ASSERT_TRUE(Real48::FromLongDouble(-1.0L).TenfoldRounded(out));
    EXPECT_EQ(out, -10);
    // Ten times 1e30 doesn't fit a 32-bit integer, which is reported through the return value.
    EXPECT_FALSE(Real48::FromLongDouble(1e30L).TenfoldRounded(out));
    EXPECT_EQ(Real48::FromLongDouble(0.7L), Real48::FromTenths(7));
}

}  // namespace
}  // namespace zarvin
