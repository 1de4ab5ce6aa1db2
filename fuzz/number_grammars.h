// SPDX-License-Identifier: MIT
// The script language's number grammars written out plainly, as the oracles the
// script body checks the parsers against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvin::fuzzing {

// The integer a text means: blanks, then an optional sign or "$" (hexadecimal), then
// digits only, within 32 bits; nothing for any other text.
std::optional<std::int32_t> ExpectedInteger(std::string_view text);

// The real grammar without the range test: the number's text without its blanks,
// or nothing when the text is not a number.
std::optional<std::string> RealNumberText(std::string_view text);

}  // namespace zarvin::fuzzing
