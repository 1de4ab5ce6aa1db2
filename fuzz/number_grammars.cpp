// SPDX-License-Identifier: MIT
#include "number_grammars.h"

#include <algorithm>

namespace zarvin::fuzzing {

// The integer grammar, written out plainly to check the parser against.
std::optional<std::int32_t> ExpectedInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    unsigned base = 10;
    if (text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.front() == '+' || text.front() == '-') {
        // The sign and "$" exclude each other: in "$-5" or "-$5" the second mark reaches the digit
        // loop and is refused there.
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone "$", "+" or "-" has no digits and would otherwise come out as 0.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // The cap keeps a long digit string from wrapping 64 bits back into range; once at 2^40,
        // further digits, even zeros, leave it there, above both limits.
        value = std::min<std::uint64_t>(value * base + digit, std::uint64_t{1} << 40);
    }
    // "-2147483648" passes and "2147483648" does not; "$" never sets negative, so "$80000000" is
    // refused too.
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (value > limit) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                              : static_cast<std::int64_t>(value));
}

std::optional<std::string> RealNumberText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    const std::string_view number = text;
    // Consumes the leading digits of text and returns their count; 0 leaves text unchanged.
    const auto digits = [&text] {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        text.remove_prefix(n);
        return n;
    };
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t whole = digits();
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        // Digits may be missing before the point but not after it: ".5" passes, "5." fails.
        if (digits() == 0) return std::nullopt;
    } else if (whole == 0) {
        return std::nullopt;
    }
    if (!text.empty() && (text.front() == 'E' || text.front() == 'e')) {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
        if (digits() == 0) return std::nullopt;
    }
    // Anything left over refuses the text, even a trailing blank, so number holds exactly the
    // matched characters.
    if (!text.empty()) return std::nullopt;
    return std::string(number);
}

}  // namespace zarvin::fuzzing
