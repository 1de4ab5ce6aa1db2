// SPDX-License-Identifier: MIT
// The eight pictures of the control panel's buttons: 40 x 20, 16 colours, the normal
// picture on the left half, the greyed (disabled) one on the right, magenta background.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel_grid.h"

namespace zarvin::resources {

struct Rgb {
    std::uint8_t r, g, b;
};

// The 16 colours every button picture uses (the classic 16-colour set).
enum ButtonColour : std::uint8_t {
    kBlack,
    kMaroon,
    kGreen,
    kOlive,
    kNavy,
    kPurple,
    kTeal,
    kSilver,
    kGrey,
    kRed,
    kLime,
    kYellow,
    kBlue,
    kMagenta,
    kCyan,
    kWhite,
};
const std::array<Rgb, 16>& ButtonPalette();

inline constexpr int kButtonSize = 20;

struct ButtonPicture {
    std::string name;  // file name without extension: "load", "play", ...
    PixelGrid pixels;  // 40 x 20 indices into ButtonPalette()
};

std::vector<ButtonPicture> MakeButtonPictures();

// The greyed picture of a normal one: outlines dark grey, fills light grey, and a
// white relief one pixel down and right where the picture borders the background.
PixelGrid Greyed(const PixelGrid& normal);

}  // namespace zarvin::resources
