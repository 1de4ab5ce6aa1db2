// SPDX-License-Identifier: MIT
// What the decoding and the presentation benchmarks work on: pictures of an animated
// scene, the folder of the real movie, and decoder hooks that do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "display/palette.h"
#include "flic/frame_decoder.h"

namespace zarvin::bench {

using Picture = std::vector<std::uint8_t>;

// A picture of an animated scene at time t: a textured background, a panel of
// moving rings (most of its pixels change from one picture to the next) and eight
// solid blocks that move a few pixels per picture.
inline Picture ScenePicture(std::uint16_t width, std::uint16_t height, unsigned t) {
    Picture pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            pixels[y * width + x] =
                static_cast<std::uint8_t>(16 + (((x >> 2) ^ (y >> 2)) & 15) + x * 16 / width);
    const std::size_t panelW = width / 3u, panelH = height / 3u;
    for (std::size_t y = 0; y < panelH; ++y)
        for (std::size_t x = 0; x < panelW; ++x)
            pixels[(y + height / 6u) * width + x + width / 6u] =
                static_cast<std::uint8_t>(64 + (((x * x + y * y) / 16 + t * 3) & 63));
    const std::size_t blockW = width / 10u, blockH = height / 10u;
    for (unsigned b = 0; b < 8; ++b) {
        const std::size_t bx = (b * 97 + t * (2 + b % 3)) % (width - blockW);
        const std::size_t by = (b * 53 + t * (1 + b % 2)) % (height - blockH);
        for (std::size_t y = 0; y < blockH; ++y)
            for (std::size_t x = 0; x < blockW; ++x)
                pixels[(by + y) * width + bx + x] =
                    static_cast<std::uint8_t>(128 + b * 16 + (x + y) % 4);
    }
    return pixels;
}

inline RawPalette ScenePalette() {
    RawPalette palette{};
    for (unsigned i = 0; i < 256; ++i) {
        palette[i] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 3),
                      static_cast<std::uint8_t>(255 - i)};
    }
    return palette;
}

// The folder that holds a.fli: $ZARVIN_SHARED_FLICS, or shared/flics next to the
// project's root (bench/ lies in the root).
inline std::filesystem::path SharedFlics() {
    if (const char* dir = std::getenv("ZARVIN_SHARED_FLICS")) return dir;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared" /
           "flics";
}

}  // namespace zarvin::bench
