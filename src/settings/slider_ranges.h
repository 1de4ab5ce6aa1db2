// SPDX-License-Identifier: MIT
// The control panel's three sliders: their ranges, the positions they start at and the
// steps their keys move them by. The settings file stores these positions, the script
// language sets them and the control panel shows them, so all three take the numbers
// from here.
#pragma once

#include <cstdint>

namespace zarvin {

// Speed: the delay between frames in milliseconds, 0 to 1000. The top position does
// not mean 1000 ms: it plays the movie at its own speed ("Original"), and is the default.
inline constexpr std::int32_t kDelayMax = 1000;
inline constexpr std::int32_t kOriginalSpeedDelay = kDelayMax;
inline constexpr std::int32_t kDefaultDelay = kOriginalSpeedDelay;
// "+" and "-" move the speed slider by this much.
inline constexpr std::int32_t kDelayKeyStep = 50;

// Contrast: tenths of the factor, 0 to 250 (0.0 to 25.0); 10 (1.0) leaves colours as
// they are.
inline constexpr std::int32_t kContrastBarMax = 250;
inline constexpr std::int32_t kDefaultContrastPosition = 10;
// "." and "," move the contrast slider by this much (half a unit of the factor).
inline constexpr std::int32_t kContrastKeyStep = 5;

// Brightness: added to every colour component, 0 to 255.
inline constexpr std::int32_t kBrightnessMax = 255;
inline constexpr std::int32_t kDefaultBrightness = 0;
// "]" and "[" move the brightness slider by this much.
inline constexpr std::int32_t kBrightnessKeyStep = 5;

}  // namespace zarvin
