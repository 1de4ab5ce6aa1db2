// SPDX-License-Identifier: MIT
// What the player repeats of a token or a name that came from outside (a command
// line, a script line, a file name) in its warnings and messages: at most
// kEchoLimit characters of it, then "…". A script line may be megabytes long; a
// warning about it stays one short line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvin {

inline constexpr std::size_t kEchoLimit = 80;

// `text` itself when it holds at most kEchoLimit characters, else its first
// kEchoLimit characters followed by "…". Characters are counted as UTF-8 sequences:
// a byte that does not continue a sequence begins a character, so a cut never splits
// one; bytes that are not UTF-8 count one each.
std::string BoundedEcho(std::string_view text);

}  // namespace zarvin
