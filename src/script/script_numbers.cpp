// SPDX-License-Identifier: MIT
#include "script/script_numbers.h"

#include <charconv>
#include <string>
#include <system_error>

#include "settings/slider_ranges.h"

namespace zarvin {

namespace {

constexpr long double kLargestReal = 1.7e38L;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.substr(i);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits in the given base, accumulated while the magnitude stays within limit.
std::optional<std::uint32_t> ParseMagnitude(std::string_view digits, unsigned base,
                                            std::uint32_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Length of the run of decimal digits at the start of text.
std::size_t DigitRun(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && IsDigit(text[n])) ++n;
    return n;
}

// For a validated unsigned number with a non-zero digit: the power of ten of its
// leading digit plus one (1 for "5", 0 for "0.5", 3 for "0.5E3"), saturated to stay
// well inside 64 bits; 0 for a number without a non-zero digit.
std::int64_t DecimalOrder(std::string_view number) {
    std::int64_t order = 0;
    bool seenPoint = false;
    bool significant = false;
    std::size_t i = 0;
    for (; i < number.size() && number[i] != 'E' && number[i] != 'e'; ++i) {
        const char c = number[i];
        if (c == '.') {
            seenPoint = true;
        } else if (!significant && c == '0') {
            if (seenPoint) --order;
        } else {
            significant = true;
            if (!seenPoint) ++order;
        }
    }
    if (!significant) return 0;
    if (i == number.size()) return order;
    ++i;  // the exponent's letter
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    std::int64_t exponent = 0;
    for (; i < number.size(); ++i) {
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    return order + (negative ? -exponent : exponent);
}

}  // namespace

std::optional<std::int32_t> ParseScriptInteger(std::string_view text) {
    text = SkipBlanks(text);
    if (!text.empty() && text.front() == '$') {
        const auto magnitude = ParseMagnitude(text.substr(1), 16, 0x7FFFFFFFu);
        if (!magnitude) return std::nullopt;
        return static_cast<std::int32_t>(*magnitude);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = ParseMagnitude(text, 10, negative ? 0x80000000u : 0x7FFFFFFFu);
    if (!magnitude) return std::nullopt;
    if (!negative) return static_cast<std::int32_t>(*magnitude);
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
}

std::optional<Real48> ParseScriptReal(std::string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Check the whole shape first, so that the conversion below sees only numbers of
    // this grammar (it would accept "5.", "inf" and hexadecimal forms).
    const std::string_view number = text;
    const std::size_t wholeDigits = DigitRun(text);
    text.remove_prefix(wholeDigits);
    std::size_t fractionDigits = 0;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        fractionDigits = DigitRun(text);
        if (fractionDigits == 0) return std::nullopt;
        text.remove_prefix(fractionDigits);
    }
    if (wholeDigits == 0 && fractionDigits == 0) return std::nullopt;
    if (!text.empty() && (text.front() == 'E' || text.front() == 'e')) {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            text.remove_prefix(1);
        }
        const std::size_t exponentDigits = DigitRun(text);
        if (exponentDigits == 0) return std::nullopt;
        text.remove_prefix(exponentDigits);
    }
    if (!text.empty()) return std::nullopt;

    // Locale-independent conversion of the validated text (no sign).
    long double magnitude = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (ec == std::errc::result_out_of_range) {
        // Far beyond one end of the range (decimal exponents in the thousands); the
        // position of the first significant digit and the exponent tell which end.
        if (DecimalOrder(number) > 0) return std::nullopt;
        magnitude = 0;
    } else if (ec != std::errc{} || end != number.data() + number.size()) {
        return std::nullopt;
    }
    if (magnitude > kLargestReal) return std::nullopt;
    return Real48::FromLongDouble(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> ContrastPositionFromText(std::string_view text) {
    const auto contrast = ParseScriptReal(text);
    if (!contrast) return kDefaultContrastPosition;
    std::int32_t tenfold = 0;
    if (!contrast->TenfoldRounded(tenfold)) return std::nullopt;
    return tenfold;
}

}  // namespace zarvin
