// SPDX-License-Identifier: MIT
#include "demo_movie.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "encoders.h"

namespace zarvin::demo {

namespace {

using Picture = std::vector<std::uint8_t>;

// Palette layout: the plasma uses 0..191 and cycles; the logo's metal uses 192..255.
constexpr int kPlasmaColours = 192;
constexpr int kMetalFirst = 192;
constexpr int kMetalColours = 64;
constexpr double kTwoPi = 2 * std::numbers::pi;

std::uint8_t Channel(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// The palette of frame `frame`: the plasma's colour wheel turned by frame / kDemoFrames
// of a full turn, so that it is back where it began after the last frame.
RawPalette PaletteAt(int frame) {
    RawPalette palette{};
    const double turn = static_cast<double>(frame) / kDemoFrames;
    for (int i = 0; i < kPlasmaColours; ++i) {
        const double a = kTwoPi * (static_cast<double>(i) / kPlasmaColours + turn);
        palette[static_cast<std::size_t>(i)] = {
            Channel(128 + 127 * std::sin(a)),
            Channel(128 + 127 * std::sin(a + kTwoPi / 3 + 0.6 * std::sin(2 * a))),
            Channel(140 + 115 * std::sin(a + 2 * kTwoPi / 3)),
        };
    }
    for (int i = 0; i < kMetalColours; ++i) {
        const double t = static_cast<double>(i) / (kMetalColours - 1);
        palette[static_cast<std::size_t>(kMetalFirst + i)] = {Channel(255 * std::pow(t, 0.7)),
                                                              Channel(225 * std::pow(t, 1.1)),
                                                              Channel(140 * std::pow(t, 2.5))};
    }
    return palette;
}

Picture Plasma() {
    Picture p(static_cast<std::size_t>(kDemoWidth) * kDemoHeight);
    for (int y = 0; y < kDemoHeight; ++y) {
        for (int x = 0; x < kDemoWidth; ++x) {
            const double dx = x - 160.0;
            const double dy = y - 100.0;
            const double v = std::sin(x / 23.0) + std::sin(y / 17.0 + 1.3) +
                             std::sin((x + y) / 31.0) +
                             std::sin(std::sqrt(dx * dx + dy * dy) / 11.0);
            // v lies in -4..4; two passes through the colour wheel across that range.
            const double u = (v + 4.0) / 8.0 * 2.0;
            const int index =
                static_cast<int>((u - std::floor(u)) * kPlasmaColours) % kPlasmaColours;
            p[static_cast<std::size_t>(y * kDemoWidth + x)] = static_cast<std::uint8_t>(index);
        }
    }
    return p;
}

// A 5 x 7 block font for the six letters of the logo.
constexpr std::array<std::array<const char*, 7>, 6> kLetters = {{
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."},  // V
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"},  // I
    {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"},  // N
}};
constexpr int kCell = 7;  // pixels per block
constexpr int kLetterWidth = 5 * kCell;
constexpr int kLogoWidth = 6 * kLetterWidth + 5 * kCell;  // 245
constexpr int kLogoHeight = 7 * kCell;                    // 49
constexpr int kShadow = 4;

// Whether pixel (x, y) of the logo, relative to its top-left corner, is part of a letter.
bool InLogo(int x, int y) {
    if (x < 0 || y < 0 || x >= kLogoWidth || y >= kLogoHeight) return false;
    const int letter = x / (kLetterWidth + kCell);
    const int col = (x % (kLetterWidth + kCell)) / kCell;
    if (col >= 5) return false;  // the gap between letters
    return kLetters[static_cast<std::size_t>(letter)][static_cast<std::size_t>(y / kCell)]
                   [static_cast<std::size_t>(col)] == '#';
}

// Draws the logo with its top-left corner at (left, top): a drop shadow, then metal
// letters, lighter at the top of the word and darker at its foot, with a bright bevel
// on their upper and left edges and a dark one on their lower and right edges.
void DrawLogo(Picture& p, int left, int top) {
    auto put = [&](int x, int y, int colour) {
        if (x >= 0 && y >= 0 && x < kDemoWidth && y < kDemoHeight)
            p[static_cast<std::size_t>(y * kDemoWidth + x)] = static_cast<std::uint8_t>(colour);
    };
    for (int y = 0; y < kLogoHeight + kShadow; ++y) {
        for (int x = 0; x < kLogoWidth + kShadow; ++x) {
            if (InLogo(x, y)) {
                int shade = 58 - y * 26 / kLogoHeight;
                if (!InLogo(x - 1, y) || !InLogo(x, y - 1) || !InLogo(x - 2, y) ||
                    !InLogo(x, y - 2))
                    shade = 63;
                if (!InLogo(x + 1, y) || !InLogo(x, y + 1) || !InLogo(x + 2, y) ||
                    !InLogo(x, y + 2))
                    shade = 16;
                put(left + x, top + y, kMetalFirst + shade);
            } else if (InLogo(x - kShadow, y - kShadow)) {
                put(left + x, top + y, kMetalFirst);
            }
        }
    }
}

// Where the logo stands in frame `frame`: across and back once, three bounces, both
// periodic over the movie.
void LogoPosition(int frame, int& left, int& top) {
    const double t = static_cast<double>(frame) / kDemoFrames;
    const double across = 1.0 - std::abs(2.0 * (t - std::floor(t)) - 1.0);
    left = static_cast<int>(std::lround(across * (kDemoWidth - kLogoWidth - kShadow)));
    const double bounce = std::abs(std::sin(std::numbers::pi * 3.0 * t));
    top = static_cast<int>(
        std::lround(8 + (1.0 - bounce) * (kDemoHeight - kLogoHeight - kShadow - 16)));
}

Picture PictureAt(const Picture& plasma, int frame) {
    Picture p = plasma;
    int left = 0;
    int top = 0;
    LogoPosition(frame, left, top);
    DrawLogo(p, left, top);
    return p;
}

}  // namespace

flicwriter::Movie MakeDemoMovie() {
    using namespace flicwriter;
    Movie movie;
    movie.magic = 0xAF12;
    movie.width = kDemoWidth;
    movie.height = kDemoHeight;
    movie.speed = kDemoSpeedMs;

    const Picture plasma = Plasma();
    const Picture first = PictureAt(plasma, 0);
    const RawPalette firstPalette = PaletteAt(0);
    movie.frames.push_back(
        Frame{{EncodeColor256(firstPalette), EncodeByteRun(first, kDemoWidth, kDemoHeight)}});

    Picture previous = first;
    RawPalette previousPalette = firstPalette;
    // Frames 1 to 99, then the ring frame, which is frame 100 = frame 0 again.
    for (int i = 1; i <= kDemoFrames; ++i) {
        Picture picture = i == kDemoFrames ? first : PictureAt(plasma, i);
        const RawPalette palette = i == kDemoFrames ? firstPalette : PaletteAt(i);
        movie.frames.push_back(Frame{{EncodeColor256(palette, &previousPalette),
                                      EncodeDeltaFlc(previous, picture, kDemoWidth, kDemoHeight)}});
        previous = std::move(picture);
        previousPalette = palette;
    }
    return movie;
}

}  // namespace zarvin::demo
