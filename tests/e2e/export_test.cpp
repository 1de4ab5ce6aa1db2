// Runs the zarvin-export executable on small movies and checks its exit status, its
// messages and what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flic/flic_layout.h"
#include "flic_writer.h"
#include "temp_dir.h"

extern char** environ;

namespace zarvin {
namespace {

namespace fw = flicwriter;
using Bytes = std::vector<std::uint8_t>;

struct ExportRun {
    int status = -1;
    Bytes out;
    std::string err;
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs zarvin-export with the arguments, standard output and error going to files.
ExportRun RunExport(const test::TempDir& dir, const std::vector<std::string>& args) {
    const std::string outPath = (dir.Path() / "stdout").string();
    const std::string errPath = (dir.Path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{ZARVIN_EXPORT_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ExportRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    const std::string out = ReadText(outPath);
    run.out.assign(out.begin(), out.end());
    run.err = ReadText(errPath);
    return run;
}

fw::Chunk MakeChunk(std::uint16_t type, Bytes data) {
    return fw::Chunk{type, std::move(data), std::nullopt};
}
fw::Frame MakeFrame(std::vector<fw::Chunk> chunks) {
    return fw::Frame{std::move(chunks), 0xF1FA, std::nullopt};
}

// A 3 x 2 FLC (stride 4) with a prefix chunk and three records:
//  0: COLOR_256 sets entries 0..2, FLI_COPY draws 0 1 2 / 2 1 0;
//  1: BYTE_RUN draws 1 1 1 / 2 0 2, then a chunk of unknown type 27;
//  2 (ring): BLACK, then COLOR_64 sets entry 1 to (63, 0, 32) * 4.
fw::Movie SmallMovie() {
    fw::Movie movie;
    movie.width = 3;
    movie.height = 2;
    movie.speed = 40;
    movie.prefix = fw::PrefixChunk(16);
    movie.frames = {
        MakeFrame({MakeChunk(COLOR_256, {1, 0, 0, 3, 10, 20, 30, 40, 50, 60, 70, 80, 90}),
                   MakeChunk(FLI_COPY, {0, 1, 2, 2, 1, 0})}),
        MakeFrame({MakeChunk(BYTE_RUN, {1, 3, 1, 1, 0xFD, 2, 0, 2}), MakeChunk(27, {9, 9})}),
        MakeFrame({MakeChunk(BLACK, {}), MakeChunk(COLOR_64, {1, 0, 1, 1, 63, 0, 32})}),
    };
    return movie;
}

Bytes RawRecord(Bytes pixels,
                const std::vector<std::pair<int, std::array<std::uint8_t, 3>>>& colors) {
    Bytes palette(768, 0);
    for (const auto& [index, rgb] : colors)
        for (int c = 0; c < 3; ++c)
            palette[static_cast<std::size_t>(index * 3 + c)] = rgb[static_cast<std::size_t>(c)];
    pixels.insert(pixels.end(), palette.begin(), palette.end());
    return pixels;
}

TEST(ExportTest, RawWritesEveryRecordsIndicesAndRawPaletteAndWarnsOfUnknownChunks) {
    test::TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie());
    const ExportRun run = RunExport(dir, {"--raw", movie});
    EXPECT_EQ(run.status, 0) << run.err;

    Bytes expected;
    const std::vector<std::pair<int, std::array<std::uint8_t, 3>>> first = {
        {0, {10, 20, 30}}, {1, {40, 50, 60}}, {2, {70, 80, 90}}};
    auto ring = first;
    ring[1].second = {252, 0, 128};
    for (const Bytes& record :
         {RawRecord({0, 1, 2, 2, 1, 0}, first), RawRecord({1, 1, 1, 2, 0, 2}, first),
          RawRecord({0, 0, 0, 0, 0, 0}, ring)})
        expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(run.out, expected);
    EXPECT_NE(run.err.find("warning: record 1: unknown chunk type 27 skipped"), std::string::npos)
        << run.err;
}

TEST(ExportTest, PngsHoldEachRecordWithTheDisplayedPalette) {
    test::TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie());
    const auto outDir = dir.Path() / "frames" / "nested";  // created when missing
    const ExportRun run =
        RunExport(dir, {"--brightness", "10", "--contrast", "2.0", movie, outDir.string()});
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(outDir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"frame-0000.png", "frame-0001.png", "frame-0002.png"}));

    struct Expect {
        const char* name;
        std::vector<int> indices;
        QRgb color1;  // entry 1 after contrast 2.0 and brightness 10
        QRgb color3;  // never set by the movie: black raised by the brightness
    };
    const Expect expects[] = {
        {"frame-0000.png", {0, 1, 2, 2, 1, 0}, qRgb(90, 110, 130), qRgb(10, 10, 10)},
        {"frame-0001.png", {1, 1, 1, 2, 0, 2}, qRgb(90, 110, 130), qRgb(10, 10, 10)},
        {"frame-0002.png", {0, 0, 0, 0, 0, 0}, qRgb(255, 10, 255), qRgb(10, 10, 10)},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.name);
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString((outDir / e.name).string())));
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(image.size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(image.pixelIndex(x, y), e.indices[static_cast<std::size_t>(y * 3 + x)])
                    << x << "," << y;
        ASSERT_EQ(image.colorCount(), 256);
        EXPECT_EQ(image.color(1), e.color1);
        EXPECT_EQ(image.color(3), e.color3);
    }
}

TEST(ExportTest, InfoShowsTheHeaderAndTheChunkTypes) {
    test::TempDir dir;
    fw::Movie fli = SmallMovie();
    fli.magic = kFliMagic;
    fli.speed = 5;
    const std::string flcPath = dir.Write("small.flc", SmallMovie());
    const std::string fliPath = dir.Write("small.fli", fli);

    const ExportRun flc = RunExport(dir, {"--info", flcPath});
    EXPECT_EQ(flc.status, 0) << flc.err;
    const std::string text(flc.out.begin(), flc.out.end());
    for (const char* line :
         {"variant: FLC", "frames: 2 (3 records", "size: 3 x 2", "speed: 40 ms",
          "first frame offset: 144", "COLOR_256 (4): 1", "COLOR_64  (11): 1", "BLACK     (13): 1",
          "BYTE_RUN  (15): 1", "FLI_COPY  (16): 1", "unknown   (27): 1"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    const ExportRun fliRun = RunExport(dir, {"--info", fliPath});
    const std::string fliText(fliRun.out.begin(), fliRun.out.end());
    EXPECT_EQ(fliRun.status, 0);
    EXPECT_NE(fliText.find("variant: FLI"), std::string::npos) << fliText;
    EXPECT_NE(fliText.find("speed: 71 ms"), std::string::npos) << fliText;
    EXPECT_NE(fliText.find("first frame offset: 128"), std::string::npos) << fliText;
}

TEST(ExportTest, FailuresGiveTheirExitStatusAndNameTheFileAndRecord) {
    test::TempDir dir;
    const Bytes good = fw::Write(SmallMovie());
    // Cut inside record 1's BYTE_RUN data.
    const std::size_t record1 = 128 + 16 + 16 + 6 + 13 + 6 + 6;
    const std::string truncated =
        dir.Write("truncated.flc", Bytes(good.begin(), good.begin() + record1 + 16 + 8));
    fw::Movie promising = SmallMovie();
    promising.frameCount = 4;  // claims two more records than the file holds
    const std::string promisesMore = dir.Write("promises.flc", promising);
    fw::Movie giant = SmallMovie();
    giant.width = 30000;
    giant.height = 30000;
    const std::string tooLarge = dir.Write("giant.flc", giant);
    fw::Movie tooLong = SmallMovie();
    tooLong.frameCount = 4001;
    const std::string tooManyFrames = dir.Write("too-many.flc", tooLong);
    fw::Movie crowded = SmallMovie();
    crowded.frames[1].chunkCount = 101;
    const std::string tooManyChunks = dir.Write("crowded.flc", crowded);
    const std::string shortFile = dir.Write("short.flc", Bytes(good.begin(), good.begin() + 100));
    const std::string notFlic = dir.Write("text.flc", Bytes(200, 'x'));
    const std::string missing = (dir.Path() / "missing.flc").string();

    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> messageParts;
    };
    const Case cases[] = {
        {{"--raw", missing}, 1, {missing, "cannot open"}},
        {{"--info", shortFile}, 1, {shortFile, "not a FLIC"}},
        {{"--raw", notFlic}, 1, {notFlic, "not a FLIC"}},
        {{"--raw", tooManyFrames}, 1, {tooManyFrames, "4000"}},
        {{"--raw", tooManyChunks}, 1, {tooManyChunks, "record 1", "100 chunks"}},
        {{"--raw", truncated}, 2, {truncated, "Read beyond end of file (record 1)"}},
        {{"--info", promisesMore}, 2, {promisesMore, "Read beyond end of file (record 3)"}},
        {{"--raw", tooLarge}, 1, {tooLarge, "4096 x 4096"}},
        {{tooLarge, (dir.Path() / "giant").string()}, 1, {tooLarge, "4096 x 4096"}},
        {{notFlic, (dir.Path() / "out").string()}, 1, {notFlic}},
        {{"--brightness", "256", notFlic, "out"}, 1, {"--brightness"}},
        {{"--contrast", "25.1", notFlic, "out"}, 1, {"--contrast"}},
        {{"--contrast", "1.25", notFlic, "out"}, 1, {"--contrast"}},
        {{"--raw"}, 1, {"usage"}},
        {{"--raw", "--info", notFlic}, 1, {"exclude"}},
        {{"--raw", "--brightness", "3", notFlic}, 1, {"PNG output only"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ExportRun run = RunExport(dir, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        for (const std::string& part : c.messageParts)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }

    // What came before a read failure has been written: record 0 of the truncated file.
    EXPECT_EQ(RunExport(dir, {"--raw", truncated}).out.size(), 6u + 768u);
}

// Some writers end the file after the last frame, without the ring frame, and may
// count in the last frame's size a pad byte they never wrote. Every frame is there.
TEST(ExportTest, MovieWithoutItsRingFrameExportsEveryFrame) {
    test::TempDir dir;
    const Bytes whole = fw::Write(SmallMovie());
    const std::size_t ringStart = whole.size() - (16 + 6 + 6 + 7);
    fw::Movie padCounted = SmallMovie();
    padCounted.frames.pop_back();
    padCounted.frameCount = 2;
    padCounted.frames.back().size = 16 + 14 + 8 + 1;  // BYTE_RUN 14, chunk 27 of 8, a pad

    struct Case {
        const char* name;
        Bytes bytes;
        const char* ring;
    } cases[] = {
        {"ends where the ring frame begins", Bytes(whole.begin(), whole.begin() + ringStart),
         "ring frame: missing"},
        {"pad byte counted, never written", fw::Write(padCounted), "ring frame: missing"},
        {"ends inside the ring frame", Bytes(whole.begin(), whole.end() - 3),
         "ring frame: cut short"},
        {"whole", whole, "ring frame: present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = dir.Write("movie.flc", c.bytes);
        const bool complete = std::string(c.ring) == "ring frame: present";
        const std::size_t records = complete ? 3 : 2;

        const ExportRun raw = RunExport(dir, {"--raw", movie});
        EXPECT_EQ(raw.status, 0) << raw.err;
        EXPECT_EQ(raw.out.size(), records * (6 + 768));

        const auto outDir = dir.Path() / (std::string("png-") + (complete ? "3" : "2"));
        std::filesystem::remove_all(outDir);
        const ExportRun png = RunExport(dir, {movie, outDir.string()});
        EXPECT_EQ(png.status, 0) << png.err;
        std::size_t written = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outDir))
            ++written;
        EXPECT_EQ(written, records);

        const ExportRun info = RunExport(dir, {"--info", movie});
        EXPECT_EQ(info.status, 0) << info.err;
        const std::string text(info.out.begin(), info.out.end());
        EXPECT_NE(text.find(c.ring), std::string::npos) << text;
    }
}

TEST(ExportTest, RealFliDecodesEndToEnd) {
    const std::filesystem::path movie = std::filesystem::path(ZARVIN_SHARED_FLICS) / "a.fli";
    if (!std::filesystem::exists(movie)) GTEST_SKIP() << movie << " is absent";
    test::TempDir dir;

    const ExportRun raw = RunExport(dir, {"--raw", movie.string()});
    ASSERT_EQ(raw.status, 0) << raw.err;
    constexpr std::size_t kRecordBytes = 320 * 200 + 768;
    ASSERT_EQ(raw.out.size(), 385 * kRecordBytes);
    EXPECT_TRUE(raw.err.empty()) << raw.err;

    const auto outDir = dir.Path() / "png";
    const ExportRun png = RunExport(dir, {movie.string(), outDir.string()});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_TRUE(std::filesystem::exists(outDir / "frame-0384.png"));
    EXPECT_FALSE(std::filesystem::exists(outDir / "frame-0385.png"));

    // The PNG of a record and the raw bytes of that record agree, palette included
    // (contrast 1.0 and brightness 0 show the raw colours).
    for (const std::size_t record : {std::size_t{0}, std::size_t{200}, std::size_t{384}}) {
        SCOPED_TRACE(record);
        QImage image;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.png", record);
        ASSERT_TRUE(image.load(QString::fromStdString((outDir / name).string())));
        ASSERT_EQ(image.size(), QSize(320, 200));
        const std::uint8_t* bytes = raw.out.data() + record * kRecordBytes;
        int differences = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                differences += image.pixelIndex(x, y) != bytes[y * 320 + x];
        EXPECT_EQ(differences, 0);
        const std::uint8_t* palette = bytes + 320 * 200;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(image.color(i), qRgb(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]))
                << i;
    }
    // The first picture is not blank and its colours are 6-bit values times 4.
    const std::uint8_t* first = raw.out.data();
    EXPECT_GT(
        std::count_if(first, first + 64000, [first](std::uint8_t v) { return v != first[0]; }),
        1000);
    EXPECT_TRUE(std::all_of(first + 64000, first + kRecordBytes,
                            [](std::uint8_t c) { return c % 4 == 0; }));
}

}  // namespace
}  // namespace zarvin
