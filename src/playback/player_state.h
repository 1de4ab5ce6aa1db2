// SPDX-License-Identifier: MIT
// The state the player's parts share: the movie store with the current header, the
// flags, the three picture settings, the palettes and the frame surface. One instance
// per application.
#pragma once

#include <cstdint>

#include "display/palette.h"
#include "flic/movie_store.h"
#include "playback/frame_surface.h"
#include "settings/slider_ranges.h"

namespace zarvin {

struct PlayerState {
    MovieStore store;  // the FlicHeader of the movie opened last, the FrameTable, MovieLoaded

    bool Playing = false;
    bool StopRequested = false;
    bool ScriptRunning = false;
    bool ScriptDone = false;

    std::uint16_t Brightness = kDefaultBrightness;
    Real48 Contrast = Real48::FromTenths(kDefaultContrastPosition);
    std::uint16_t Delay = 0;

    RawPalette rawPalette{};
    LogicalPalette logicalPalette{};
    ColorTable colorTable{};
    FrameSurface surface;
};

}  // namespace zarvin
