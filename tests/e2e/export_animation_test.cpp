// SPDX-License-Identifier: MIT
// Runs zarvin-export --gif and --apng and reads what they write with readers of their
// own: giflib's DGifSlurp here, Pillow in check_animation.py. Every frame's colours
// are compared with the exporter's PNG frame of the same record (read by Qt), and the
// frame count, the loop count and the frames' running time with the movie's.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

using Picture = std::vector<std::uint32_t>;  // 0xRRGGBB, rows top to bottom

struct Animation {
    std::vector<Picture> frames;
    std::vector<double> endsMs;          // where each frame ends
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

bool HavePillow() {
    static const bool have = std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
    return have;
}

struct AnimationCase {
    std::string name;
    std::string movie;
    std::vector<std::string> display;  // --brightness, --contrast
    std::vector<std::string> loop;     // --loop N
    std::size_t frames;                // pictures the animation holds
    std::uint32_t plays;
    double frameMs;  // the movie's exact frame delay
};

void CheckCase(const test::TempDir& dir, const AnimationCase& c) {
    SCOPED_TRACE(c.name);
    const fs::path pngs = dir.Path() / (c.name + "-png");
    std::vector<std::string> pngArgs = c.display;
    pngArgs.insert(pngArgs.end(), {c.movie, pngs.string()});
    ASSERT_EQ(RunExport(dir, pngArgs).status, 0);
    const std::vector<Picture> expected = PngFrames(pngs, c.frames);
    ASSERT_EQ(expected.size(), c.frames);

    for (const char* format : {"--gif", "--apng"}) {
        SCOPED_TRACE(format);
        const std::string out =
            (dir.Path() / (c.name + (format == std::string("--gif") ? ".gif" : ".png"))).string();
        std::vector<std::string> args = c.display;
        args.insert(args.end(), c.loop.begin(), c.loop.end());
        args.insert(args.end(), {format, "-o", out, c.movie});
        const RunResult run = RunExport(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;

        if (format == std::string("--gif")) {
            const Animation gif = ReadGif(out);
            ASSERT_EQ(gif.error, "");
            ASSERT_EQ(gif.frames.size(), c.frames);
            EXPECT_EQ(gif.plays, c.plays);
            for (std::size_t k = 0; k < c.frames; ++k) {
                EXPECT_EQ(gif.frames[k], expected[k]) << "frame " << k;
                EXPECT_LE(std::abs(gif.endsMs[k] - c.frameMs * static_cast<double>(k + 1)), 5.0)
                    << "frame " << k << " ends at " << gif.endsMs[k] << " ms";
            }
        }
        // Pillow: every frame against the PNG frames, the count, the loop, the times.
        if (!HavePillow()) continue;
        const RunResult pillow =
            Spawn(dir, {"/usr/bin/python3", ZARVIN_SOURCE_DIR "/tests/e2e/check_animation.py", out,
                        pngs.string(), std::to_string(c.frames), std::to_string(c.plays),
                        std::to_string(c.frameMs)});
        EXPECT_EQ(pillow.status, 0) << ReadText(dir.Path() / "stdout") << pillow.err;
    }
}

TEST(ExportAnimationTest, EveryFrameLoopAndTimeAsTheMovieShowsThem) {
    if (!HavePillow())
        std::fprintf(stderr, "Pillow (python3-pil) is absent: the GIFs are read by giflib only\n");
    test::TempDir dir;
    const Bytes dots = fw::Write(DotMovie());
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
    };
    for (const AnimationCase& c : cases) CheckCase(dir, c);
}

TEST(ExportAnimationTest, RealFli) {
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
        std::string exe = ZARVIN_EXPORT_EXE, gif = "--gif", yes = "-y", o = "-o", out = kept,
                    source = movie;
        char* argv[] = {exe.data(), gif.data(),    yes.data(), o.data(),
                        out.data(), source.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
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
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Names(work), before);
        EXPECT_EQ(ReadText(kept), "mine");
    }
}

}  // namespace
}  // namespace zarvin
