// SPDX-License-Identifier: MIT
// Runs the zarvin-export executable on small movies and checks its exit status, its
// messages and what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoders.h"
#include "flic/flic_layout.h"
#include "flic/movie_store.h"
#include "flic/read_status.h"
#include "flic_writer.h"
#include "run_process.h"
#include "shared/cpu_dispatch.h"
#include "temp_dir.h"
#include "zarvin_version.h"

// POSIX leaves the declaration of environ to the program. It has to stand outside the namespaces
// to name the process's own variable; ASignalEndsTheExportWithoutAPartialPicture hands it to
// posix_spawn so that the exporter inherits the test's environment.
extern char** environ;

namespace zarvin {
namespace {

namespace fw = flicwriter;
using test::ReadText;
using Bytes = std::vector<std::uint8_t>;

// The outcome of one finished run. `out` holds standard output byte for byte, because --raw writes
// binary data, and it stays empty when the caller sent standard output to a path of its own.
struct ExportRun {
    int status = -1;
    Bytes out;
    std::string err;
};

// Runs zarvin-export with the arguments, standard output and error going to files
// (standard output to `stdoutPath` when one is given).
ExportRun RunExport(const test::TempDir& dir, const std::vector<std::string>& args,
                    const std::string& stdoutPath = "") {
    // Both capture files have fixed names in the test's folder, so a later run in the same folder
    // reuses them. Their contents are therefore copied into the result before returning, and tests
    // may compare several runs side by side.
    const std::string outPath = stdoutPath.empty() ? (dir.Path() / "stdout").string() : stdoutPath;
    const std::string errPath = (dir.Path() / "stderr").string();
    std::vector<std::string> all{ZARVIN_EXPORT_EXE};
    all.insert(all.end(), args.begin(), args.end());
    ExportRun run;
    run.status = test::RunProcess(std::move(all), outPath, errPath);
    // A path given by the caller is not read back. The tests pass /dev/full here, which never
    // reports an end of file when read, so reading it would not finish.
    if (stdoutPath.empty()) {
        const std::string out = ReadText(outPath);
        run.out.assign(out.begin(), out.end());
    }
    run.err = ReadText(errPath);
    return run;
}

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

fw::Chunk MakeChunk(std::uint16_t type, Bytes data) {
    return fw::Chunk{type, std::move(data), std::nullopt};
}
// 0xF1FA is the type word of a FLIC frame. Tests that need a frame header at odds with its
// contents change chunkCount or size on the finished frame afterwards.
fw::Frame MakeFrame(std::vector<fw::Chunk> chunks) {
    return fw::Frame{std::move(chunks), 0xF1FA, std::nullopt};
}

// A 3 x 2 FLC (stride 4) with a prefix chunk and three records:
//  0: COLOR_256 sets entries 0..2, FLI_COPY draws 0 1 2 / 2 1 0;
//  1: BYTE_RUN draws 1 1 1 / 2 0 2, then a chunk of unknown type 27;
//  2 (ring): BLACK, then COLOR_64 sets entry 1 to (63, 0, 32) * 4.
fw::Movie SmallMovie() {
    // On disk this movie takes 128 bytes of header, 16 of prefix, then records of 47, 38 and 35
    // bytes, 264 in all. Record 1 starts at 191 and the ring frame at 229. Tests below cut the
    // file at offsets worked out from these sizes, so a changed chunk here means changing their
    // sums too.
    fw::Movie movie;
    movie.width = 3;
    movie.height = 2;
    movie.speed = 40;
    // The prefix chunk lies between the header and record 0, which is why --info must report a
    // first frame offset of 144 (128 + 16) and not 128.
    movie.prefix = fw::PrefixChunk(16);
    // The colour chunks start with a 16-bit packet count, then give entries to skip and entries to
    // set: 1 0 | 1 | 1 skips entry 0 and sets entry 1. In BYTE_RUN each row starts with a packet
    // count; a positive size repeats one value (3, 1 gives 1 1 1) and a negative one copies bytes
    // (0xFD is -3, giving 2 0 2).
    movie.frames = {
        MakeFrame({MakeChunk(COLOR_256, {1, 0, 0, 3, 10, 20, 30, 40, 50, 60, 70, 80, 90}),
                   MakeChunk(FLI_COPY, {0, 1, 2, 2, 1, 0})}),
        MakeFrame({MakeChunk(BYTE_RUN, {1, 3, 1, 1, 0xFD, 2, 0, 2}), MakeChunk(27, {9, 9})}),
        MakeFrame({MakeChunk(BLACK, {}), MakeChunk(COLOR_64, {1, 0, 1, 1, 63, 0, 32})}),
    };
    return movie;
}

// Builds one record as --raw writes it: one byte per pixel, row by row, then 256 RGB triples.
// Entries not listed stay black. For the 3 x 2 movie that makes 6 + 768 = 774 bytes.
Bytes RawRecord(Bytes pixels,
                const std::vector<std::pair<int, std::array<std::uint8_t, 3>>>& colors) {
    Bytes palette(768, 0);
    for (const auto& [index, rgb] : colors)
        for (int c = 0; c < 3; ++c)
            palette[static_cast<std::size_t>(index * 3 + c)] = rgb[static_cast<std::size_t>(c)];
    pixels.insert(pixels.end(), palette.begin(), palette.end());
    return pixels;
}

// Compares the whole output with records built by hand, so a wrong order, a gap between records or
// a stray byte fails as surely as a wrong pixel. The unknown chunk in record 1 must cost only a
// warning: the exit status stays 0 and the record is still written.
TEST(ExportTest, RawWritesEveryRecordsIndicesAndRawPaletteAndWarnsOfUnknownChunks) {
    test::TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie());
    const ExportRun run = RunExport(dir, {"--raw", movie});
    EXPECT_EQ(run.status, 0) << run.err;

    Bytes expected;
    const std::vector<std::pair<int, std::array<std::uint8_t, 3>>> first = {
        {0, {10, 20, 30}}, {1, {40, 50, 60}}, {2, {70, 80, 90}}};
    // The palette carries over from record to record. The ring frame changes entry 1 only, from
    // 6-bit values: 63 * 4 = 252, 0 and 32 * 4 = 128. BLACK clears the pixels to index 0 but
    // leaves entries 0 and 2 as record 0 set them.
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

// Unlike --raw, the PNG output applies contrast and brightness, and it does so in the palette
// alone: the pixel indices must come through unchanged.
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
    // A directory iterator gives its entries in no particular order, so the names are sorted
    // before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"frame-0000.png", "frame-0001.png", "frame-0002.png"}));

    // Each channel is multiplied by the contrast, raised by the brightness and then limited to
    // 255. Entry 1 starts as (40, 50, 60), so 40 * 2 + 10 = 90. In the ring frame it is (252, 0,
    // 128): 514 and 266 are cut to 255, and 0 becomes 10.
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
        // Indexed8 shows that the picture was stored with a palette. Without it, pixelIndex and
        // color below would have no movie indices or entries to check.
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(image.size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(image.pixelIndex(x, y), e.indices[static_cast<std::size_t>(y * 3 + x)])
                    << x << "," << y;
        // The full palette of 256 entries is expected although the movie sets just three, so entry
        // 3 can be looked up at all.
        ASSERT_EQ(image.colorCount(), 256);
        EXPECT_EQ(image.color(1), e.color1);
        EXPECT_EQ(image.color(3), e.color3);
    }
}

// Numbers may be hexadecimal with a leading $, carry an exponent, or start with the decimal point.
// Options are given both as --name=value and as two arguments, so each case covers one way of
// passing them as well.
TEST(ExportTest, BrightnessAndContrastTakeThePlayersNumberForms) {
    test::TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie());
    // The first case tells the rounding rules apart: with contrast 0.2 the red of entry 1 is 40 *
    // 0.2 + 16 = 24, while an unrounded 0.25 would give 26 and rounding up to 0.3 would give 28.
    // In the second, .1E1 is 1.0 and $0a is 10, so 40 becomes 50.
    struct Case {
        std::vector<std::string> options;
        QRgb color1;  // entry 1 (40, 50, 60) times the contrast plus the brightness
        QRgb color3;  // black plus the brightness
    } cases[] = {
        // $10 is 16; 2.5E-1 is position 2.5, rounded half to even: a contrast of 0.2.
        {{"--brightness=$10", "--contrast=2.5E-1"}, qRgb(24, 26, 28), qRgb(16, 16, 16)},
        {{"--brightness", "$0a", "--contrast", ".1E1"}, qRgb(50, 60, 70), qRgb(10, 10, 10)},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own, because a second export into a folder that already
        // holds frames is refused unless --overwrite is given.
        const auto outDir = dir.Path() / ("out" + std::to_string(n++));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {movie, outDir.string()});
        const ExportRun run = RunExport(dir, args);
        ASSERT_EQ(run.status, 0) << c.options[0] << ": " << run.err;
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString((outDir / "frame-0000.png").string())));
        EXPECT_EQ(image.color(1), c.color1) << c.options[0];
        EXPECT_EQ(image.color(3), c.color3) << c.options[0];
    }
}

TEST(ExportTest, HelpAndVersionGoToStandardOutput) {
    test::TempDir dir;
    const ExportRun help = RunExport(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Help that was asked for is not an error, so nothing may appear on standard error.
    EXPECT_TRUE(help.err.empty()) << help.err;
    EXPECT_NE(Text(help.out).find("Exit status:"), std::string::npos) << Text(help.out);
    // The limits it names are those the loader applies.
    for (const std::uint32_t limit :
         {std::uint32_t{kMaxFrames}, std::uint32_t{kMaxChunks}, kMaxPicturePixels}) {
        // The trailing space ends the number: without it, a limit would also be found at the start
        // of a longer number in the text.
        EXPECT_NE(Text(help.out).find("more than " + std::to_string(limit) + " "),
                  std::string::npos)
            << limit;
    }
    EXPECT_EQ(RunExport(dir, {"-h"}).out, help.out);

    const ExportRun version = RunExport(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The second line is worked out in the test process, so the exporter must report the same
    // kernels as this process selects. The comparison covers the whole output, including both line
    // ends.
    EXPECT_EQ(Text(version.out), std::string("zarvin-export ") + kVersion + "\n" +
                                     KernelsLine(ActiveKernels()) + "\n");
}

// The usage text, the manual page and the README name the same options and exit
// statuses.
TEST(ExportTest, HelpManualPageAndReadmeAgree) {
    test::TempDir dir;
    const std::string help = Text(RunExport(dir, {"--help"}).out);
    // The page as it reads: roff's "\-" is a plain "-".
    const std::string page =
        ReadText(std::filesystem::path(ZARVIN_SOURCE_DIR) / "share/zarvin-export.1");
    std::string manual;
    // Drops a backslash only when a hyphen follows, so "\-\-raw" becomes "--raw" and other roff
    // escapes stay as they are. A backslash at the very end of the page is kept.
    for (std::size_t i = 0; i < page.size(); ++i)
        if (page[i] != '\\' || i + 1 == page.size() || page[i + 1] != '-') manual += page[i];
    const std::string readme = ReadText(std::filesystem::path(ZARVIN_SOURCE_DIR) / "README.md");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    std::vector<std::string> words;
    // Collects the long options from the usage text. From each hyphen the word runs over letters
    // and hyphens, so "--brightness=N" yields "--brightness". Since the character at `at` is a
    // hyphen, `end` moves at least one step and the loop always advances.
    for (std::size_t at = 0; (at = help.find('-', at)) != std::string::npos;) {
        std::size_t end = at;
        while (end < help.size() &&
               (help[end] == '-' || std::isalpha(static_cast<unsigned char>(help[end]))))
            ++end;
        const std::string word = help.substr(at, end - at);
        // Keeps words that start with two hyphens and have something after them. "-o", the
        // "-export" out of the program's name and a bare "--" are dropped.
        if (word.size() > 1 && word[1] == '-' && word.size() > 2) words.push_back(word);
        at = end;
    }
    // Guards against a check that passes for lack of words: if the usage text changed so that the
    // scan found next to nothing, the loop below would have little to compare. Repeated options
    // count each time they occur.
    ASSERT_GE(words.size(), 8u) << help;
    for (const std::string& word : words) {
        EXPECT_NE(manual.find(word), std::string::npos)
            << word << " is missing from the manual page";
        EXPECT_NE(readme.find(word), std::string::npos) << word << " is missing from the README";
    }
    // These are the statuses a shell reports for a program ended by a signal, 128 plus its number:
    // SIGINT 2, SIGPIPE 13 and SIGTERM 15.
    for (const char* status : {"130", "141", "143"}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
        EXPECT_NE(manual.find(status), std::string::npos) << status;
        EXPECT_NE(readme.find(status), std::string::npos) << status;
    }
}

// The counts cover all three records, ring frame included, while "frames: 2" leaves the ring frame
// out. Chunk type 27 is counted like the others, under the name "unknown".
TEST(ExportTest, InfoShowsTheHeaderAndTheChunkTypes) {
    test::TempDir dir;
    fw::Movie fli = SmallMovie();
    // The same pictures under the FLI magic, where speed counts 1/70 second instead of
    // milliseconds: 5 * 1000 / 70 is 71.4, shown as 71 ms.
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

// The whole line of a failure on standard error.
std::string Line(const std::string& subject, const std::string& reason) {
    // A search for this text matches from the program's name to the line end, so a reason with
    // anything added after it fails the test.
    return "zarvin-export: " + subject + ": " + reason + "\n";
}

TEST(ExportTest, EveryExitStatusWithItsMessage) {
    test::TempDir dir;
    const Bytes good = fw::Write(SmallMovie());
    const std::string movie = dir.Write("small.flc", good);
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
    const std::string folder = dir.Path().string();
    const std::string aFile = dir.Write("plain-file", Bytes{1});
    const std::string out = (dir.Path() / "out").string();

    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> messageParts;
        std::string stdoutPath = "";
    };
    const Case cases[] = {
        {{"--raw", movie}, 0, {}},
        {{"--info", movie}, 0, {}},
        {{movie, out}, 0, {}},
        // 1: usage errors (each of them is checked in-process: ExportOptionsTest)
        {{"--raw"}, 1, {"one FILE is needed", "Try 'zarvin-export --help'."}},
        {{"--brightness", "256", movie, out}, 1, {"--brightness", "\"256\""}},
        // 1: the file cannot be opened, is not a FLIC file, is beyond the limits
        {{"--raw", missing}, 1, {missing + ": No such file or directory"}},
        {{"--raw", folder}, 1, {folder + ": Is a directory"}},
        // (in the player's words: the reasons come from the same place)
        {{"--info", shortFile}, 1, {Line(shortFile, RejectionReason(OpenResult::TooShort, 0))}},
        {{"--raw", notFlic}, 1, {Line(notFlic, RejectionReason(OpenResult::BadMagic, 0))}},
        {{notFlic, out}, 1, {Line(notFlic, RejectionReason(OpenResult::BadMagic, 0))}},
        {{"--raw", tooManyFrames},
         1,
         {Line(tooManyFrames, RejectionReason(OpenResult::TooManyFrames, 0))}},
        {{"--raw", tooManyChunks},
         1,
         {Line(tooManyChunks, ReadStatus{ReadError::TooManyChunks}.Message() + " (record 1)")}},
        {{"--raw", tooLarge}, 1, {Line(tooLarge, RejectionReason(OpenResult::PictureTooLarge, 0))}},
        {{tooLarge, (dir.Path() / "giant").string()},
         1,
         {Line(tooLarge, RejectionReason(OpenResult::PictureTooLarge, 0))}},
        // 1: refused output
        {{movie, aFile}, 1, {aFile}},
        {{"--raw", "-o", (dir.Path() / "no" / "such" / "folder").string(), movie},
         1,
         {"No such file or directory"}},
        // 2: a failure after the header, or a write failure
        {{"--raw", truncated}, 2, {truncated + ": Read beyond end of file (record 1)"}},
        {{"--info", promisesMore}, 2, {promisesMore, "Read beyond end of file (record 3)"}},
        {{"--raw", movie}, 2, {"standard output: No space left on device"}, "/dev/full"},
        {{"--info", movie}, 2, {"standard output: No space left on device"}, "/dev/full"},
        {{"--raw", "-o", "/dev/full", movie}, 2, {"/dev/full: No space left on device"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        const ExportRun run = RunExport(dir, c.args, c.stdoutPath);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.rfind("zarvin-export: ", 0), run.err.empty() ? std::string::npos : 0u)
            << run.err;
        for (const std::string& part : c.messageParts)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }

    // What came before a read failure has been written: record 0 of the truncated file.
    EXPECT_EQ(RunExport(dir, {"--raw", truncated}).out.size(), 6u + 768u);
}

// --info prints the header as soon as it is accepted and the records as far as they
// were read, also when a later record fails.
TEST(ExportTest, InfoOfAFileThatFailsLaterShowsWhatWasRead) {
    test::TempDir dir;
    const Bytes good = fw::Write(SmallMovie());
    const std::size_t record1 = 128 + 16 + 16 + 6 + 13 + 6 + 6;
    const std::string truncated =
        dir.Write("truncated.flc", Bytes(good.begin(), good.begin() + record1 + 16 + 8));
    const ExportRun run = RunExport(dir, {"--info", truncated});
    EXPECT_EQ(run.status, 2);
    const std::string text = Text(run.out);
    for (const char* line : {"variant: FLC", "frames: 2 (3 records", "size: 3 x 2", "speed: 40 ms",
                             "records read: 1 of 3", "COLOR_256 (4): 1", "FLI_COPY  (16): 1"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The file still holds BYTE_RUN's complete chunk header, but the chunk belongs to the record
    // that failed, and the tally takes in completed records only.
    EXPECT_EQ(text.find("BYTE_RUN"), std::string::npos) << text;
    EXPECT_NE(run.err.find(truncated + ": Read beyond end of file (record 1)"), std::string::npos)
        << run.err;
}

// Lists a folder sorted by name, so that tests can compare it with a plain list. It throws when
// the folder does not exist, which ends the test as a failure.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The five old files outnumber the movie's three records. If the exporter only wrote over files of
// the same name, frame-0003.png and frame-0004.png would stay behind and look like part of the new
// movie.
TEST(ExportTest, AFolderWithFramesIsRefusedUnlessOverwriteReplacesThem) {
    test::TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie());
    const auto outDir = dir.Path() / "frames";
    std::filesystem::create_directory(outDir);
    // An earlier, longer movie's frames, and a file of the user's.
    for (int i = 0; i < 5; ++i)
        dir.Write("frames/frame-000" + std::to_string(i) + ".png", Bytes{1, 2, 3});
    dir.Write("frames/notes.txt", Bytes{'h', 'i'});
    const std::vector<std::string> before = FolderNames(outDir);

    const ExportRun refused = RunExport(dir, {movie, outDir.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(outDir.string() + ": already holds 5 frame-*.png"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
    // A refusal must come before anything is touched: the list of names is the same as before, and
    // the first old frame still holds its three bytes.
    EXPECT_EQ(FolderNames(outDir), before);
    EXPECT_EQ(ReadText(outDir / "frame-0000.png"), "\x01\x02\x03");

    // The first pass replaces the five prepared files; the second runs with the long option on the
    // three frames the first one left. notes.txt must survive both, since only the frames are the
    // exporter's to remove.
    for (const char* option : {"-y", "--overwrite"}) {
        const ExportRun replaced = RunExport(dir, {option, movie, outDir.string()});
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        EXPECT_EQ(FolderNames(outDir), (std::vector<std::string>{"frame-0000.png", "frame-0001.png",
                                                                 "frame-0002.png", "notes.txt"}));
        QImage image;
        // The prepared file of this name held three bytes that are no PNG, so loading it proves
        // that it was replaced.
        EXPECT_TRUE(image.load(QString::fromStdString((outDir / "frame-0002.png").string())));
    }
}

// A write that fails in the middle of a movie (a file-size limit that only the one
// noisy picture passes) ends the export with the pictures before it and nothing
// else: no temporary file, and none of the records after it, although they may be
// compressed and written meanwhile.
TEST(ExportTest, AFailedWriteLeavesTheRecordsBeforeIt) {
    test::TempDir dir;
    fw::Movie movie;
    movie.width = movie.height = 128;
    Bytes flat(128 * 128, 3), noise(128 * 128);
    std::uint32_t seed = 5;
    for (std::uint8_t& pixel : noise) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>(seed >> 24);
    }
    for (int i = 0; i < 40; ++i)
        movie.frames.push_back(MakeFrame({fw::EncodeFliCopy(i == 5 ? noise : flat, 128, 128)}));
    const std::string path = dir.Write("movie.flc", movie);
    const auto outDir = dir.Path() / "frames";
    const std::string err = (dir.Path() / "stderr").string();
    // 8 blocks of 512 bytes (or of 1024): a flat picture's PNG is under 1000 bytes.
    const std::string command = "ulimit -f 8 && trap '' XFSZ && exec " +
                                std::string(ZARVIN_EXPORT_EXE) + " " + path + " " +
                                outDir.string() + " 2>" + err;
    const test::ProcessEnd end =
        test::FinishProcess(test::StartProcess({"/bin/sh", "-c", command}));
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 2);
    EXPECT_NE(ReadText(err).find((outDir / "frame-0005.png").string() + ": File too large"),
              std::string::npos)
        << ReadText(err);
    EXPECT_EQ(FolderNames(outDir),
              (std::vector<std::string>{"frame-0000.png", "frame-0001.png", "frame-0002.png",
                                        "frame-0003.png", "frame-0004.png"}));
}

// A movie whose every record is a 640 x 480 picture of noise, slow to write as PNG.
fw::Movie SlowMovie() {
    // Only the first record carries pixels. The 3000 after it have no chunks, so they repeat the
    // picture and add little to the file, yet the exporter has to compress 640 x 480 pixels of
    // noise for each. This keeps it busy long enough to be interrupted.
    fw::Movie movie;
    movie.width = 640;
    movie.height = 480;
    Bytes noise(640 * 480);
    std::uint32_t seed = 1;
    for (std::uint8_t& pixel : noise) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<std::uint8_t>(seed >> 24);
    }
    movie.frames.push_back(MakeFrame({MakeChunk(FLI_COPY, noise)}));
    for (int i = 0; i < 3000; ++i) movie.frames.push_back(MakeFrame({}));
    return movie;
}

TEST(ExportTest, ASignalEndsTheExportWithoutAPartialPicture) {
    test::TempDir dir;
    const std::string movie = dir.Write("slow.flc", SlowMovie());
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const auto outDir = dir.Path() / ("frames-" + std::to_string(signal));
        test::ProcessSetup setup;
        setup.errorPath = (dir.Path() / "stderr").string();
        const test::StartedProcess process =
            test::StartProcess({ZARVIN_EXPORT_EXE, movie, outDir.string()}, setup);
        ASSERT_GT(process.pid, 0);
        // Wait (up to a minute) until a few pictures are written, then interrupt.
        for (int i = 0; i < 6000 && !std::filesystem::exists(outDir / "frame-0003.png"); ++i)
            usleep(10000);
        kill(process.pid, signal);
        const test::ProcessEnd end = test::FinishProcess(process);
        ASSERT_EQ(end.signal, signal) << end.status;
        EXPECT_NE(ReadText(dir.Path() / "stderr").find("interrupted after"), std::string::npos);

        const std::vector<std::string> names = FolderNames(outDir);
        EXPECT_GE(names.size(), 4u);
        EXPECT_LT(names.size(), 3001u);
        for (std::size_t i = 0; i < names.size(); ++i) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "frame-%04zu.png", i);
            ASSERT_EQ(names[i], expected);  // nothing else: no temporary file is left
            QImage image;
            ASSERT_TRUE(image.load(QString::fromStdString((outDir / names[i]).string())))
                << names[i];
            EXPECT_EQ(image.size(), QSize(640, 480));
        }
    }
}

// --raw writes no binary data to a terminal (a pseudo-terminal made by script(1));
// -o FILE takes it instead.
TEST(ExportTest, RawIsRefusedOnATerminal) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "script(1) is absent";
    test::TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie());
    const std::string seen = (dir.Path() / "terminal").string();
    const std::string raw = (dir.Path() / "raw").string();
    const auto onTerminal = [&](const std::string& args) {
        const std::string command = "script -qec '" + std::string(ZARVIN_EXPORT_EXE) + " " + args +
                                    "' /dev/null > " + seen + " 2>&1 < /dev/null";
        return test::FinishProcess(test::StartProcess({"/bin/sh", "-c", command})).status;
    };
    EXPECT_EQ(onTerminal("--raw " + movie), 1);
    const std::string text = ReadText(seen);
    EXPECT_NE(text.find("redirect the output or use -o FILE"), std::string::npos) << text;
    EXPECT_LT(text.size(), 200u) << "binary data reached the terminal";

    EXPECT_EQ(onTerminal("--raw -o " + raw + " " + movie), 0) << ReadText(seen);
    EXPECT_EQ(std::filesystem::file_size(raw), 3u * (6 + 768));
}

// Some writers end the file after the last frame, without the ring frame, and may
// count in the last frame's size a pad byte they never wrote. Every frame is there.
TEST(ExportTest, MovieWithoutItsRingFrameExportsEveryFrame) {
    test::TempDir dir;
    const Bytes whole = fw::Write(SmallMovie());
    // The ring frame is the last 35 bytes: frame header 16, BLACK's chunk header 6, COLOR_64's
    // chunk header 6 and its 7 data bytes.
    const std::size_t ringStart = whole.size() - (16 + 6 + 6 + 7);
    fw::Movie padCounted = SmallMovie();
    // With the ring frame gone, the header is told explicitly to count two frames. The last of
    // them claims 39 bytes (16 + 14 + 8 + 1) where 38 are written, so its stated end lies one byte
    // past the end of the file.
    padCounted.frames.pop_back();
    padCounted.frameCount = 2;
    padCounted.frames.back().size = 16 + 14 + 8 + 1;  // BYTE_RUN 14, chunk 27 of 8, a pad

    // The third case drops the last three bytes, which are the RGB triple of COLOR_64. A ring
    // frame cut like this is left out of the output but is no error, unlike the cut inside record
    // 1 in the tests above, which exits with 2.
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
        // Cases with the same number of records share a folder name, and an export into a folder
        // with frames is refused, so the folder is removed first.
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

// Animator Pro writes a picture that did not compress as one FLI_COPY chunk whose size
// counts its header as 4 bytes, the frame's size right. Such movies export, and make
// the thumbnail, as their twins written as the format says: pictures 0 to 2 with
// every pixel differing between them, 0 and 2 stored whole, 1 as a delta, and the ring
// frame (when there is one) storing picture 0 whole again.
TEST(ExportTest, AnimatorProUncompressedFramesExportWhole) {
    const auto movieOf = [](std::uint16_t width, std::uint16_t height, bool ring,
                            bool animatorPro) {
        const auto picture = [&](int k) {
            Bytes pixels(std::size_t{width} * height);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<std::uint8_t>(i % width + 7 * (i / width) + 31u * k);
            return pixels;
        };
        const auto copy = [&](int k) {
            return animatorPro ? fw::EncodeFliCopyAnimatorPro(picture(k), width, height)
                               : fw::EncodeFliCopy(picture(k), width, height);
        };
        RawPalette palette{};
        for (int i = 0; i < 256; ++i)
            palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0,
                                                    static_cast<std::uint8_t>(255 - i)};
        fw::Movie movie;
        movie.width = width;
        movie.height = height;
        movie.frames = {MakeFrame({fw::EncodeColor256(palette), copy(0)}),
                        MakeFrame({fw::EncodeDeltaFlc(picture(0), picture(1), width, height)}),
                        MakeFrame({copy(2)})};
        if (ring) movie.frames.push_back(MakeFrame({copy(0)}));
        movie.frameCount = 3;
        return movie;
    };
    struct Case {
        const char* name;
        std::uint16_t width, height;
        bool ring;
    } cases[] = {
        {"odd picture, ring frame", 5, 3, true},
        {"even picture, no ring frame", 6, 4, false},
        {"large enough to be read ahead", 131, 127, true},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ExportRun> runs[2];
        for (const bool animatorPro : {false, true}) {
            const std::string movie =
                dir.Write("movie.flc", movieOf(c.width, c.height, c.ring, animatorPro));
            runs[animatorPro].push_back(RunExport(dir, {"--raw", movie}));
            runs[animatorPro].push_back(RunExport(dir, {"--thumbnail", "8", "-o", "-", movie}));
        }
        EXPECT_EQ(runs[false][0].out.size(), (c.ring ? 4u : 3u) * (c.width * c.height + 768u));
        for (std::size_t i = 0; i < runs[false].size(); ++i) {
            EXPECT_EQ(runs[false][i].status, 0) << runs[false][i].err;
            EXPECT_EQ(runs[true][i].status, 0) << runs[true][i].err;
            EXPECT_TRUE(runs[true][i].out == runs[false][i].out) << i;
        }
    }
}

// A movie of `frames` FLI_COPY pictures, each with a palette of its own. The pictures
// take turns among kinds that compress best with different PNG row filters: a
// vertical gradient, flat blocks with a few spots, smooth vertical stripes; picture
// 16 is noise. (At 45 x 31 the exporter writes pictures 0 to 31 but 16 with the up
// filter, the rest unfiltered.)
fw::Movie VariedMovie(std::uint16_t width, std::uint16_t height, int frames) {
    // The result depends only on the size and the number of frames. The generator moves on at each
    // pixel, also where its value is not used, so the noise and the spots depend on all the pixels
    // before them and another size gives other ones.
    fw::Movie movie;
    movie.width = width;
    movie.height = height;
    std::uint32_t seed = 7;
    for (int f = 0; f < frames; ++f) {
        Bytes pixels(static_cast<std::size_t>(width) * height);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                const std::size_t at = y * width + x;
                // Picture 0 takes case 1, picture 1 case 2, picture 2 case 0 and so on. Picture 16
                // would fall in case 2 by this count and is sent to the noise instead.
                switch (f == 16 ? 3 : (f + 1) % 3) {
                    case 0:
                        pixels[at] = static_cast<std::uint8_t>(x * 3 + f);
                        break;
                    case 1:
                        pixels[at] = static_cast<std::uint8_t>(y + x / 8 + f);
                        break;
                    case 2:
                        // About one pixel in 16 has the top four bits of the seed at zero and
                        // becomes a spot. The seed is then below 2^28, so seed >> 20 fits in a
                        // byte. The other pixels form blocks 5 wide and 3 high, with values a
                        // multiple of 17 modulo 256.
                        pixels[at] = static_cast<std::uint8_t>(
                            (seed >> 28) == 0 ? seed >> 20 : ((x / 5) ^ (y / 3)) * 17);
                        break;
                    default:
                        pixels[at] = static_cast<std::uint8_t>(seed >> 24);
                }
            }
        }
        RawPalette palette{};
        for (int i = 0; i < 256; ++i) {
            // Red is shifted by 5 per picture, so with up to 40 pictures no two palettes are the
            // same. A picture written with its neighbour's palette is noticed even where the
            // pixels would match.
            palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i + f * 5),
                                                    static_cast<std::uint8_t>(255 - i),
                                                    static_cast<std::uint8_t>(i * 3 + f)};
        }
        movie.frames.push_back(
            MakeFrame({fw::EncodeColor256(palette), fw::EncodeFliCopy(pixels, width, height)}));
    }
    return movie;
}

// Exports the movie as PNG pictures and as raw bytes and reads every picture back
// with Qt: each must hold its record's indices and colours (brightness 0 and contrast
// 1.0 show the raw colours).
void ExpectPngsMatchRaw(const test::TempDir& dir, const std::string& movie, std::size_t records,
                        int width, int height) {
    // The raw output is the reference, so its size is checked first: the pointers below step
    // through it by recordBytes without any further check. A failed ASSERT ends only this helper,
    // and the calling test goes on with its next case.
    const ExportRun raw = RunExport(dir, {"--raw", movie});
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::size_t recordBytes = static_cast<std::size_t>(width) * height + 768;
    ASSERT_EQ(raw.out.size(), records * recordBytes);

    const auto outDir = dir.Path() / "png";
    std::filesystem::remove_all(outDir);
    const ExportRun png = RunExport(dir, {movie, outDir.string()});
    ASSERT_EQ(png.status, 0) << png.err;
    ASSERT_EQ(FolderNames(outDir).size(), records);
    for (std::size_t record = 0; record < records; ++record) {
        SCOPED_TRACE(record);
        QImage image;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.png", record);
        ASSERT_TRUE(image.load(QString::fromStdString((outDir / name).string())));
        ASSERT_EQ(image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(image.size(), QSize(width, height));
        const std::uint8_t* bytes = raw.out.data() + record * recordBytes;
        // Differences are counted and reported once per picture. An expectation per pixel could
        // print 307200 messages for one bad 640 x 480 picture.
        int differences = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differences += image.pixelIndex(x, y) != bytes[y * width + x];
        EXPECT_EQ(differences, 0);
        ASSERT_EQ(image.colorCount(), 256);
        const std::uint8_t* palette = bytes + static_cast<std::size_t>(width) * height;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(image.color(i), qRgb(palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]))
                << i;
    }
}

// The filter type of an indexed PNG's first row: 0 none, 2 the row above.
int FirstRowFilter(const std::string& png) {
    const auto word = [&png](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<std::uint8_t>(png[at + i]);
        return value;
    };
    QByteArray packed, rows(4, '\0');
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + word(at)) {
        if (png.compare(at + 4, 4, "IHDR") == 0) {
            const std::uint32_t bytes = (1 + word(at + 8)) * word(at + 12);  // rows of 1 + width
            for (int i = 0; i < 4; ++i) rows[i] = static_cast<char>(bytes >> (24 - 8 * i));
        }
        if (png.compare(at + 4, 4, "IDAT") == 0)
            packed.append(png.data() + at + 8, static_cast<int>(word(at)));
    }
    const QByteArray inflated = qUncompress(rows + packed);
    return inflated.isEmpty() ? -1 : static_cast<std::uint8_t>(inflated[0]);
}

// Every picture of a movie, in order and with its own colours, at sizes down to one
// row or one column. A picture is written with the filter that makes it smaller:
// a gradient down the columns with the row above, noise unfiltered.
TEST(ExportTest, EveryPngHoldsItsRecordsPixelsAndColours) {
    test::TempDir dir;
    struct Case {
        std::uint16_t width, height;
        int frames;
    } cases[] = {{45, 31, 40}, {1, 1, 3}, {1, 70, 4}, {70, 1, 4}, {640, 480, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string movie = dir.Write("varied.flc", VariedMovie(c.width, c.height, c.frames));
        ExpectPngsMatchRaw(dir, movie, static_cast<std::size_t>(c.frames), c.width, c.height);
        if (c.frames > 16) {
            EXPECT_EQ(FirstRowFilter(ReadText(dir.Path() / "png/frame-0001.png")), 2);
            EXPECT_EQ(FirstRowFilter(ReadText(dir.Path() / "png/frame-0016.png")), 0);
        }
    }
}

// Runs the full comparison on a real movie of 320 x 200 pixels. The 385 records include the ring
// frame, and the test is skipped where the file is not installed.
TEST(ExportTest, EveryPngOfTheRealFliHoldsItsRecord) {
    const std::filesystem::path movie = std::filesystem::path(ZARVIN_SHARED_FLICS) / "a.fli";
    if (!std::filesystem::exists(movie)) GTEST_SKIP() << movie << " is absent";
    test::TempDir dir;
    ExpectPngsMatchRaw(dir, movie.string(), 385, 320, 200);
}

TEST(ExportTest, RealFliDecodesEndToEnd) {
    const std::filesystem::path movie = std::filesystem::path(ZARVIN_SHARED_FLICS) / "a.fli";
    if (!std::filesystem::exists(movie)) GTEST_SKIP() << movie << " is absent";
    test::TempDir dir;

    const ExportRun raw = RunExport(dir, {"--raw", movie.string()});
    ASSERT_EQ(raw.status, 0) << raw.err;
    constexpr std::size_t kRecordBytes = 320 * 200 + 768;
    // 385 * (64000 + 768) makes 24935680 bytes. The exact size shows that no record was dropped or
    // cut, and the pointers into this buffer below rely on it.
    ASSERT_EQ(raw.out.size(), 385 * kRecordBytes);
    // An unknown chunk type would give a warning, so an empty standard error shows that the
    // decoder knew each chunk of this movie.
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
    // Guards against two outputs that agree because both are blank: more than 1000 of the 64000
    // pixels must differ from the first one.
    EXPECT_GT(
        std::count_if(first, first + 64000, [first](std::uint8_t v) { return v != first[0]; }),
        1000);
    EXPECT_TRUE(std::all_of(first + 64000, first + kRecordBytes,
                            [](std::uint8_t c) { return c % 4 == 0; }));
}

}  // namespace
}  // namespace zarvin
