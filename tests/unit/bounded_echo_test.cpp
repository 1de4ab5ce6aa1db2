// SPDX-License-Identifier: MIT
#include "script/bounded_echo.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvin {
namespace {

TEST(BoundedEcho, KeepsEightyCharactersThenAnEllipsis) {
    const std::string eighty(80, 'a');
    const std::string ellipsis = "\u2026";
    const std::string e_acute = "\u00e9";  // two bytes
    const std::string euro = "\u20ac";     // three bytes
    const struct {
        std::string text;
        std::string echoed;
    } cases[] = {
        {"", ""},
        {"/FOO", "/FOO"},
        {eighty, eighty},
        {eighty + "b", eighty + ellipsis},
        {std::string(10 << 20, 'x'), std::string(80, 'x') + ellipsis},
        // Counted in characters, and never cut inside one.
        {std::string(79, 'a') + e_acute, std::string(79, 'a') + e_acute},
        {std::string(79, 'a') + euro + "z", std::string(79, 'a') + euro + ellipsis},
        // Stray continuation bytes and other bytes that are no UTF-8 count one each.
        {std::string(200, '\x80'), std::string(80, '\x80') + ellipsis},
        {std::string(100, '\xff'), std::string(80, '\xff') + ellipsis},
        // A lead byte without its continuations is one character; what follows counts.
        {"\xe2" + std::string(90, 'q'), "\xe2" + std::string(79, 'q') + ellipsis},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoundedEcho(c.text), c.echoed) << "text of " << c.text.size() << " bytes";
    }
}

}  // namespace
}  // namespace zarvin
