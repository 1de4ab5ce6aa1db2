// SPDX-License-Identifier: MIT
// Checks the generated pictures: the about picture has the bitmap form the about
// window expects (320 x 240, 8 bits per pixel, 256-colour palette, uncompressed,
// bottom-up, 77,878 bytes in all); each button picture is 40 x 20 in at most 16
// colours, on magenta, with a greyed copy of its picture on the right; the desktop's
// icon is there at every size of the icon theme, at that size, with a transparent
// corner and an opaque, many-coloured middle.
#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}

bool IsGreyOrMagenta(QRgb c) {
    const bool grey = qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
    return grey || c == qRgb(255, 0, 255);
}

// The number of faults found in one button picture.
int CheckButton(const QString& path) {
    const QImage image(path);
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), what);
        return 1;
    };
    if (image.isNull()) return fail("cannot be read");
    if (image.width() != 40 || image.height() != 20) return fail("not 40 x 20");
    if (image.colorCount() == 0 || image.colorCount() > 16)
        return fail("not a picture of at most 16 colours");
    const QRgb magenta = qRgb(255, 0, 255);
    if (image.pixel(0, 0) != magenta || image.pixel(20, 0) != magenta)
        return fail("background is not magenta");
    int drawn = 0;
    int differ = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const QRgb left = image.pixel(x, y);
            const QRgb right = image.pixel(20 + x, y);
            if (left != magenta) ++drawn;
            if (left != right) ++differ;
            if (!IsGreyOrMagenta(right)) return fail("the greyed picture has colours");
        }
    }
    if (drawn < 20) return fail("the normal picture is (nearly) empty");
    if (differ == 0) return fail("the greyed picture equals the normal one");
    return 0;
}

// The number of faults found in the icon of one size.
int CheckIcon(const QString& themeDir, int size) {
    const QString path = QStringLiteral("%1/%2x%2/apps/zarvin.png").arg(themeDir).arg(size);
    const QImage image(path);
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), what);
        return 1;
    };
    if (image.isNull()) return fail("cannot be read");
    if (image.width() != size || image.height() != size) return fail("not of its size");
    if (qAlpha(image.pixel(0, 0)) != 0) return fail("the corner is not transparent");
    const QRgb middle = image.pixel(size / 2, size / 2);
    if (qAlpha(middle) != 255) return fail("the middle is not opaque");
    std::vector<QRgb> colours;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) == 255 && std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
    if (colours.size() < 8) return fail("fewer than 8 opaque colours");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zarvin-check-resources ABOUT_BMP BUTTON_DIR ICON_THEME_DIR\n");
        return 2;
    }
    int pictureFaults = 0;
    for (const char* name :
         {"load", "play", "playfile", "stop", "reset", "minimize", "about", "quit"})
        pictureFaults += CheckButton(QString::fromUtf8(argv[2]) + "/" + name + ".png");
    for (const int size : {16, 32, 48, 64, 128, 256})
        pictureFaults += CheckIcon(QString::fromUtf8(argv[3]), size);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    int failures = pictureFaults;
    auto expect = [&](const char* what, std::uint64_t actual, std::uint64_t wanted) {
        if (actual == wanted) return;
        std::fprintf(stderr, "%s: %llu, expected %llu\n", what,
                     static_cast<unsigned long long>(actual),
                     static_cast<unsigned long long>(wanted));
        ++failures;
    };
    expect("file size", b.size(), 77878);
    if (b.size() < 54) return 1;
    expect("signature", U16(b, 0), 0x4D42);  // "BM"
    expect("size field", U32(b, 2), 77878);
    expect("pixel offset", U32(b, 10), 14 + 40 + 1024);
    expect("info header size", U32(b, 14), 40);
    expect("width", U32(b, 18), 320);
    expect("height (positive: bottom-up)", U32(b, 22), 240);
    expect("planes", U16(b, 26), 1);
    expect("bits per pixel", U16(b, 28), 8);
    expect("compression", U32(b, 30), 0);
    expect("image size", U32(b, 34), 76800);
    expect("colours used", U32(b, 46), 256);

    // A picture, not a blank: the palette and the pixels both vary.
    if (b.size() == 77878) {
        std::vector<bool> seen(256);
        int distinct = 0;
        for (std::size_t i = 1078; i < b.size(); ++i)
            if (!seen[b[i]]) seen[b[i]] = true, ++distinct;
        if (distinct < 64) {
            std::fprintf(stderr, "only %d distinct pixel values\n", distinct);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
