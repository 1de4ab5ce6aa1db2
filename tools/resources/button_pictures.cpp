// SPDX-License-Identifier: MIT
#include "button_pictures.h"

#include <cmath>
#include <numbers>

namespace zarvin::resources {

// The order must match ButtonColour, whose values are used as indices into this table.
const std::array<Rgb, 16>& ButtonPalette() {
    static const std::array<Rgb, 16> palette = {{
        {0, 0, 0},
        {128, 0, 0},
        {0, 128, 0},
        {128, 128, 0},
        {0, 0, 128},
        {128, 0, 128},
        {0, 128, 128},
        {192, 192, 192},
        {128, 128, 128},
        {255, 0, 0},
        {0, 255, 0},
        {255, 255, 0},
        {0, 0, 255},
        {255, 0, 255},
        {0, 255, 255},
        {255, 255, 255},
    }};
    return palette;
}

namespace {

// Magenta doubles as the "not drawn" mark that Greyed looks for, so a picture must not use it for
// its own shapes.
PixelGrid Blank() {
    return PixelGrid(kButtonSize, kButtonSize, kMagenta);
}

// An open folder whose back occupies (x, y) to (x + w, y + h), the front flap tilted
// forward over its lower part.
void OpenFolder(PixelGrid& g, double x, double y, double w, double h) {
    const double tab = w * 0.4;
    g.Fill(Polygon({{x, y + 2},
                    {x + 1, y},
                    {x + tab, y},
                    {x + tab + 1, y + 2},
                    {x + w, y + 2},
                    {x + w, y + h},
                    {x, y + h}}),
           kOlive, kBlack);
    // The flap is filled after the back and so covers its lower part. Its top right corner leans
    // out by 0.18 w beyond the back: in Load it reaches 1.5 + 14 + 2.52 = 18.02, still inside the
    // 20 pixels.
    const double flapTop = y + h * 0.42;
    g.Fill(
        Polygon({{x + w * 0.22, flapTop}, {x + w + w * 0.18, flapTop}, {x + w, y + h}, {x, y + h}}),
        kYellow, kBlack);
}

PixelGrid Load() {
    PixelGrid g = Blank();
    OpenFolder(g, 1.5, 3.5, 14, 13);
    return g;
}

PixelGrid Play() {
    PixelGrid g = Blank();
    g.Fill(Polygon({{5, 2.5}, {5, 17.5}, {16.5, 10}}), kLime, kGreen);
    return g;
}

PixelGrid PlayFile() {
    PixelGrid g = Blank();
    g.Fill(Polygon({{2, 1.5}, {2, 12.5}, {10.5, 7}}), kLime, kGreen);
    OpenFolder(g, 9.5, 10.5, 7.5, 7.5);
    return g;
}

PixelGrid Stop() {
    PixelGrid g = Blank();
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < 8; ++i) {
        // The half step puts the corners at 22.5 degrees, 67.5 degrees and so on, which gives the
        // octagon flat sides at the top, bottom, left and right.
        const double a = (i + 0.5) * std::numbers::pi / 4.0;
        corners.emplace_back(10 + 8.6 * std::cos(a), 10 + 8.6 * std::sin(a));
    }
    g.Fill(Polygon(corners), kRed, kMaroon);
    return g;
}

PixelGrid Reset() {
    PixelGrid g = Blank();
    // Neighbouring centres on the circle of radius 7 lie about 5.4 apart, more than two radii of
    // 2.1, so the eight discs stay separate.
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4.0;
        g.Fill(Disc(10 + 7 * std::cos(a), 10 + 7 * std::sin(a), 2.1), kCyan, kTeal);
    }
    g.Fill(Disc(10, 10, 4.2), kCyan, kTeal);
    // The highlight has to follow the centre disc, which would otherwise paint over it.
    g.Set(8, 8, kWhite);
    g.Set(9, 8, kWhite);
    g.Set(8, 9, kWhite);
    return g;
}

PixelGrid Minimize() {
    PixelGrid g = Blank();
    // The window: a title bar and a white body.
    g.Rect(2, 1, 11, 8, kBlack);
    // Painting inside the black rectangle leaves a frame one pixel wide around the title bar and
    // the body.
    g.Rect(3, 2, 10, 3, kNavy);
    g.Rect(3, 4, 10, 7, kWhite);
    // The stepped trail towards the task bar.
    g.Set(12, 9, kBlack);
    g.Set(13, 11, kBlack);
    g.Set(14, 13, kBlack);
    // The bar it goes to.
    g.Rect(1, 15, 18, 17, kNavy);
    g.Rect(2, 16, 17, 16, kBlue);
    return g;
}

PixelGrid About() {
    PixelGrid g = Blank();
    const double cx = 10;
    const double cy = 7;
    auto hook = [=](double x, double y) {
        const double r = std::hypot(x - cx, y - cy);
        if (r < 2.3 || r > 5.6) return false;
        // The arc runs from the left, over the top, down the right side.
        const double a = std::atan2(y - cy, x - cx);  // 0 to the right, positive downwards
        // With y pointing down, the gap from 1.25 to 2.6 radians (about 72 to 149 degrees) is at
        // the lower left. Negative angles, the upper half, pass the first test.
        return a <= 1.25 || a >= 2.6;
    };
    // Hook, slanting stroke and stem are joined into one shape before filling, so no outline is
    // drawn where they meet. The dot is filled separately and gets its own outline.
    auto question = [=](double x, double y) {
        return hook(x, y) || Stroke(12.3, 10.5, 10, 12.5, 1.6)(x, y) ||
               Box(8.4, 12, 11.6, 14.2)(x, y);
    };
    g.Fill(question, kYellow, kBlack);
    g.Fill(Box(8.4, 15.6, 11.6, 18.6), kYellow, kBlack);
    return g;
}

PixelGrid Quit() {
    PixelGrid g = Blank();
    // One combined shape for both bars keeps the crossing free of outlines.
    auto cross = [](double x, double y) {
        return Stroke(4, 4, 16, 16, 2.3)(x, y) || Stroke(16, 4, 4, 16, 2.3)(x, y);
    };
    g.Fill(cross, kSilver, kBlack);
    return g;
}

// `normal` must be at least kButtonSize in both directions, because At does not check its
// coordinates.
PixelGrid SideBySide(const PixelGrid& normal) {
    PixelGrid out(2 * kButtonSize, kButtonSize, kMagenta);
    const PixelGrid grey = Greyed(normal);
    for (int y = 0; y < kButtonSize; ++y) {
        for (int x = 0; x < kButtonSize; ++x) {
            out.Set(x, y, normal.At(x, y));
            out.Set(kButtonSize + x, y, grey.At(x, y));
        }
    }
    return out;
}

// The weights add up to 1000, so the result stays within 0 to 255. Yellow gives 225 and red 76.
int Luminance(std::uint8_t index) {
    const Rgb c = ButtonPalette()[index];
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

}  // namespace

PixelGrid Greyed(const PixelGrid& normal) {
    PixelGrid out(normal.Width(), normal.Height(), kMagenta);
    // Contains is tested first so that looking at (x + 1, y + 1) past the last row or column
    // counts as background instead of reading outside the grid.
    auto drawn = [&](int x, int y) { return normal.Contains(x, y) && normal.At(x, y) != kMagenta; };
    for (int y = 0; y < normal.Height(); ++y)
        for (int x = 0; x < normal.Width(); ++x)
            if (drawn(x, y) && !drawn(x + 1, y + 1)) out.Set(x + 1, y + 1, kWhite);
    // The limit of 100 is applied to the colour, not to its role: lime (149) turns silver and its
    // green outline (75) grey, but red (76) and maroon (38) both turn grey. This pass writes drawn
    // pixels and the relief pass only undrawn ones, so neither overwrites the other.
    for (int y = 0; y < normal.Height(); ++y)
        for (int x = 0; x < normal.Width(); ++x)
            if (drawn(x, y)) out.Set(x, y, Luminance(normal.At(x, y)) < 100 ? kGrey : kSilver);
    return out;
}

// The names become the file names under buttons/, and the resource checker keeps its own list of
// them, so a change here must be made there too.
std::vector<ButtonPicture> MakeButtonPictures() {
    std::vector<ButtonPicture> pictures;
    auto add = [&](const char* name, const PixelGrid& normal) {
        pictures.push_back({name, SideBySide(normal)});
    };
    add("load", Load());
    add("play", Play());
    add("playfile", PlayFile());
    add("stop", Stop());
    add("reset", Reset());
    add("minimize", Minimize());
    add("about", About());
    add("quit", Quit());
    return pictures;
}

}  // namespace zarvin::resources
