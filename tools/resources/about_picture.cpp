// SPDX-License-Identifier: MIT
#include "about_picture.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarvin::resources {

namespace {

// Palette layout.
constexpr int kMarbleFirst = 0;
constexpr int kMarbleCount = 176;
// Each range begins where the one before it ends, and 176 + 16 + 64 fills the 256 entries exactly.
// Changing one count means moving the ranges after it.
constexpr int kShadowFirst = 176;
constexpr int kShadowCount = 16;
constexpr int kMetalFirst = 192;
constexpr int kMetalCount = 64;

using Colour = std::array<double, 3>;

Colour Mix(const Colour& a, const Colour& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// A closed ramp through these colours; each stretch between two of them is lightened
// in its middle, which draws the pale veins of the marble.
Colour MarbleColour(double t) {
    static const Colour kKeys[] = {
        {24, 36, 140},  {118, 42, 170}, {206, 44, 98},  {244, 134, 36},
        {250, 216, 80}, {46, 168, 84},  {22, 150, 176},
    };
    constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
    const double p = t * kKeyCount;
    const int i = static_cast<int>(p) % kKeyCount;
    const double f = p - std::floor(p);
    Colour c = Mix(kKeys[i], kKeys[(i + 1) % kKeyCount], f);
    // The high power keeps the vein narrow: it is 1 at f = 0.5 but only about 0.0002 at f = 0.25.
    const double vein = std::pow(std::sin(f * std::numbers::pi), 24.0);
    return Mix(c, {250, 246, 236}, 0.7 * vein);
}

Colour MetalColour(double t) {
    static const Colour kKeys[] = {
        {36, 18, 4}, {120, 72, 16}, {196, 140, 36}, {246, 206, 92}, {255, 250, 220},
    };
    const double p = std::clamp(t, 0.0, 1.0) * 4.0;
    // The cap matters at t = 1, where p is 4: i stays 3 and the mix factor becomes 1, which gives
    // the last key without reading past it.
    const int i = std::min(static_cast<int>(p), 3);
    return Mix(kKeys[i], kKeys[i + 1], p - i);
}

// Clamping comes before the cast, which would otherwise wrap values above 255.
std::uint8_t Byte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Value noise over an integer lattice with a fixed hash, so every run gives the same
// picture.
double Lattice(int x, int y) {
    // Unsigned arithmetic makes the overflow of these products well defined.
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFF) / 65535.0;
}

double Noise(double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    // Zero slope at 0 and 1 lets neighbouring cells join without visible creases along the lattice
    // lines.
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double sx = smooth(x - fx);
    const double sy = smooth(y - fy);
    const double top = Lattice(ix, iy) + (Lattice(ix + 1, iy) - Lattice(ix, iy)) * sx;
    const double bottom =
        Lattice(ix, iy + 1) + (Lattice(ix + 1, iy + 1) - Lattice(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Each octave doubles the frequency and halves the weight. Noise stays within 0 to 1, so a term is
// at most 0.5 / scale and the sum at most 0.96875.
double Turbulence(double x, double y) {
    double sum = 0;
    double scale = 1;
    for (int octave = 0; octave < 5; ++octave) {
        sum += std::abs(Noise(x * scale, y * scale) - 0.5) / scale;
        scale *= 2;
    }
    return sum;
}

// Position of pixel (x, y) on the marble ramp, 0 to 1.
double MarblePosition(int x, int y) {
    // Without the turbulence this is a plain diagonal gradient that repeats every 525 pixels along
    // a row. Dropping the whole part leaves no seam, because the marble ramp is closed.
    const double t = (x * 0.8 + y * 0.45) / 420.0 + 1.1 * Turbulence(x / 96.0, y / 96.0);
    return t - std::floor(t);
}

// The letters' coverage, 0..255, from anti-aliased text.
QImage TextCoverage(const QString& family) {
    QImage image(kAboutWidth, kAboutHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);

    QFont title(family);
    title.setPixelSize(92);
    title.setHintingPreference(QFont::PreferNoHinting);
    // Subpixel smoothing would give each colour channel its own coverage; a single alpha per pixel
    // is needed here.
    title.setStyleStrategy(QFont::NoSubpixelAntialias);
    painter.setFont(title);
    // This rectangle covers rows 40 to 149 and the credit's rows 156 to 183, so MakeAboutPicture
    // can tell the lines apart by y < 152. Move them together with that limit and the extents in
    // lineOf.
    painter.drawText(QRect(0, 40, kAboutWidth, 110), Qt::AlignCenter, QStringLiteral("Zarvin"));

    QFont credit(family);
    credit.setPixelSize(22);
    credit.setHintingPreference(QFont::PreferNoHinting);
    credit.setStyleStrategy(QFont::NoSubpixelAntialias);
    painter.setFont(credit);
    painter.drawText(QRect(0, 156, kAboutWidth, 28), Qt::AlignCenter,
                     QStringLiteral("made by the Zarvin team"));
    painter.end();
    return image;
}

}  // namespace

IndexedPicture MakeAboutPicture(const QString& fontFamily) {
    IndexedPicture picture;
    picture.width = kAboutWidth;
    picture.height = kAboutHeight;
    for (int i = 0; i < kMarbleCount; ++i) {
        // Divided by the count, not count - 1: on a closed ramp t = 1 would repeat entry 0.
        const Colour c = MarbleColour(static_cast<double>(i) / kMarbleCount);
        picture.palette[kMarbleFirst + i] = {Byte(c[0]), Byte(c[1]), Byte(c[2])};
    }
    for (int i = 0; i < kShadowCount; ++i) {
        // One shadow entry stands for 11 marble entries, so it samples the middle of its stretch.
        const Colour c = MarbleColour((i + 0.5) / kShadowCount);
        picture.palette[kShadowFirst + i] = {Byte(c[0] * 0.3), Byte(c[1] * 0.3), Byte(c[2] * 0.3)};
    }
    for (int i = 0; i < kMetalCount; ++i) {
        // This ramp is open, so count - 1 lets the last entry reach the brightest key.
        const Colour c = MetalColour(static_cast<double>(i) / (kMetalCount - 1));
        picture.palette[kMetalFirst + i] = {Byte(c[0]), Byte(c[1]), Byte(c[2])};
    }

    const QImage coverage = TextCoverage(fontFamily);
    auto alpha = [&](int x, int y) {
        // The rim, relief and shadow tests look up to three pixels beyond the current one, so
        // positions outside the picture count as uncovered.
        if (x < 0 || y < 0 || x >= kAboutWidth || y >= kAboutHeight) return 0;
        return qAlpha(coverage.pixel(x, y));
    };
    // A pixel is either letter or background, as an indexed picture has no blended entries for
    // partial coverage.
    auto letter = [&](int x, int y) { return alpha(x, y) >= 128; };

    // Vertical extent of the letters of each text line, for the metal's reflections.
    auto lineOf = [](int y) { return y < 152 ? std::pair{62, 130} : std::pair{160, 180}; };

    picture.pixels.resize(static_cast<std::size_t>(kAboutWidth * kAboutHeight));
    for (int y = 0; y < kAboutHeight; ++y) {
        for (int x = 0; x < kAboutWidth; ++x) {
            const double m = MarblePosition(x, y);
            int index;
            if (letter(x, y)) {
                // The title's letters get a dark rim; the credit's strokes are too thin.
                bool edge = false;
                if (y < 152)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) edge = edge || !letter(x + dx, y + dy);
                // A title pixel is on the rim when any pixel of its 3 x 3 neighbourhood lies
                // outside the letter.
                if (edge) {
                    index = kMetalFirst + 2;
                } else {
                    const auto [top, bottom] = lineOf(y);
                    // Runs from 0 at the top of the letters to 1 at the bottom. Title row 96 gives
                    // 34 / 68 = 0.5, hence a shade of 0.3 and, before the relief below, metal
                    // entry 19.
                    const double u = std::clamp((y - top) / double(bottom - top), 0.0, 1.0);
                    // Bright sky above a dark horizon, light ground rising below it.
                    double shade = u < 0.5 ? 0.95 - 0.7 * u : 0.3 + 0.9 * (u - 0.5);
                    // Relief: a pixel gets lighter when its upper-left neighbour is covered more
                    // than its lower-right one, and darker the other way round.
                    shade += (alpha(x - 1, y - 1) - alpha(x + 1, y + 1)) / 255.0 * 0.3;
                    // Without the clamp the relief could push the index out of the metal range.
                    index = kMetalFirst + static_cast<int>(std::lround(std::clamp(shade, 0.0, 1.0) *
                                                                       (kMetalCount - 1)));
                }
            } else if (letter(x - 2, y - 2) || (y < 152 && letter(x - 3, y - 3))) {
                // The same m picks the shadow entry, so the shadow keeps the hue of the marble it
                // falls on: m = 0.5 gives shadow entry 8, where bare marble would use entry 88.
                index = kShadowFirst + static_cast<int>(m * kShadowCount) % kShadowCount;
            } else {
                index = kMarbleFirst + static_cast<int>(m * kMarbleCount) % kMarbleCount;
            }
            picture.pixels[static_cast<std::size_t>(y * kAboutWidth + x)] =
                static_cast<std::uint8_t>(index);
        }
    }
    return picture;
}

}  // namespace zarvin::resources
