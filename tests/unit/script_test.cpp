#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "settings/script_numbers.h"

namespace zarvin {
namespace {

struct IntegerCase {
    std::string text;
    std::optional<std::int32_t> value;
};

TEST(ScriptNumbers, IntegerGrammar) {
    const IntegerCase cases[] = {
        {"0", 0},
        {"100", 100},
        {"+7", 7},
        {"-5", -5},
        {"007", 7},
        {"  42", 42},
        {"\t42", 42},
        {" \t -3", -3},
        {"$FF", 255},
        {"$ff", 255},
        {"$1aB", 0x1AB},
        {"$7FFFFFFF", 2147483647},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"+0000000000000000000012", 12},
        // bad numbers
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"100 ", std::nullopt},
        {"100\t", std::nullopt},
        {"1 0", std::nullopt},
        {"12a", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"$G", std::nullopt},
        {"-$10", std::nullopt},
        {"$+10", std::nullopt},
        {"+-1", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"\n5", std::nullopt},
        {"5\n", std::nullopt},
        {"/LOOPON", std::nullopt},
        {std::string("5\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseScriptInteger(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

struct RealCase {
    std::string text;
    std::optional<long double> value;  // exact in the 6-byte form
};

TEST(ScriptNumbers, RealGrammar) {
    const RealCase cases[] = {
        {"1", 1.0L},
        {"1.5", 1.5L},
        {"-2", -2.0L},
        {"+2", 2.0L},
        {".5", 0.5L},
        {"-.25", -0.25L},
        {"2.5E1", 25.0L},
        {"2.5e+1", 25.0L},
        {"250e-1", 25.0L},
        {"1E0", 1.0L},
        {"  1.25", 1.25L},
        {"\t1.75", 1.75L},
        {"0", 0.0L},
        {"0.0", 0.0L},
        {"1E-99999", 0.0L},
        {"0E99999", 0.0L},
        {"1E38", 1e38L},
        // bad numbers
        {"", std::nullopt},
        {" ", std::nullopt},
        {"5.", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+.e1", std::nullopt},
        {"1E", std::nullopt},
        {"1E+", std::nullopt},
        {"E5", std::nullopt},
        {"1.5 ", std::nullopt},
        {"1,5", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"1.7000001E38", std::nullopt},
        {"-1.7000001E38", std::nullopt},
        {"2E38", std::nullopt},
        {"1E99999", std::nullopt},
        {"0.00001E99999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseScriptReal(c.text);
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << "text \"" << c.text << "\"";
        if (parsed) {
            EXPECT_EQ(*parsed, Real48::FromLongDouble(*c.value)) << "text \"" << c.text << "\"";
        }
    }
}

TEST(ScriptNumbers, RealAtTheLimitIsStillANumber) {
    const auto limit = ParseScriptReal("1.7E38");
    ASSERT_TRUE(limit.has_value());
    EXPECT_NEAR(static_cast<double>(limit->ToLongDouble()), 1.7e38, 1e27);
    EXPECT_TRUE(ParseScriptReal("-1.7E38").has_value());
}

TEST(ScriptNumbers, ContrastPositionRoundsHalfToEvenAndLimitsOverflow) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {"1", 10},
        {"1.25", 12},
        {"1.75", 18},
        {"0.25", 2},
        {"0.75", 8},
        {"2.5", 25},
        {"25", 250},
        {"30", 300},
        {"-1", -10},
        {"-0.04", 0},
        {"abc", 10},
        {"", 10},
        {"2E38", 10},
        {"1E30", 250},
        {"-1E30", 0},
        {"1.7E38", 250},
        {"214748364.7", 2147483647},
        {"214748364.8", 250},
        {"-214748364.8", -2147483647 - 1},
        {"-214748364.9", 0},
    };
    for (const auto& [text, position] : cases) {
        EXPECT_EQ(ContrastPositionFromText(text), position) << "text \"" << text << "\"";
    }
}

}  // namespace
}  // namespace zarvin
