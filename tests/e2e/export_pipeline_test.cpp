// SPDX-License-Identifier: MIT
// Runs zarvin-export in pipelines: a movie on standard input, output to standard
// output and to a reader that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flic/flic_layout.h"
#include "flic_writer.h"
#include "run_process.h"
#include "temp_dir.h"

extern char** environ;

namespace zarvin {
namespace {

namespace fw = flicwriter;
using test::ReadText;
using Bytes = std::vector<std::uint8_t>;

struct PipeRun {
    int status = -1;  // the exit status, or -1 when a signal ended the process
    int signal = 0;   // the signal that ended it
    Bytes out;
    std::string err;
    std::size_t inputTaken = 0;  // bytes of the input the exporter accepted
};

// Runs zarvin-export with `input` fed to standard input through a pipe (by a thread
// that stops when the exporter closes its end) and standard output read through a
// pipe: all of it, or only `keep` bytes, after which the reading end is closed (0:
// closed before the exporter starts). The exporter starts with SIGPIPE at its default,
// as from a shell.
PipeRun RunPiped(const test::TempDir& dir, const std::vector<std::string>& args,
                 const Bytes& input = {}, std::optional<std::size_t> keep = std::nullopt) {
    std::signal(SIGPIPE, SIG_IGN);  // this process sees EPIPE when the exporter leaves
    test::ProcessSetup setup;
    setup.inputPipe = true;
    setup.outputPipe = true;
    setup.outputUnread = keep == std::size_t{0};
    setup.errorPath = (dir.Path() / "stderr").string();
    std::vector<std::string> all{ZARVIN_EXPORT_EXE};
    all.insert(all.end(), args.begin(), args.end());
    PipeRun run;
    const test::StartedProcess process = test::StartProcess(std::move(all), setup);
    if (process.pid < 0) return run;
    std::thread feeder([&run, &input, fd = process.in] {
        std::size_t at = 0;
        while (at < input.size()) {
            const ssize_t n = ::write(fd, input.data() + at, input.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        run.inputTaken = at;
        ::close(fd);
    });
    if (keep != std::size_t{0}) {
        std::uint8_t block[65536];
        for (ssize_t n; (n = ::read(process.out, block, sizeof block)) > 0;) {
            run.out.insert(run.out.end(), block, block + n);
            if (keep && run.out.size() >= *keep) break;
        }
        ::close(process.out);
    }
    feeder.join();
    const test::ProcessEnd end = test::FinishProcess(process);
    run.status = end.status;
    run.signal = end.signal;
    run.err = ReadText(setup.errorPath);
    return run;
}

fw::Chunk MakeChunk(std::uint16_t type, Bytes data) {
    return fw::Chunk{type, std::move(data), std::nullopt};
}
fw::Frame MakeFrame(std::vector<fw::Chunk> chunks) {
    return fw::Frame{std::move(chunks), 0xF1FA, std::nullopt};
}

// A 4 x 2 FLC of three frames and the ring frame. Frame 0 is black; frames 1 and 2
// draw their own pictures; the ring frame draws frame 0 again.
fw::Movie FourFrames() {
    fw::Movie movie;
    movie.width = 4;
    movie.height = 2;
    movie.speed = 50;
    movie.frames = {
        MakeFrame({MakeChunk(COLOR_256, {1, 0, 0, 4, 0, 0, 0, 40, 0, 0, 0, 80, 0, 0, 0, 120}),
                   MakeChunk(BLACK, {})}),
        MakeFrame({MakeChunk(FLI_COPY, {1, 2, 3, 1, 2, 3, 1, 2})}),
        MakeFrame({MakeChunk(FLI_COPY, {3, 3, 2, 2, 1, 1, 0, 0})}),
        MakeFrame({MakeChunk(BLACK, {})}),
    };
    return movie;
}

// A 640 x 480 movie of 200 records: raw output of 60 MB, far beyond any pipe's buffer.
fw::Movie LargeMovie() {
    fw::Movie movie;
    movie.width = 640;
    movie.height = 480;
    movie.frames.push_back(MakeFrame({MakeChunk(FLI_COPY, Bytes(640 * 480, 7))}));
    for (int i = 0; i < 199; ++i) movie.frames.push_back(MakeFrame({}));
    return movie;
}

// When the reader of standard output goes away, the exporter ends as the tools of a
// pipeline do: by SIGPIPE, without a message, whether the reader left before the first
// byte or in the middle of the output.
TEST(ExportPipelineTest, AClosedPipeEndsTheExportQuietlyBySigpipe) {
    test::TempDir dir;
    const std::string small = dir.Write("small.flc", FourFrames());
    const std::string large = dir.Write("large.flc", LargeMovie());
    // Lines for a thousand files: more than a pipe holds.
    std::vector<std::string> manyFiles = {"--info", "--json"};
    manyFiles.insert(manyFiles.end(), 1000, small);
    struct Case {
        std::vector<std::string> args;
        std::size_t keep;  // bytes read before the reader goes away
    } cases[] = {
        {{"--raw", small}, 0},
        {{"--info", small}, 0},
        {{"--info", "--json", small, small}, 0},
        {manyFiles, 1},
        {{"--frame", "1", small}, 0},
        {{"--thumbnail", "64", "-o", "-", small}, 0},
        {{"--gif", small}, 0},
        {{"--apng", "-o", "-", small}, 0},
        {{"--raw", large}, 1},
        {{"--raw", "-o", "-", large}, 100000},
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back() + " keep " + std::to_string(c.keep));
        const PipeRun run = RunPiped(dir, c.args, {}, c.keep);
        EXPECT_EQ(run.signal, SIGPIPE) << "status " << run.status << ": " << run.err;
        EXPECT_EQ(run.err, "");
    }
}

// "-" reads the movie from standard input: every output is the one of the file.
TEST(ExportPipelineTest, AMovieOnStandardInputExportsAsItsFile) {
    test::TempDir dir;
    const Bytes movie = fw::Write(FourFrames());
    const std::string path = dir.Write("four.flc", movie);
    struct Case {
        std::vector<std::string> fromFile, fromInput;
    } cases[] = {
        {{"--raw", path}, {"--raw", "-o", "-", "-"}},
        {{"--info", "--json", path}, {"--info", "--json", "-"}},
        {{"--info", path}, {"--info", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromInput[0] + " " + c.fromInput[1]);
        const PipeRun file = RunPiped(dir, c.fromFile);
        const PipeRun input = RunPiped(dir, c.fromInput, movie);
        EXPECT_EQ(input.status, 0) << input.err;
        EXPECT_EQ(input.inputTaken, movie.size());
        std::string expected(file.out.begin(), file.out.end());
        if (const std::size_t at = expected.find(path); at != std::string::npos)
            expected.replace(at, path.size(), "-");
        EXPECT_EQ(std::string(input.out.begin(), input.out.end()), expected);
        EXPECT_GT(expected.size(), 100u);
    }
    const auto frames = dir.Path() / "frames";
    const PipeRun png = RunPiped(dir, {"-", frames.string()}, movie);
    EXPECT_EQ(png.status, 0) << png.err;
    QImage last;
    ASSERT_TRUE(last.load(QString::fromStdString((frames / "frame-0002.png").string())));
    EXPECT_EQ(last.pixelIndex(0, 0), 3);
}

// A stream is held in memory: a header that is refused ends the reading at once, not
// after the whole stream. The rest of the stream is never read.
TEST(ExportPipelineTest, StandardInputIsRefusedAtItsHeaderBeforeItIsAllRead) {
    test::TempDir dir;
    fw::Movie tooLong = FourFrames();
    tooLong.frameCount = 4001;
    fw::Movie giant = FourFrames();
    giant.width = 8192;
    giant.height = 4096;
    struct Case {
        const char* name;
        Bytes header;
        const char* reason;
    } cases[] = {
        {"too many frames", fw::Write(tooLong), "more than 4000 frames"},
        {"picture too large", fw::Write(giant), "picture too large (more than 16777216 pixels)"},
        {"not a FLIC file", Bytes(200, 'x'), "not a FLIC file"},
        {"empty", Bytes{}, "shorter than its 128-byte header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes input = c.header;
        if (!input.empty()) input.resize(std::size_t{16} << 20, 0);  // far more than a pipe holds
        const PipeRun run = RunPiped(dir, {"--raw", "-"}, input);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("zarvin-export: standard input: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        if (!input.empty()) {
            EXPECT_LT(run.inputTaken, input.size());
        }
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_EQ(RunPiped(dir, {"--info", "-", "-"}).status, 1);  // read once only
}

// The record's palette indices, row after row, or an empty list when it cannot be read
// as an indexed picture.
std::vector<int> Indices(const QImage& image) {
    std::vector<int> indices;
    if (image.format() != QImage::Format_Indexed8) return indices;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) indices.push_back(image.pixelIndex(x, y));
    return indices;
}

// --frame N writes record N as one indexed PNG, counted from the end when negative;
// a record the movie does not have writes nothing.
TEST(ExportPipelineTest, FrameWritesOneRecord) {
    test::TempDir dir;
    const std::string movie = dir.Write("four.flc", FourFrames());
    fw::Movie ringless = FourFrames();
    ringless.frames.pop_back();
    ringless.frameCount = 3;
    const std::string noRing = dir.Write("no-ring.flc", ringless);
    const std::vector<int> black(8, 0), one = {1, 2, 3, 1, 2, 3, 1, 2},
                                        two = {3, 3, 2, 2, 1, 1, 0, 0};
    struct Case {
        std::string frame;
        std::string movie;
        std::vector<int> indices;  // empty: no such record
    } cases[] = {
        {"0", movie, black}, {"1", movie, one},    {"-1", movie, two}, {"$2", movie, two},
        {"3", movie, black}, {"-3", movie, black}, {"4", movie, {}},   {"-4", movie, {}},
        {"2", noRing, two},  {"3", noRing, {}},  // the ring frame the file does not hold
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("--frame " + c.frame + " " + c.movie);
        const auto out = dir.Path() / ("frame-" + std::to_string(n++) + ".png");
        const PipeRun run = RunPiped(dir, {"--frame", c.frame, "-o", out.string(), c.movie});
        if (c.indices.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(c.movie + ": there is no record " + c.frame), std::string::npos)
                << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(out.string())));
        EXPECT_EQ(Indices(image), c.indices);
        EXPECT_EQ(image.color(2), qRgb(0, 80, 0));
    }
    // Standard input to standard output, through a pipe.
    const PipeRun piped = RunPiped(dir, {"--frame=-2", "-"}, fw::Write(FourFrames()));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Indices(QImage::fromData(piped.out.data(), static_cast<int>(piped.out.size()))), one);
}

// --thumbnail SIZE fits the picture into SIZE x SIZE: nearest pixels when it grows, the
// mean of the area each pixel covers when it shrinks. Without --frame it shows the
// first frame that is not of a single colour (the first frame when each is).
TEST(ExportPipelineTest, ThumbnailScalesTheFrame) {
    test::TempDir dir;
    const std::string movie = dir.Write("four.flc", FourFrames());
    fw::Movie flat = FourFrames();
    flat.frames[1] = MakeFrame({MakeChunk(FLI_COPY, Bytes(8, 1))});
    flat.frames[2] = MakeFrame({MakeChunk(FLI_COPY, Bytes(8, 2))});
    const std::string flatMovie = dir.Write("flat.flc", flat);
    // Frame 0 drawn in entries 0 and 4, both black: of a single colour all the same.
    fw::Movie blacks = FourFrames();
    blacks.frames[0] = MakeFrame(
        {MakeChunk(COLOR_256, {1, 0, 0, 5, 0, 0, 0, 40, 0, 0, 0, 80, 0, 0, 0, 120, 0, 0, 0}),
         MakeChunk(FLI_COPY, {0, 4, 0, 4, 4, 0, 4, 0})});
    const std::string blacksMovie = dir.Write("blacks.flc", blacks);
    // Frame 0 in black and blue: not of a single colour.
    fw::Movie blues = FourFrames();
    blues.frames[0] =
        MakeFrame({blacks.frames[0].chunks[0], MakeChunk(FLI_COPY, {0, 3, 0, 3, 3, 0, 3, 0})});
    const std::string bluesMovie = dir.Write("blues.flc", blues);
    // 2 x 1 of (1, 3, 5) and black: each component's mean half way, rounded up.
    fw::Movie halves = FourFrames();
    halves.width = 2;
    halves.height = 1;
    halves.frames = {MakeFrame({MakeChunk(COLOR_256, {1, 0, 0, 2, 0, 0, 0, 1, 3, 5}),
                                MakeChunk(FLI_COPY, {1, 0})}),
                     MakeFrame({})};
    const std::string halvesMovie = dir.Write("halves.flc", halves);
    // Colours 0 to 3: black, (40, 0, 0), (0, 80, 0), (0, 0, 120).
    struct Case {
        std::vector<std::string> args;
        QSize size;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    } cases[] = {
        // Frame 1 (frame 0 is black), 32 x 32 squares of 1 2 3 1 / 2 3 1 2.
        {{"--thumbnail", "128", movie},
         {128, 64},
         {{{0, 0}, qRgb(40, 0, 0)},
          {{31, 31}, qRgb(40, 0, 0)},
          {{32, 31}, qRgb(0, 80, 0)},
          {{127, 32}, qRgb(0, 80, 0)},
          {{70, 63}, qRgb(40, 0, 0)},
          {{100, 63}, qRgb(0, 80, 0)}}},
        // 4 x 2 to 6 x 3: the source pixel under each pixel's centre, columns 0 1 1 2 3 3
        // and rows 0 1 1.
        {{"--thumbnail", "6", "--frame", "1", movie},
         {6, 3},
         {{{1, 0}, qRgb(0, 80, 0)}, {{3, 1}, qRgb(40, 0, 0)}, {{5, 2}, qRgb(0, 80, 0)}}},
        {{"--thumbnail", "4", blacksMovie},
         {4, 2},
         {{{0, 0}, qRgb(40, 0, 0)}, {{1, 0}, qRgb(0, 80, 0)}, {{3, 1}, qRgb(0, 80, 0)}}},
        // Each pixel the mean of a 2 x 2 square: 1 2 / 2 3 and 3 1 / 1 2.
        {{"--thumbnail", "2", "--frame", "1", movie},
         {2, 1},
         {{{0, 0}, qRgb(10, 40, 30)}, {{1, 0}, qRgb(20, 20, 30)}}},
        // 3 x 3 2 2 / 1 1 0 0 to 3 x 2: the middle pixel takes two thirds of two pixels.
        {{"--thumbnail", "3", "--frame", "2", movie},
         {3, 2},
         {{{0, 0}, qRgb(0, 0, 120)},
          {{1, 0}, qRgb(0, 40, 60)},
          {{2, 0}, qRgb(0, 80, 0)},
          {{1, 1}, qRgb(20, 0, 0)},
          {{2, 1}, qRgb(0, 0, 0)}}},
        {{"--thumbnail", "4", bluesMovie},
         {4, 2},
         {{{0, 0}, qRgb(0, 0, 0)}, {{1, 0}, qRgb(0, 0, 120)}}},
        {{"--thumbnail", "1", halvesMovie}, {1, 1}, {{{0, 0}, qRgb(1, 2, 3)}}},
        // Every frame of a single colour: the first frame.
        {{"--thumbnail", "4", flatMovie},
         {4, 2},
         {{{0, 0}, qRgb(0, 0, 0)}, {{3, 1}, qRgb(0, 0, 0)}}},
        {{"--thumbnail", "4", "--brightness", "10", flatMovie},
         {4, 2},
         {{{0, 0}, qRgb(10, 10, 10)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const PipeRun run = RunPiped(dir, c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        const QImage image = QImage::fromData(run.out.data(), static_cast<int>(run.out.size()));
        ASSERT_EQ(image.size(), c.size);
        EXPECT_FALSE(image.hasAlphaChannel());
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(image.pixel(at), colour) << at.x() << "," << at.y();
    }
    for (const char* bad : {"0", "4097", "-5", "x"}) {
        const PipeRun run = RunPiped(dir, {"--thumbnail", bad, movie});
        EXPECT_EQ(run.status, 1) << bad;
        EXPECT_NE(run.err.find("--thumbnail"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

// The thumbnailer entry, run as a file manager runs it: %s the size, %i the movie,
// %o the picture to write (which some file managers make, empty, beforehand).
TEST(ExportPipelineTest, ThumbnailerEntryWritesThePicture) {
    test::TempDir dir;
    fw::Movie wide = FourFrames();
    const std::string movie = dir.Write("a movie.flc", wide);
    const std::string entry = ReadText(std::filesystem::path(ZARVIN_SOURCE_DIR) /
                                       "share/thumbnailers/zarvin.thumbnailer");
    // The group opens the file; only comment lines may come before it.
    std::istringstream lines(entry);
    std::string first;
    while (std::getline(lines, first) && first.starts_with("#")) {
    }
    EXPECT_EQ(first, "[Thumbnailer Entry]") << entry;
    EXPECT_NE(entry.find("\nMimeType=video/x-flic;\n"), std::string::npos) << entry;
    const std::size_t at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << entry;
    const std::string exec = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);

    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "output made beforehand" : "no output yet");
        const auto out = dir.Path() / (made ? "made.png" : "new.png");
        if (made) dir.Write(out.filename().string(), Bytes{});
        // The fields of the line, each placeholder one argument whatever it holds.
        std::vector<std::string> args;
        std::size_t from = 0;
        for (std::size_t space; from <= exec.size(); from = space + 1) {
            space = std::min(exec.find(' ', from), exec.size());
            std::string field = exec.substr(from, space - from);
            if (field == "%s") field = "128";
            if (field == "%i") field = movie;
            if (field == "%o") field = out.string();
            args.push_back(field);
        }
        ASSERT_EQ(args.front(), "zarvin-export");
        args.erase(args.begin());  // RunPiped runs the built program
        const PipeRun run = RunPiped(dir, args);
        EXPECT_EQ(run.status, 0) << exec << ": " << run.err;
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(out.string())));
        EXPECT_EQ(image.size(), QSize(128, 64));
        EXPECT_EQ(image.pixel(0, 0), qRgb(40, 0, 0));  // frame 1: frame 0 is black
    }
}

std::vector<QJsonObject> JsonLines(const Bytes& out) {
    std::vector<QJsonObject> objects;
    const QByteArray text(reinterpret_cast<const char*>(out.data()),
                          static_cast<qsizetype>(out.size()));
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << ": " << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        objects.push_back(document.object());
    }
    EXPECT_TRUE(text.endsWith('\n'));
    return objects;
}

// --info --json: one JSON object per file and line, in the order given; a bad file
// has its line with the reason and the next file is read; the exit status is the
// worst. Read by Qt's JSON parser.
TEST(ExportPipelineTest, InfoAsJsonLinesForSeveralFilesGoesOnAfterABadOne) {
    test::TempDir dir;
    fw::Movie fli = FourFrames();
    fli.magic = kFliMagic;
    fli.speed = 5;  // 71.4285... ms
    fli.frames.pop_back();
    fli.frameCount = 3;  // ends where the ring frame would begin
    const Bytes good = fw::Write(FourFrames());
    fw::Movie tooLong = FourFrames();
    tooLong.frameCount = 4001;
    const std::vector<std::string> files = {
        dir.Write("good.flc", good),
        dir.Write("ringless.fli", fli),
        // Ends inside frame 1's data.
        dir.Write("cut.flc", Bytes(good.begin(), good.begin() + 128 + 16 + 22 + 6 + 16 + 6 + 4)),
        dir.Write("text.flc", std::string(200, 'x')),
        dir.Write("too-long.flc", tooLong),
        (dir.Path() / "missing.flc").string(),
    };
    std::vector<std::string> args = {"--info", "--json"};
    args.insert(args.end(), files.begin(), files.end());
    const PipeRun run = RunPiped(dir, args);
    EXPECT_EQ(run.status, 2) << run.err;  // the worst: a read failure after the header
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), files.size()) << std::string(run.out.begin(), run.out.end());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(lines[i]["file"].toString().toStdString(), files[i]);

    const auto json = [](const char* text) {
        return QJsonDocument::fromJson(QByteArray(text)).object();
    };
    struct Expect {
        QJsonObject fields;  // the line without "file"
    } expects[] = {
        {json(R"j({"variant":"FLC","width":4,"height":2,"frames":3,"delay_ms":50,
                 "duration_ms":150,"ring_frame":"present",
                 "chunks":{"COLOR_256":1,"BLACK":2,"FLI_COPY":2}})j")},
        {json(R"j({"variant":"FLI","width":4,"height":2,"frames":3,"delay_ms":71.429,
                 "duration_ms":214.286,"ring_frame":"missing",
                 "chunks":{"COLOR_256":1,"BLACK":1,"FLI_COPY":2}})j")},
        {json(R"j({"variant":"FLC","width":4,"height":2,"frames":3,"delay_ms":50,
                 "duration_ms":150,"chunks":{"COLOR_256":1,"BLACK":1},"records_read":1,
                 "error":"Read beyond end of file (record 1)"})j")},
        {json(R"j({"error":"not a FLIC file (wrong magic number)"})j")},
        {json(R"j({"variant":"FLC","width":4,"height":2,"frames":4001,"delay_ms":50,
                 "duration_ms":200050,
                 "error":"more than 4000 frames"})j")},
        {json(R"j({"error":"No such file or directory"})j")},
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        QJsonObject fields = lines[i];
        fields.remove("file");
        EXPECT_EQ(fields, expects[i].fields)
            << QJsonDocument(fields).toJson(QJsonDocument::Compact).toStdString();
    }
    // Every failure has its message on standard error as well.
    for (const std::size_t bad : {2, 3, 4, 5})
        EXPECT_NE(run.err.find(files[bad] + ": "), std::string::npos) << run.err;

    // The text form reads every file the same way, one block after the other.
    const PipeRun text = RunPiped(dir, {"--info", files[3], files[0], files[1]});
    EXPECT_EQ(text.status, 1) << text.err;
    const std::string shown(text.out.begin(), text.out.end());
    EXPECT_EQ(shown.find("file: " + files[0] + "\n"), 0u) << shown;
    EXPECT_NE(shown.find("ring frame: present\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n\nfile: " + files[1] + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ring frame: missing\n"), std::string::npos) << shown;
}

// File names are bytes: JSON gets them as valid UTF-8 with escapes, every byte
// sequence that is not UTF-8 as one U+FFFD.
TEST(ExportPipelineTest, JsonEscapesAnyFileName) {
    test::TempDir dir;
    const Bytes movie = fw::Write(FourFrames());
    struct Case {
        std::string name;
        QString expected;
    } cases[] = {
        {"quote\"back\\slash", u"quote\"back\\slash"_qs},
        {"new\nline\ttab\x01\x1f\x7f", u"new\nline\ttab\u0001\u001f\u007f"_qs},
        {"caf\xc3\xa9 \xf0\x9f\x8e\xac", u"caf\u00e9 \U0001F3AC"_qs},
        {"lone\xff", u"lone\uFFFD"_qs},
        {"cut\xe2\x82x", u"cut\uFFFDx"_qs},                // a sequence cut short: one U+FFFD
        {"overlong\xc0\xaf", u"overlong\uFFFD\uFFFD"_qs},  // C0 never starts one
        {"surrogate\xed\xa0\x80", u"surrogate\uFFFD\uFFFD\uFFFD"_qs},
        {"end\xf0\x9f\x8e", u"end\uFFFD"_qs},
    };
    std::vector<std::string> args = {"--info", "--json"};
    for (const Case& c : cases) args.push_back(dir.Write(c.name, movie));
    const PipeRun run = RunPiped(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), std::size(cases));
    const QString folder = QString::fromStdString(dir.Path().string() + "/");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[i]["file"].toString(), folder + cases[i].expected) << i;
        EXPECT_EQ(lines[i]["frames"].toInt(), 3) << i;
    }
}

}  // namespace
}  // namespace zarvin
