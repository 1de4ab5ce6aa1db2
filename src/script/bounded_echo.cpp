// SPDX-License-Identifier: MIT
#include "script/bounded_echo.h"

namespace zarvin {

namespace {

// How many continuation bytes a byte that begins a UTF-8 sequence announces.
int ContinuationsAfter(unsigned char byte) {
    if ((byte & 0xE0u) == 0xC0u) return 1;
    if ((byte & 0xF0u) == 0xE0u) return 2;
    if ((byte & 0xF8u) == 0xF0u) return 3;
    return 0;
}

}  // namespace

std::string BoundedEcho(std::string_view text) {
    std::size_t characters = 0;
    int continuations = 0;  // still expected by the sequence under way
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (continuations > 0 && (byte & 0xC0u) == 0x80u) {
            --continuations;
            continue;
        }
        if (characters == kEchoLimit) return std::string(text.substr(0, i)) + "\u2026";
        ++characters;
        continuations = ContinuationsAfter(byte);
    }
    return std::string(text);
}

}  // namespace zarvin
