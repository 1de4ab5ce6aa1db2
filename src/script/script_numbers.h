// SPDX-License-Identifier: MIT
// The two number grammars of command-line and script values.
//
// Blanks: the values may begin with blanks, and a blank is a space or a horizontal
// tab. A script line is a token with its blanks included, and a tab is the other
// character an editor puts at the start of a line; other control characters are not
// blanks. Nothing at all (a trailing blank included) may follow the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "display/real48.h"

namespace zarvin {

// An integer: optional blanks, then an optional "+" or "-" followed by decimal digits,
// or "$" followed by hexadecimal digits in either case. The value must fit a signed
// 32-bit integer (a hexadecimal one too: "$80000000" is out of range). Anything else,
// the empty text included, is a bad number: no value.
std::optional<std::int32_t> ParseScriptInteger(std::string_view text);

// A real: optional blanks, an optional sign, digits with an optional "." that must be
// followed by at least one digit (".5" is a number, "5." is not), and an optional
// exponent of "E" or "e", an optional sign and at least one digit. A magnitude above
// 1.7e38, which the contrast's 6-byte form cannot hold, is a bad number as well.
// The value is the nearest one of that form.
std::optional<Real48> ParseScriptReal(std::string_view text);

// The contrast slider position a CONTRAST value asks for: the number times 10,
// rounded half to even; 10 (a contrast of 1.0) for a bad number; nothing when that
// tenfold does not fit a signed 32-bit integer, which ends the run. Positions are
// limited by the slider itself.
std::optional<std::int32_t> ContrastPositionFromText(std::string_view text);

}  // namespace zarvin
