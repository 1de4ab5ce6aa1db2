// SPDX-License-Identifier: MIT
// Runs zarvin-export --gif and --apng and reads what they write with decoders of their
// own: giflib's DGifSlurp here; ImageMagick and ffmpeg (GIF), Pillow and ffmpeg (APNG)
// in check_animation.py. Every frame's colours are compared with the exporter's PNG
// frame of the same record (read by Qt), and the frame count, the loop count and the
// frames' times with the movie's. (Pillow reads the GIFs too, but Debian's Pillow 9.4
// misdraws some frames that carry a local colour table after a palette change: the
// GIFs' proof is giflib, ImageMagick and ffmpeg.)
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "flic/flic_layout.h"
#include "flic_writer.h"
#include "run_process.h"
#include "temp_dir.h"

extern char** environ;

namespace zarvin {
namespace {

namespace fs = std::filesystem;
namespace fw = flicwriter;
using test::ReadText;
using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int status = -1;
    std::string err;
};

// Runs `program` with the arguments, standard output and error going to files.
RunResult Spawn(const test::TempDir& dir, std::vector<std::string> all) {
    const std::string errPath = (dir.Path() / "stderr").string();
    RunResult run;
    run.status = test::RunProcess(std::move(all), (dir.Path() / "stdout").string(), errPath);
    run.err = ReadText(errPath);
    return run;
}

RunResult RunExport(const test::TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), ZARVIN_EXPORT_EXE);
    return Spawn(dir, std::move(args));
}

fw::Chunk MakeChunk(std::uint16_t type, Bytes data) {
    return fw::Chunk{type, std::move(data), std::nullopt};
}
fw::Frame MakeFrame(std::vector<fw::Chunk> chunks) {
    return fw::Frame{std::move(chunks), 0xF1FA, std::nullopt, std::nullopt};
}

// A colour chunk of one packet: `colors` (red, green, blue each) from entry `first`.
fw::Chunk Colors(std::uint16_t type, std::uint8_t first, const Bytes& colors) {
    Bytes data(4 + colors.size());
    data[0] = 1;  // one packet
    data[2] = first;
    data[3] = static_cast<std::uint8_t>(colors.size() / 3);  // 0: all 256
    std::copy(colors.begin(), colors.end(), data.begin() + 4);
    return MakeChunk(type, data);
}

// 5 x 3 (an odd width), with a palette that changes: a frame that changes pixels, one
// that changes only a colour that is shown, an unchanged one, one that changes both.
fw::Movie PaletteMovie() {
    fw::Movie movie;
    movie.width = 5;
    movie.height = 3;
    movie.speed = 40;
    const Bytes first = {0, 1, 2, 3, 0, 1, 1, 1, 1, 1, 3, 2, 1, 0, 3};
    Bytes second = first;
    second[6] = 2;
    second[7] = 0;
    const Bytes third = {3, 3, 2, 2, 1, 1, 0, 0, 2, 3, 1, 0, 2, 3, 0};
    movie.frames = {
        MakeFrame({Colors(COLOR_256, 0, {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200}),
                   MakeChunk(FLI_COPY, first)}),
        MakeFrame({MakeChunk(FLI_COPY, second)}),
        MakeFrame({Colors(COLOR_64, 1, {63, 63, 0})}),
        MakeFrame({}),
        MakeFrame({Colors(COLOR_256, 2, {1, 2, 3}), MakeChunk(FLI_COPY, third)}),
        MakeFrame(
            {Colors(COLOR_256, 0, {10, 20, 30, 200, 0, 0, 0, 200, 0}), MakeChunk(FLI_COPY, first)}),
    };
    return movie;
}

// 7 x 3 with one palette: a dot that moves, stays still for a frame and moves back.
// The ring frame is empty (16 bytes), so that cutting it off is easy.
fw::Movie DotMovie() {
    fw::Movie movie;
    movie.width = 7;
    movie.height = 3;
    movie.speed = 100;
    Bytes colors;
    for (int i = 0; i < 256; ++i) {
        colors.insert(colors.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2),
                                     static_cast<std::uint8_t>(255 - i)});
    }
    const auto dot = [](int x, int y) {
        Bytes pixels(21, 7);
        pixels[static_cast<std::size_t>(y * 7 + x)] = 200;
        return pixels;
    };
    movie.frames = {
        MakeFrame({Colors(COLOR_256, 0, colors), MakeChunk(FLI_COPY, dot(0, 0))}),
        MakeFrame({MakeChunk(FLI_COPY, dot(6, 1))}),
        MakeFrame({MakeChunk(FLI_COPY, dot(6, 1))}),
        MakeFrame({MakeChunk(FLI_COPY, dot(3, 2))}),
        MakeFrame({}),
    };
    return movie;
}

// 20 x 16 whose second frame changes 256 pixels to all 256 indices (every colour
// distinct) and leaves 64 as they were: no index is free to stand for them.
fw::Movie FullPaletteMovie() {
    fw::Movie movie;
    movie.width = 20;
    movie.height = 16;
    movie.speed = 50;
    Bytes colors;
    for (int i = 0; i < 256; ++i) {
        colors.insert(colors.end(),
                      {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7)});
    }
    Bytes before(320, 0), after(320, 0);
    for (std::size_t i = 0; i < 256; ++i) {
        before[i] = static_cast<std::uint8_t>(i + 1);
        after[i] = static_cast<std::uint8_t>(i);
    }
    movie.frames = {
        MakeFrame({Colors(COLOR_256, 0, colors), MakeChunk(FLI_COPY, before)}),
        MakeFrame({MakeChunk(FLI_COPY, after)}),
        MakeFrame({MakeChunk(FLI_COPY, before)}),
    };
    return movie;
}

// An FLI of a few frames of one jiffy (1/70 s) each: GIF delays of 1 and 2 hundredths.
fw::Movie FastFli() {
    fw::Movie movie = DotMovie();
    movie.magic = 0xAF11;
    movie.speed = 1;
    return movie;
}

// A number from 0 to 255 that looks random, the same for the same arguments.
std::uint8_t Noise(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                      static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<std::uint8_t>(h);
}

// 48 x 64 of smooth rows between rows of noise that moves right 3 pixels a frame, in
// a palette of ramps (red and green rise with the index, blue falls) whose entry 0
// turns red at frame 2: a true-colour APNG. In the top 40 rows, below every row of
// noise a row that one of the five PNG filters turns into zeros or nearly: small
// values (none), a ramp (the pixel to the left), the noise again (the row above),
// each value the mean of its left and upper neighbours (average), and the
// prediction of the Paeth filter from an uneven start. Below them a gradient that
// falls ever more steeply along the rows and rises by one down the columns: where it
// falls by two a pixel, the Paeth filter's upper and upper left neighbours are as
// near to its estimate, and differ. The filtered rows compress better than the rows
// as they are.
fw::Movie GradientNoise() {
    constexpr int kWidth = 48, kHeight = 64;
    fw::Movie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.speed = 70;
    const auto paeth = [](int left, int above, int aboveLeft) {
        const int estimate = left + above - aboveLeft;
        const int a = std::abs(estimate - left), b = std::abs(estimate - above),
                  c = std::abs(estimate - aboveLeft);
        return a <= b && a <= c ? left : b <= c ? above : aboveLeft;
    };
    const auto picture = [&](int frame) {
        Bytes pixels(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = pixels.data() + y * kWidth;
            const std::uint8_t* above = row - kWidth;
            for (int x = 0; x < kWidth; ++x) {
                int value = y - x * x / 20 + frame;
                switch (y < 40 ? y % 10 : -1) {
                    case 1:
                        value = (Noise(x - 3 * frame, y, 2) % 9 + 252) & 0xFF;
                        break;
                    case 3:
                        value = x * 2 + 4 + frame;
                        break;
                    case 5:
                        value = above[x];
                        break;
                    case 7:
                        value = ((x == 0 ? 0 : row[x - 1]) + above[x]) / 2;
                        break;
                    case 9:
                        value = x == 0 ? above[0] + 40 : paeth(row[x - 1], above[x], above[x - 1]);
                        break;
                    case -1:
                        break;
                    default:
                        value = Noise(x - 3 * frame, y, 1);
                }
                row[x] = static_cast<std::uint8_t>(value);
            }
        }
        return MakeChunk(FLI_COPY, pixels);
    };
    Bytes ramps;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        ramps.insert(ramps.end(), {v, v, static_cast<std::uint8_t>(255 - i)});
    }
    movie.frames = {
        MakeFrame({Colors(COLOR_256, 0, ramps), picture(0)}),
        MakeFrame({picture(1)}),
        MakeFrame({Colors(COLOR_256, 0, {255, 0, 0}), picture(2)}),
        MakeFrame({picture(3)}),
        MakeFrame({}),
    };
    return movie;
}

// 16 x 8 that never changes while its colours (entries 0 to 39) fade to black in six
// steps: every pixel keeps its index while its colour changes, but for a quarter of
// them, spread over the picture, that stay black (entry 200).
fw::Movie PaletteFade() {
    fw::Movie movie;
    movie.width = 16;
    movie.height = 8;
    movie.speed = 30;
    Bytes pixels(16 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 16 + i / 16) % 4 == 0 ? 200 : static_cast<std::uint8_t>((i * 7) % 40);
    const auto faded = [](int step) {
        Bytes colors;
        for (int i = 1; i <= 40; ++i) {
            colors.insert(colors.end(),
                          {static_cast<std::uint8_t>(6 * i * (6 - step) / 6),
                           static_cast<std::uint8_t>(255 * (6 - step) / 6),
                           static_cast<std::uint8_t>((250 - 5 * i) * (6 - step) / 6)});
        }
        return Colors(COLOR_256, 0, colors);
    };
    movie.frames.push_back(MakeFrame({faded(0), MakeChunk(FLI_COPY, pixels)}));
    for (int step = 1; step <= 6; ++step) movie.frames.push_back(MakeFrame({faded(step)}));
    movie.frames.push_back(MakeFrame({}));
    return movie;
}

// 6 x 4 whose colours change at frame 1 only; frames 2 and 3 change pixels.
fw::Movie PaletteAtFrameOne() {
    fw::Movie movie;
    movie.width = 6;
    movie.height = 4;
    movie.speed = 20;
    Bytes pixels(24);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4);
    Bytes moved = pixels;
    std::rotate(moved.begin(), moved.begin() + 5, moved.end());
    movie.frames = {
        MakeFrame({Colors(COLOR_256, 0, {0, 0, 0, 90, 0, 0, 0, 90, 0, 0, 0, 90}),
                   MakeChunk(FLI_COPY, pixels)}),
        MakeFrame({Colors(COLOR_256, 1, {200, 200, 0, 0, 200, 200})}),
        MakeFrame({MakeChunk(FLI_COPY, moved)}),
        MakeFrame({MakeChunk(FLI_COPY, pixels)}),
        MakeFrame({}),
    };
    return movie;
}

// 3 x 2 in colours of 6 bits whose entry 0 turns from 3 to 4 at frame 1: shown with
// contrast 0.1, from 1 (12 x 0.1, rounded) to 2 (16 x 0.1).
fw::Movie DimColors() {
    fw::Movie movie;
    movie.width = 3;
    movie.height = 2;
    movie.speed = 20;
    movie.frames = {
        MakeFrame(
            {Colors(COLOR_64, 0, {3, 3, 3, 50, 60, 63}), MakeChunk(FLI_COPY, {0, 1, 0, 1, 1, 0})}),
        MakeFrame({Colors(COLOR_64, 0, {4, 4, 4})}),
        MakeFrame({MakeChunk(FLI_COPY, {1, 1, 0, 1, 1, 0})}),
        MakeFrame({}),
    };
    return movie;
}

// 3 x 2 in entries 0 and 255 whose last frame changes the colour of entry 255 only.
fw::Movie LastEntryLastFrame() {
    fw::Movie movie;
    movie.width = 3;
    movie.height = 2;
    movie.speed = 20;
    Bytes colors(256 * 3, 40);
    movie.frames = {
        MakeFrame({Colors(COLOR_256, 0, colors), MakeChunk(FLI_COPY, {0, 255, 0, 255, 0, 0})}),
        MakeFrame({MakeChunk(FLI_COPY, {0, 255, 255, 255, 0, 0})}),
        MakeFrame({Colors(COLOR_256, 255, {250, 0, 9})}),
        MakeFrame({}),
    };
    return movie;
}

// 4 x 4 whose first frame is drawn in entries 0 and 5, both black; entry 5 turns white
// at frame 1; frame 2 draws a corner in entry 0; frame 3 draws entry 5's pixels in
// entry 6, white too: new indices, the same picture.
fw::Movie TwoBlacks() {
    fw::Movie movie;
    movie.width = 4;
    movie.height = 4;
    movie.speed = 60;
    Bytes checks(16);
    for (std::size_t i = 0; i < 16; ++i) checks[i] = (i + i / 4) % 2 == 0 ? 0 : 5;
    Bytes corner = checks;
    corner[15] = 0;
    corner[14] = 0;
    Bytes renamed = corner;
    std::replace(renamed.begin(), renamed.end(), std::uint8_t{5}, std::uint8_t{6});
    movie.frames = {
        MakeFrame({Colors(COLOR_256, 0, Bytes(18, 0)), MakeChunk(FLI_COPY, checks)}),
        MakeFrame({Colors(COLOR_256, 5, {255, 255, 255})}),
        MakeFrame({MakeChunk(FLI_COPY, corner)}),
        MakeFrame({Colors(COLOR_256, 6, {255, 255, 255}), MakeChunk(FLI_COPY, renamed)}),
        MakeFrame({}),
    };
    return movie;
}

using Picture = std::vector<std::uint32_t>;  // 0xRRGGBB, rows top to bottom

struct Animation {
    std::vector<Picture> frames;
    std::vector<double> endsMs;          // where each frame ends
    std::vector<int> transparent;        // each frame's transparent index, or -1
    std::optional<std::uint32_t> plays;  // how often it plays; 0 for ever
    std::string error;
};

// Reads a GIF with giflib and draws its frames one over the other as a viewer does.
Animation ReadGif(const std::string& path) {
    Animation result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        result.error = std::string("giflib: ") + GifErrorString(gif ? gif->Error : error);
        if (gif != nullptr) DGifCloseFile(gif, &error);
        return result;
    }
    const std::size_t width = static_cast<std::size_t>(gif->SWidth);
    Picture canvas(width * static_cast<std::size_t>(gif->SHeight), 0);
    result.plays = 1;
    double end = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 &&
                e + 1 < image.ExtensionBlockCount) {
                const ExtensionBlock& count = image.ExtensionBlocks[e + 1];
                const int repeats = count.Bytes[1] | count.Bytes[2] << 8;
                result.plays = repeats == 0 ? 0u : static_cast<std::uint32_t>(repeats) + 1;
            }
        }
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        result.transparent.push_back(control.TransparentColor);
        const Picture before = canvas;
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[y * desc.Width + x];
                if (index == control.TransparentColor) continue;
                const GifColorType c = map->Colors[index];
                canvas[static_cast<std::size_t>(desc.Top + y) * width +
                       static_cast<std::size_t>(desc.Left + x)] =
                    std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
            }
        }
        result.frames.push_back(canvas);
        end += control.DelayTime * 10.0;
        result.endsMs.push_back(end);
        if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = 0; y < desc.Height; ++y)
                for (int x = 0; x < desc.Width; ++x)
                    canvas[static_cast<std::size_t>(desc.Top + y) * width +
                           static_cast<std::size_t>(desc.Left + x)] = 0;
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

// The exporter's PNG frames (frame-0000.png ...) as read by Qt.
std::vector<Picture> PngFrames(const fs::path& folder, std::size_t count) {
    std::vector<Picture> frames;
    for (std::size_t k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.png", k);
        QImage image;
        if (!image.load(QString::fromStdString((folder / name).string()))) break;
        image = image.convertToFormat(QImage::Format_RGB32);
        Picture picture;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) picture.push_back(image.pixel(x, y) & 0xFFFFFF);
        frames.push_back(std::move(picture));
    }
    return frames;
}

// Whether `command` runs (a reader of the animations is installed).
bool Runs(const char* command) {
    return std::system((std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}
bool HavePillow() {
    static const bool have = Runs("/usr/bin/python3 -c 'import PIL'");
    return have;
}
bool HaveFfmpeg() {
    static const bool have = Runs("ffmpeg -version") && Runs("ffprobe -version");
    return have;
}
bool HaveMagick() {
    static const bool have = Runs("convert -version") && Runs("identify -version");
    return have;
}

// The readers of check_animation.py that are installed, for a GIF or an APNG.
std::vector<std::string> Readers(bool gif) {
    std::vector<std::string> readers;
    if (HavePillow()) readers.push_back("pillow");
    if (HaveFfmpeg()) readers.push_back("ffmpeg");
    if (gif && HaveMagick()) readers.push_back("magick");
    return readers;
}

void NoteAbsentReaders() {
    static bool noted = false;
    if (noted) return;
    noted = true;
    if (!HavePillow()) std::fprintf(stderr, "Pillow (python3-pil) is absent: nothing read by it\n");
    if (!HaveFfmpeg()) std::fprintf(stderr, "ffmpeg is absent: no animation read by it\n");
    if (!HaveMagick()) std::fprintf(stderr, "ImageMagick is absent: no GIF read by it\n");
}

struct AnimationCase {
    std::string name;
    std::string movie;
    std::vector<std::string> display;  // --brightness, --contrast
    std::vector<std::string> loop;     // --loop N
    std::size_t frames;                // pictures the animation holds
    std::uint32_t plays;
    double frameMs;                          // the movie's exact frame delay
    double gifFrameMs = 0;                   // a GIF frame's delay where it differs
    double apngToleranceMs = 0.001;          // how far an APNG frame's delay may be off
    std::optional<std::uint32_t> allPixels;  // the colour of every pixel of every frame
};

// Writes the pictures one after the other as red, green and blue bytes.
std::string WriteRgb(const fs::path& path, const std::vector<Picture>& frames) {
    std::ofstream out(path, std::ios::binary);
    for (const Picture& picture : frames) {
        for (const std::uint32_t pixel : picture) {
            const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                                 static_cast<char>(pixel)};
            out.write(rgb, 3);
        }
    }
    return path.string();
}

void CheckCase(const test::TempDir& dir, const AnimationCase& c) {
    SCOPED_TRACE(c.name);
    const fs::path pngs = dir.Path() / (c.name + "-png");
    std::vector<std::string> pngArgs = c.display;
    pngArgs.insert(pngArgs.end(), {c.movie, pngs.string()});
    ASSERT_EQ(RunExport(dir, pngArgs).status, 0);
    const std::vector<Picture> expected = PngFrames(pngs, c.frames);
    ASSERT_EQ(expected.size(), c.frames);
    if (c.allPixels) {
        for (const Picture& picture : expected)
            for (const std::uint32_t pixel : picture) ASSERT_EQ(pixel, *c.allPixels);
    }
    const QImage first(QString::fromStdString((pngs / "frame-0000.png").string()));
    const std::string rgb = WriteRgb(dir.Path() / (c.name + ".rgb"), expected);
    const double gifFrameMs = c.gifFrameMs != 0 ? c.gifFrameMs : c.frameMs;

    for (const bool gif : {true, false}) {
        const char* format = gif ? "--gif" : "--apng";
        SCOPED_TRACE(format);
        const std::string out = (dir.Path() / (c.name + (gif ? ".gif" : ".png"))).string();
        std::vector<std::string> args = c.display;
        args.insert(args.end(), c.loop.begin(), c.loop.end());
        args.insert(args.end(), {format, "-o", out, c.movie});
        const RunResult run = RunExport(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;

        if (gif) {
            const Animation read = ReadGif(out);
            ASSERT_EQ(read.error, "");
            ASSERT_EQ(read.frames.size(), c.frames);
            EXPECT_EQ(read.plays, c.plays);
            for (std::size_t k = 0; k < c.frames; ++k) {
                EXPECT_EQ(read.frames[k], expected[k]) << "frame " << k;
                EXPECT_LE(std::abs(read.endsMs[k] - gifFrameMs * static_cast<double>(k + 1)), 5.0)
                    << "frame " << k << " ends at " << read.endsMs[k] << " ms";
            }
        }
        // Each reader: every frame against the PNG frames, the count, the loop, the times.
        for (const std::string& reader : Readers(gif)) {
            SCOPED_TRACE(reader);
            const RunResult checked =
                Spawn(dir, {"/usr/bin/python3", ZARVIN_SOURCE_DIR "/tests/e2e/check_animation.py",
                            reader, out, rgb, std::to_string(first.width()),
                            std::to_string(first.height()), std::to_string(c.frames),
                            std::to_string(c.plays), std::to_string(gif ? gifFrameMs : c.frameMs),
                            std::to_string(c.apngToleranceMs)});
            EXPECT_EQ(checked.status, 0) << ReadText(dir.Path() / "stdout") << checked.err;
        }
    }
}

TEST(ExportAnimationTest, EveryFrameLoopAndTimeAsTheMovieShowsThem) {
    NoteAbsentReaders();
    test::TempDir dir;
    const Bytes dots = fw::Write(DotMovie());
    // The table: name, movie, display, loop, frames, plays, frame ms, then what differs.
    const std::vector<AnimationCase> cases = {
        {"palette", dir.Write("palette.flc", PaletteMovie()), {}, {}, 5, 0, 40.0},
        {"odd", dir.Write("odd.flc", dots), {}, {}, 4, 0, 100.0},
        {"no-ring",
         dir.Write("no-ring.flc", Bytes(dots.begin(), dots.end() - 16)),
         {},
         {},
         4,
         1,
         100.0},
        {"ring-cut",
         dir.Write("ring-cut.flc", Bytes(dots.begin(), dots.end() - 8)),
         {},
         {},
         4,
         1,
         100.0},
        {"shaded",
         dir.Write("shaded.flc", PaletteMovie()),
         {"--brightness", "20", "--contrast", "1.5"},
         {},
         5,
         0,
         40.0},
        {"loop", dir.Write("loop.flc", PaletteMovie()), {}, {"--loop", "3"}, 5, 3, 40.0},
        {"full", dir.Write("full.flc", FullPaletteMovie()), {}, {}, 2, 0, 50.0},
        // The NETSCAPE count's high byte, and the APNG's plays above 255.
        {"loop-300",
         dir.Write("loop-300.flc", PaletteMovie()),
         {},
         {"--loop", "300"},
         5,
         300,
         40.0},
        // The top of the brightness range: every colour white; the top of the contrast's.
        {.name = "bright-255",
         .movie = dir.Write("bright-255.flc", PaletteMovie()),
         .display = {"--brightness", "255"},
         .frames = 5,
         .plays = 0,
         .frameMs = 40.0,
         .allPixels = 0xFFFFFF},
        {"contrast-25",
         dir.Write("contrast-25.flc", GradientNoise()),
         {"--contrast", "25"},
         {},
         4,
         0,
         70.0},
    };
    for (const AnimationCase& c : cases) CheckCase(dir, c);
}

// Colours that change while the indices stay, and the other way round: true-colour
// rows of every filter, a fade over a picture that never changes, a palette that
// changes at frame 1 only, a first frame in two black entries, a change of entry 255
// in the last frame only, a change that low contrast shows barely.
TEST(ExportAnimationTest, PaletteChangesAsTheMovieShowsThem) {
    NoteAbsentReaders();
    test::TempDir dir;
    const std::vector<AnimationCase> cases = {
        {"gradient", dir.Write("gradient.flc", GradientNoise()), {}, {}, 4, 0, 70.0},
        {"fade", dir.Write("fade.flc", PaletteFade()), {}, {}, 7, 0, 30.0},
        {"frame-1", dir.Write("frame-1.flc", PaletteAtFrameOne()), {}, {}, 4, 0, 20.0},
        {"two-blacks", dir.Write("two-blacks.flc", TwoBlacks()), {}, {}, 4, 0, 60.0},
        {"last-entry", dir.Write("last-entry.flc", LastEntryLastFrame()), {}, {}, 3, 0, 20.0},
        {"dim", dir.Write("dim.flc", DimColors()), {"--contrast", "0.1"}, {}, 3, 0, 20.0},
    };
    for (const AnimationCase& c : cases) CheckCase(dir, c);
}

// 700 s: a GIF holds at most 655.35 s, an APNG 700/1. 65.5 s: 6550 hundredths and
// 131/2. 123.456 s: 15432/125 (123456/1000 reduced). 100.003 s: 100003/1000 is beyond
// an APNG's 16-bit fraction, which comes within half a 655th of a second (65502/655).
TEST(ExportAnimationTest, LongDelaysAsAGifAndAnApngHoldThem) {
    NoteAbsentReaders();
    test::TempDir dir;
    const auto slow = [&dir](std::int32_t speed) {
        fw::Movie movie = DotMovie();
        movie.speed = speed;
        return dir.Write(std::to_string(speed) + ".flc", movie);
    };
    const std::vector<AnimationCase> cases = {
        {.name = "700s",
         .movie = slow(700000),
         .frames = 4,
         .plays = 0,
         .frameMs = 700000.0,
         .gifFrameMs = 655350.0},
        {"65.5s", slow(65500), {}, {}, 4, 0, 65500.0},
        {"123.456s", slow(123456), {}, {}, 4, 0, 123456.0},
        {.name = "100.003s",
         .movie = slow(100003),
         .frames = 4,
         .plays = 0,
         .frameMs = 100003.0,
         .apngToleranceMs = 1000.0 / 655 / 2},
    };
    for (const AnimationCase& c : cases) CheckCase(dir, c);
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The data of each of a PNG's chunks of the type, in order.
std::vector<std::string> PngChunks(const std::string& png, const std::string& type) {
    std::vector<std::string> found;
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + BigEndian32(png, at)) {
        if (png.compare(at + 4, 4, type) == 0)
            found.push_back(png.substr(at + 8, BigEndian32(png, at)));
    }
    return found;
}

// The filter types of every row of every frame of a true-colour APNG (the byte before
// each row, once a frame's IDAT or fdAT data is inflated); empty when it is not one.
std::set<int> RowFilters(const std::string& png) {
    std::set<int> filters;
    std::uint32_t width = 0, height = 0;
    QByteArray packed;
    const auto inflate = [&] {
        if (packed.isEmpty()) return true;
        const std::uint32_t size = height * (1 + 3 * width);
        QByteArray sized(4, '\0');
        for (int i = 0; i < 4; ++i) sized[i] = static_cast<char>(size >> (24 - 8 * i));
        const QByteArray rows = qUncompress(sized + packed);
        packed.clear();
        if (static_cast<std::uint32_t>(rows.size()) != size) return false;
        for (std::uint32_t y = 0; y < height; ++y)
            filters.insert(static_cast<std::uint8_t>(rows[static_cast<int>(y * (1 + 3 * width))]));
        return true;
    };
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BigEndian32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) return {};
        const char* data = png.data() + at + 8;
        if (type == "IHDR" && data[9] != 2) return {};  // not RGB
        if (type == "fcTL") {
            if (!inflate()) return {};
            width = BigEndian32(png, at + 12);
            height = BigEndian32(png, at + 16);
        }
        if (type == "IDAT") packed.append(data, static_cast<int>(length));
        if (type == "fdAT") packed.append(data + 4, static_cast<int>(length) - 4);
        at += 12 + length;
    }
    if (!inflate()) return {};
    return filters;
}

// The true-colour rows of a movie of gradients and noise are filtered, each by the
// filter that suits it, all five of them (the table above reads them back).
TEST(ExportAnimationTest, TrueColourRowsTakeEveryFilter) {
    test::TempDir dir;
    const std::string movie = dir.Write("gradient.flc", GradientNoise());
    const std::string out = (dir.Path() / "gradient.png").string();
    ASSERT_EQ(RunExport(dir, {"--apng", "-o", out, movie}).status, 0);
    EXPECT_EQ(RowFilters(ReadText(out)), (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(ExportAnimationTest, RealFli) {
    NoteAbsentReaders();
    // The folder of real movies; ZARVIN_SHARED_FLICS in the environment names another.
    const char* shared = std::getenv("ZARVIN_SHARED_FLICS");
    const fs::path movie = fs::path(shared ? shared : ZARVIN_SHARED_FLICS) / "a.fli";
    if (!fs::exists(movie)) GTEST_SKIP() << movie << " is absent";
    test::TempDir dir;
    CheckCase(dir, {"a", movie.string(), {}, {}, 384, 0, 1000.0 * 5 / 70});
    // The GIF's running time: 384 frames of 5/70 s, the total rounded once.
    const Animation gif = ReadGif((dir.Path() / "a.gif").string());
    ASSERT_EQ(gif.endsMs.size(), 384u);
    EXPECT_EQ(gif.endsMs.back(), 27430.0);
}

// GIF delays of 0 or 1 hundredth are written as they are, with one warning.
TEST(ExportAnimationTest, ShortGifDelaysAreWrittenWithAWarning) {
    test::TempDir dir;
    const std::string movie = dir.Write("fast.fli", FastFli());
    const std::string out = (dir.Path() / "fast.gif").string();
    const RunResult run = RunExport(dir, {"--gif", "-o", out, movie});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string warning = "browsers show frames of 0 or 1 hundredth";
    ASSERT_NE(run.err.find(warning), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(warning), run.err.rfind(warning)) << run.err;
    const Animation gif = ReadGif(out);
    ASSERT_EQ(gif.endsMs.size(), 4u);
    EXPECT_EQ(gif.endsMs, (std::vector<double>{10, 30, 40, 60}));  // 1.43 cs a frame

    const RunResult apng =
        RunExport(dir, {"--apng", "-o", (dir.Path() / "fast.png").string(), movie});
    EXPECT_EQ(apng.status, 0);
    EXPECT_EQ(apng.err, "");

    // A negative speed counts as 0: frames of no time at all.
    fw::Movie backwards = DotMovie();
    backwards.speed = -5;
    const std::string negative = dir.Write("negative.flc", backwards);
    const std::string negativeGif = (dir.Path() / "negative.gif").string();
    ASSERT_EQ(RunExport(dir, {"--gif", "-o", negativeGif, negative}).status, 0);
    EXPECT_EQ(ReadGif(negativeGif).endsMs, (std::vector<double>{0, 0, 0, 0}));
    const std::string negativePng = (dir.Path() / "negative.png").string();
    ASSERT_EQ(RunExport(dir, {"--apng", "-o", negativePng, negative}).status, 0);
    const std::vector<std::string> controls = PngChunks(ReadText(negativePng), "fcTL");
    ASSERT_EQ(controls.size(), 4u);
    for (const std::string& control : controls)
        EXPECT_EQ(control.substr(20, 2), std::string(2, '\0'));
}

// The pixels that keep their colour inside a frame's area are written as a free
// index made transparent: in a fade, a quarter of the picture that stays black.
TEST(ExportAnimationTest, PixelsThatStayAreTransparent) {
    test::TempDir dir;
    const std::string out = (dir.Path() / "fade.gif").string();
    ASSERT_EQ(RunExport(dir, {"--gif", "-o", out, dir.Write("fade.flc", PaletteFade())}).status, 0);
    const Animation gif = ReadGif(out);
    ASSERT_EQ(gif.transparent.size(), 7u);
    EXPECT_EQ(gif.transparent[0], NO_TRANSPARENT_COLOR);
    for (std::size_t k = 1; k < 7; ++k) EXPECT_NE(gif.transparent[k], NO_TRANSPARENT_COLOR) << k;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// OUT is there complete or not at all: a failure leaves no partial file (nor a
// temporary one), and an existing OUT is replaced only with -y.
TEST(ExportAnimationTest, TheOutputIsWholeOrAbsent) {
    test::TempDir dir;
    const fs::path work = dir.Path() / "work";
    const Bytes good = fw::Write(PaletteMovie());
    const std::string movie = dir.Write("work/movie.flc", good);
    // Cut inside record 1.
    const std::string truncated = dir.Write(
        "work/truncated.flc", Bytes(good.begin(), good.begin() + 128 + 16 + 6 + 16 + 6 + 15 + 10));
    const std::string notFlic = dir.Write("work/text.flc", std::string(200, 'x'));
    const std::string kept = dir.Write("work/kept.gif", std::string("mine"));
    const std::string fresh = (work / "fresh.gif").string();
    const std::vector<std::string> before = Names(work);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } const cases[] = {
        {{"--gif", "-o", kept, movie}, 1, kept + ": already exists; -y (--overwrite) replaces it"},
        {{"--apng", "-o", kept, movie}, 1, kept + ": already exists"},
        {{"--gif", "-o", fresh, truncated}, 2, truncated + ": Read beyond end of file (record 1)"},
        {{"--apng", "-o", fresh, truncated}, 2, "Read beyond end of file (record 1)"},
        {{"--gif", "-o", fresh, notFlic}, 1, notFlic + ": not a FLIC file"},
        {{"--apng", "-o", "/dev/full", movie}, 2, "/dev/full: No space left on device"},
        {{"--gif", "-o", "/dev/full", movie}, 2, "/dev/full: No space left on device"},
        {{"--gif", "--loop", "65536", "-o", fresh, movie}, 1, "--loop takes a whole number"},
        {{"--raw", "--loop", "2", movie}, 1, "--loop applies to --gif and --apng only"},
        {{"--gif", "--apng", "-o", fresh, movie}, 1, "exclude each other"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        const RunResult run = RunExport(dir, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Names(work), before);
    }
    EXPECT_EQ(ReadText(kept), "mine");

    for (const char* format : {"--gif", "--apng"}) {
        ASSERT_EQ(RunExport(dir, {format, "-y", "-o", kept, movie}).status, 0) << format;
        const std::string text = ReadText(kept);
        EXPECT_EQ(text.substr(0, 4), format == std::string("--gif") ? "GIF8" : "\x89PNG");
    }
    EXPECT_EQ(Names(work), before);
}

// 640 x 480 of noise whose colours rotate every frame: each frame is the whole
// picture with a table of its own, slow enough to be interrupted.
fw::Movie RotatingNoise() {
    fw::Movie movie;
    movie.width = 640;
    movie.height = 480;
    Bytes noise(640 * 480);
    std::uint32_t seed = 1;
    for (std::uint8_t& pixel : noise) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>(seed >> 24);
    }
    const auto palette = [](int shift) {
        Bytes colors;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i + shift);
            colors.insert(colors.end(), {v, static_cast<std::uint8_t>(v * 3),
                                         static_cast<std::uint8_t>(255 - v)});
        }
        return Colors(COLOR_256, 0, colors);
    };
    movie.frames.push_back(MakeFrame({palette(0), MakeChunk(FLI_COPY, noise)}));
    for (int i = 1; i < 3000; ++i) movie.frames.push_back(MakeFrame({palette(i)}));
    return movie;
}

TEST(ExportAnimationTest, ASignalLeavesNoPartialFile) {
    test::TempDir dir;
    const fs::path work = dir.Path() / "work";
    const std::string movie = dir.Write("work/noise.flc", RotatingNoise());
    const std::string kept = dir.Write("work/kept.gif", std::string("mine"));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::vector<std::string> before = Names(work);
        const test::StartedProcess process =
            test::StartProcess({ZARVIN_EXPORT_EXE, "--gif", "-y", "-o", kept, movie});
        ASSERT_GT(process.pid, 0);
        // Wait (up to a minute) until the temporary file holds a few frames.
        bool writing = false;
        for (int i = 0; i < 6000 && !writing; ++i) {
            usleep(10000);
            for (const auto& entry : fs::directory_iterator(work)) {
                if (entry.path().filename().string().starts_with(".kept.gif.") &&
                    entry.file_size() > 2000000)
                    writing = true;
            }
        }
        EXPECT_TRUE(writing);
        kill(process.pid, signal);
        const test::ProcessEnd end = test::FinishProcess(process);
        ASSERT_EQ(end.signal, signal) << end.status;
        EXPECT_EQ(Names(work), before);
        EXPECT_EQ(ReadText(kept), "mine");
    }
}

}  // namespace
}  // namespace zarvin
