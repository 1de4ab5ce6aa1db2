// SPDX-License-Identifier: MIT
// The demo movie: a plasma whose colours cycle, with the word ZARVIN bouncing over
// it. 320 x 200, 100 frames of 40 ms and a ring frame, so that it loops seamlessly.
#pragma once

#include "flic_writer.h"

namespace zarvin::demo {

inline constexpr std::uint16_t kDemoWidth = 320;
inline constexpr std::uint16_t kDemoHeight = 200;
inline constexpr std::uint16_t kDemoFrames = 100;
inline constexpr std::int32_t kDemoSpeedMs = 40;

// Frame 0: COLOR_256 and BYTE_RUN; frames 1 to 99 and the ring frame: COLOR_256 with
// the entries that changed, and DELTA_FLC.
flicwriter::Movie MakeDemoMovie();

}  // namespace zarvin::demo
