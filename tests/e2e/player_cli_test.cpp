// SPDX-License-Identifier: MIT
// Runs the zarvin player offscreen in a temporary directory with a command line or a
// script, and checks what a user can observe: the settings file it leaves, its exit
// status, how long it runs and that it ends on its own (a dialog would keep it open).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encoders.h"
#include "flic_writer.h"
#include "run_process.h"
#include "shared/cpu_dispatch.h"
#include "temp_dir.h"
#include "zarvin_version.h"

namespace zarvin {
namespace {

namespace fs = std::filesystem;
namespace fw = flicwriter;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Counted from the player's start. A player that a dialog holds open is killed after this time, so
// a hang becomes a failed `exited` check and not a stuck test.
constexpr auto kTimeout = std::chrono::seconds(30);

// Filled in by FinishPlayer. If the player could not be started, the initial values stay, so tests
// assert `exited` before they read the rest.
struct PlayerRun {
    bool exited = false;  // ended on its own within the time allowed
    // The signal tests expect 128 plus the signal's number here, so 143 for SIGTERM (15).
    int exitCode = -1;
    double seconds = 0;  // from start to end
    std::string out;
    std::string err;
};

// Standard input of the player: a file's bytes, or none at all (closed).
struct Input {
    // An empty string is still an open, empty file, where reading meets the end of file at once.
    // No value means that descriptor 0 itself is closed.
    std::optional<std::string> bytes;
};

// How the player is started, beyond its arguments: environment variables to set
// (a value) or to remove (none), and a program to start it through (run_on_xvfb.sh).
struct Launch {
    // Assigning a new list drops the offscreen default as well, so a launch that still needs it
    // has to name it again. NoDisplay relies on this to remove the variable.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment{
        {"QT_QPA_PLATFORM", "offscreen"}};
    // These words come before the player's path, so the program named here must run the words that
    // follow it and pass on their exit status.
    std::vector<std::string> wrapper;
};

// A player started and not yet waited for, and where its output goes.
struct StartedPlayer : test::StartedProcess {
    // Both paths lie in the test's temporary folder, so that folder has to outlive the call of
    // FinishPlayer that reads them.
    std::string outPath;
    std::string errPath;
};

// Starts the player in `dir`, in a process group of its own (so that a wrapper's
// children go with it when killed).
StartedPlayer StartPlayer(const test::TempDir& dir, const std::vector<std::string>& args,
                          const Input& input = {""}, const Launch& launch = {}) {
    test::ProcessSetup setup;
    setup.workDir = dir.Path();
    setup.environment = launch.environment;
    setup.ownGroup = true;
    // Output goes to files, so a player that writes a lot cannot block on a full pipe while nobody
    // reads. The names must begin with ".std", because Listing leaves such names out when it
    // compares folders.
    setup.outputPath = (dir.Path() / ".stdout").string();
    setup.errorPath = (dir.Path() / ".stderr").string();
    if (input.bytes) {
        setup.inputPath = (dir.Path() / ".stdin").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the player starts. Truncating matters because several tests run the
        // player more than once in the same folder.
        std::ofstream(setup.inputPath, std::ios::binary | std::ios::trunc) << *input.bytes;
    } else {
        setup.inputClosed = true;
    }
    // The order is wrapper, player, arguments. With the wrapper {"nohup"} and the argument
    // "/CLOSE" the process started is: nohup, the player's path, /CLOSE.
    std::vector<std::string> all = launch.wrapper;
    all.push_back(ZARVIN_PLAYER_EXE);
    all.insert(all.end(), args.begin(), args.end());
    StartedPlayer started;
    // StartProcess returns only the base part. It is assigned through a base reference, and the
    // two output paths, which the base does not have, are added afterwards.
    static_cast<test::StartedProcess&>(started) = test::StartProcess(std::move(all), setup);
    started.outPath = setup.outputPath;
    started.errPath = setup.errorPath;
    return started;
}

// Waits for a started player; one still running after `allowed` (counted from its
// start) is killed (exited stays false).
PlayerRun FinishPlayer(const StartedPlayer& player, std::chrono::milliseconds allowed = kTimeout) {
    PlayerRun run;
    // A negative pid means that no process was started. There is nothing to wait for, and the
    // caller sees `exited` false.
    if (player.pid < 0) return run;
    // Time the test has already spent counts against the allowance: with 40 s allowed and 15 s
    // spent waiting for a file event, 25 s are left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(player.start + allowed -
                                                                            Clock::now());
    // If the allowance has run out before this call, the difference is negative, so it is raised
    // to zero before it is passed on.
    const test::ProcessEnd end =
        test::FinishProcess(player, std::max(left, std::chrono::milliseconds(0)));
    run.exited = end.exited;
    run.exitCode = end.status;
    run.seconds = end.seconds;
    // Read only after FinishProcess has returned, so the text includes what the player wrote while
    // closing.
    run.out = test::ReadText(player.outPath);
    run.err = test::ReadText(player.errPath);
    return run;
}

// Starts the player in `dir` and waits for it; a player still running after
// `allowed` is killed (exited stays false).
PlayerRun RunPlayer(const test::TempDir& dir, const std::vector<std::string>& args,
                    const Input& input = {""}, std::chrono::milliseconds allowed = kTimeout,
                    const Launch& launch = {}) {
    return FinishPlayer(StartPlayer(dir, args, input, launch), allowed);
}

// Returns the raw bytes of the settings file. An empty result stands for no file, something that
// is not a regular file, or a file that cannot be opened.
Bytes Settings(const test::TempDir& dir) {
    // The test follows symbolic links, so a link to /dev/full counts as no regular file. Without
    // this check the read below would never end, since that device delivers zero bytes without
    // limit.
    if (!fs::is_regular_file(dir.Path() / "ZARVIN.CFG")) return {};
    std::ifstream in(dir.Path() / "ZARVIN.CFG", std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first seven bytes of the settings file: delay, brightness, contrast and Loop.
struct Stored {
    int delay;
    int brightness;
    // Contrast 1.0 is stored as 10. The command tests expect 1.25 to become 12 and 1.75 to become
    // 18, so a half goes to the even neighbour (12.5 to 12, 17.5 to 18).
    int contrastTenths;
    int loop;
    // Also lets a test compare the optional from StoredSettings directly with a Stored. An empty
    // optional equals no Stored, so a missing file fails such a check.
    friend bool operator==(const Stored&, const Stored&) = default;
};

// GoogleTest uses this to print both sides of a failed comparison. Without it the message would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << "{delay " << s.delay << ", brightness " << s.brightness << ", contrast "
               << s.contrastTenths << ", loop " << s.loop << "}";
}

// Decodes the settings file. The four bytes after the Loop byte hold the panel's left and top and
// are not returned, so tests that care about the position compare the bytes from Settings.
std::optional<Stored> StoredSettings(const test::TempDir& dir) {
    const Bytes bytes = Settings(dir);
    // A complete file has exactly 11 bytes: three two-byte numbers, the Loop byte and two more
    // two-byte numbers. Another length gives no value, so a partly written file cannot pass as a
    // good one.
    if (bytes.size() != 11) return std::nullopt;
    // The low byte comes first: 0xE8, 0x03 gives 232 + 3 * 256 = 1000. The shift binds tighter
    // than the "or", so no brackets are needed.
    return Stored{bytes[0] | bytes[1] << 8, bytes[2] | bytes[3] << 8, bytes[4] | bytes[5] << 8,
                  bytes[6]};
}

// What a run leaves behind when no command has changed a value before the close: delay 1000,
// brightness 0, contrast 1.0, Loop off.
constexpr Stored kAfterReset{1000, 0, 10, 0};

// A 16 x 16 movie of `frames` frames (plus the ring frame), `speed` ms per frame.
fw::Movie SmallMovie(int frames, std::int32_t speed) {
    // The playing time follows from both arguments: SmallMovie(10, 150) lasts about 10 * 150 ms =
    // 1.5 s. The timing tests derive their lower bounds from this.
    fw::Movie movie;
    movie.width = 16;
    movie.height = 16;
    movie.speed = speed;
    RawPalette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // No two entries are equal. Entry 7, the one the picture uses, is red 7, green 0, blue
        // 248.
        palette[i] = {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i)};
    }
    const std::vector<std::uint8_t> pixels(16 * 16, 7);
    fw::Frame first;
    first.chunks.push_back(fw::EncodeColor256(palette));
    first.chunks.push_back(fw::EncodeByteRun(pixels, 16, 16));
    movie.frames.push_back(first);
    // The frames after the first have no chunks, so the picture stays the same and they only take
    // up time. Tests that need an odd frame add chunks to one of these.
    for (int i = 1; i < frames; ++i) movie.frames.push_back({});
    movie.frames.push_back({});  // ring frame
    return movie;
}

// Compares all 11 bytes, because the position has to be checked as well: 0xE8, 0x03 is the delay
// 1000, 0x0A the contrast 1.0, and the last four bytes are left 0 and top 0.
TEST(PlayerCommandLine, CloseWritesTheSettingsAfterTheReset) {
    test::TempDir dir;
    const PlayerRun run = RunPlayer(dir, {"/CLOSE"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Settings(dir),
              (Bytes{0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(PlayerCommandLine, CommandsLeaveTheirValuesInTheSettingsFile) {
    // The rows cover limits (delay 5000 becomes 1000, brightness 300 becomes 255, contrast 30
    // becomes 25.0, negative values become 0), text that is no number, and spelling. In "/DELAY",
    // "/LOOPON" the second token is taken as the delay's value, so Loop stays off.
    const struct {
        std::vector<std::string> args;
        Stored stored;
    } cases[] = {
        {{"/DELAY", "250"}, {250, 0, 10, 0}},
        {{"/DELAY", "5000"}, {1000, 0, 10, 0}},
        {{"-delay", "0"}, {0, 0, 10, 0}},
        {{"/DELAY", "-7"}, {0, 0, 10, 0}},
        {{"/DELAY", "/LOOPON"}, {1000, 0, 10, 0}},
        {{"/BRIGHTNESS", "$FF"}, {1000, 255, 10, 0}},
        {{"/BRIGHTNESS", "300"}, {1000, 255, 10, 0}},
        {{"/BRIGHTNESS", "-5"}, {1000, 0, 10, 0}},
        {{"/BRIGHTNESS", "12x"}, {1000, 0, 10, 0}},
        {{"/CONTRAST", "1.25"}, {1000, 0, 12, 0}},
        {{"/CONTRAST", "1.75"}, {1000, 0, 18, 0}},
        {{"/CONTRAST", "30"}, {1000, 0, 250, 0}},
        {{"/CONTRAST", "-1"}, {1000, 0, 0, 0}},
        {{"/CONTRAST", "abc"}, {1000, 0, 10, 0}},
        {{"/CONTRAST", ".5"}, {1000, 0, 5, 0}},
        {{"/CONTRAST", "1E8"}, {1000, 0, 250, 0}},
        {{"/LOOPON"}, {1000, 0, 10, 1}},
        {{"/LOOPON", "/LOOPOFF"}, {1000, 0, 10, 0}},
        {{"/LOOPONX", "/ LOOPON"}, {1000, 0, 10, 0}},
        {{"/MAXPALON", "/TITLEOFF", "/ONTOPON", "/WINMAX", "/WINNORMAL", "/LOOPON"},
         {1000, 0, 10, 1}},
    };
    for (const auto& c : cases) {
        // A new folder for each row. In a shared one, a player that wrote nothing could pass on
        // the file left by the row before.
        test::TempDir dir;
        std::vector<std::string> args = c.args;
        // Without CLOSE the player would stay open until the time limit, and no settings would be
        // written to compare.
        args.push_back("/CLOSE");
        const PlayerRun run = RunPlayer(dir, args);
        ASSERT_TRUE(run.exited) << c.args.front() << " " << run.err;
        // Malformed values and unknown commands are in the table too, and they must not make the
        // run a failed one.
        EXPECT_EQ(run.exitCode, 0) << c.args.front();
        EXPECT_EQ(StoredSettings(dir), c.stored) << c.args.front() << " " << c.args.back();
    }
}

// The file's first seven bytes return to the reset values, while the last four come back
// unchanged: 0x40 is left 64 and 0x30 is top 48.
TEST(PlayerCommandLine, SettingsFromTheFileAreResetButThePositionIsKept) {
    test::TempDir dir;
    // Delay 100, brightness 50, contrast 2.0, Loop on, left 64, top 48.
    dir.Write("ZARVIN.CFG",
              Bytes{0x64, 0x00, 0x32, 0x00, 0x14, 0x00, 0x01, 0x40, 0x00, 0x30, 0x00});
    const PlayerRun run = RunPlayer(dir, {"/CLOSE"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(Settings(dir),
              (Bytes{0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x40, 0x00, 0x30, 0x00}));
}

TEST(PlayerCommandLine, ShortSettingsFileStillStartsAndTakesDefaultsForTheRest) {
    test::TempDir dir;
    // Nine bytes end right after the left position. The 64 stored there must survive, the absent
    // top becomes 0, and the player writes a full file of 11 bytes again.
    dir.Write("ZARVIN.CFG", Bytes{0x64, 0x00, 0x32, 0x00, 0x14, 0x00, 0x01, 0x40, 0x00});
    const PlayerRun run = RunPlayer(dir, {"/CLOSE"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Settings(dir),
              (Bytes{0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
}

TEST(PlayerCommandLine, UnreadableMoviesShowNothingAndTheRunGoesOn) {
    test::TempDir dir;
    dir.Write("notflic.flc", Bytes(300, 0x41));
    dir.Write("short.fli", Bytes(20, 0));
    // Puts the ways of naming an unusable file in one run: a bare name, PLAYFILE, PLAY and a
    // script. The brightness command comes after them to show that the run got that far.
    const PlayerRun run =
        RunPlayer(dir, {"missing.flc", "/PLAYFILE", "notflic.flc", "/PLAY", "short.fli",
                        "!nothere.txt", "/BRIGHTNESS", "9", "/CLOSE"});
    ASSERT_TRUE(run.exited) << "a dialog kept the player open " << run.err;
    // Every skipped movie makes the run a failed one, and each says why on a line.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(StoredSettings(dir), (Stored{1000, 9, 10, 0}));
    EXPECT_NE(run.err.find("zarvin: missing.flc: No such file or directory\n"), std::string::npos)
        << run.err;
    // The text searched for stops before the reason in brackets, so this test leaves the exact
    // reason open. The batch test below checks it in full.
    EXPECT_NE(run.err.find("zarvin: notflic.flc: not a FLIC file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zarvin: short.fli: not a FLIC file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("zarvin: !nothere.txt: No such file or directory\n"), std::string::npos)
        << run.err;
}

TEST(PlayerCommandLine, MoviesPlayToTheirEndBeforeTheNextToken) {
    // Ten frames at 150 ms: a playback lasts about 1.5 s at the movie's own speed.
    test::TempDir dir;
    fs::create_directory(dir.Path() / "demo");
    dir.Write("demo/Movie.flc", SmallMovie(10, 150));
    const struct {
        std::vector<std::string> args;
        // A little below the nominal time: 1.4 for one playback of 1.5 s and 2.8 for two. Start-up
        // time and a busy machine can only add to the measured time, so a lower bound does not
        // fail because of load.
        double minimum;  // seconds
    } cases[] = {
        {{"/PLAY", "demo/Movie.flc"}, 1.4},
        {{"/PLAYFILE", "DEMO/MOVIE.FLC"}, 1.4},
        {{"demo/movie.flc"}, 1.4},
        {{"demo/Movie.flc", "/PLAY", "demo/Movie.flc"}, 2.8},
    };
    for (const auto& c : cases) {
        // The rows also spell the name in other cases than the file "demo/Movie.flc" has, in its
        // folder part too. The minimum time proves that the movie was found and played.
        std::vector<std::string> args = c.args;
        args.push_back("/CLOSE");
        const PlayerRun run = RunPlayer(dir, args);
        ASSERT_TRUE(run.exited) << c.args.front() << " " << run.err;
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_GE(run.seconds, c.minimum) << c.args.front() << " " << c.args.back();
    }
    // Without delay the same movie plays to its end too. (How much faster it is, is a
    // matter of wall time, which a loaded machine stretches: not tested here.)
    const PlayerRun fast = RunPlayer(dir, {"/DELAY", "0", "/PLAY", "demo/Movie.flc", "/CLOSE"});
    ASSERT_TRUE(fast.exited) << fast.err;
    EXPECT_EQ(fast.exitCode, 0);
}

// Whether the wait sleeps rather than spins is measured by zarvin-measure-playback.
TEST(PlayerCommandLine, WaitLastsItsTime) {
    test::TempDir dir;
    const PlayerRun run = RunPlayer(dir, {"/WAIT", "1500", "/CLOSE"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    // Only a lower bound is checked, since starting and closing the player add time of their own.
    EXPECT_GE(run.seconds, 1.5);
}

TEST(PlayerCommandLine, TokensAfterCloseAreStillCarriedOut) {
    test::TempDir dir;
    // CLOSE does not cut the token list short: the WAIT after it still has to take its second, and
    // only then may the process end.
    const PlayerRun run = RunPlayer(dir, {"/CLOSE", "/WAIT", "1000", "/BRIGHTNESS", "77"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.seconds, 1.0);
    // The settings are written when the control panel closes, before the later tokens.
    EXPECT_EQ(StoredSettings(dir), kAfterReset);
}

TEST(PlayerScript, LinesAreTokens) {
    // Each row ends its script with CLOSE, so that the settings are written. An empty line after
    // "/DELAY" is taken as its value and gives the default 1000; empty lines where a command is
    // expected are skipped.
    const struct {
        const char* what;
        std::string script;
        Stored stored;
        // Only a row that differs needs to give this. It is the last one, where the line with the
        // leading blank counts as a movie that could not be played.
        int exitCode = 0;
    } cases[] = {
        {"CR LF", "/BRIGHTNESS\r\n$ff\r\n/loopon\r\n/CLOSE\r\n", {1000, 255, 10, 1}},
        {"CR alone", "/CONTRAST\r1.75\r/CLOSE", {1000, 0, 18, 0}},
        {"LF alone", "/LOOPON\n/BRIGHTNESS\n7\n/CLOSE\n", {1000, 7, 10, 1}},
        {"LF, CR LF and CR mixed", "/LOOPON\n/BRIGHTNESS\r\n7\r/CLOSE", {1000, 7, 10, 1}},
        {"byte-order mark", "\xEF\xBB\xBF/BRIGHTNESS\r\n7\r\n/CLOSE\r\n", {1000, 7, 10, 0}},
        {"empty LF lines", "\n\n/DELAY\n\n/CLOSE\n", kAfterReset},
        {"empty lines", "\r\n\r\n/DELAY\r\n\r\n/CLOSE\r\n", kAfterReset},
        {"value with a trailing blank", "/DELAY\r\n100 \r\n/CLOSE\r\n", kAfterReset},
        {"command with its value on the line", "/DELAY 100\r\n/CLOSE\r\n", kAfterReset},
        // " /LOOPON" is a movie name, and no such movie can be played.
        {"blank before a command", "/DELAY\r\n10\r\n /LOOPON\r\n/CLOSE\r\n", {10, 0, 10, 0}, 1},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The script is written byte by byte, so the line ends and the byte-order mark reach the
        // player exactly as the row spells them.
        dir.Write("script.txt", Bytes(c.script.begin(), c.script.end()));
        // The tokens after the script's name must leave no trace. The "CR alone" row shows it: its
        // script sets neither value, and brightness 0 and Loop off are still expected.
        const PlayerRun run = RunPlayer(dir, {"!script.txt", "/LOOPON", "/BRIGHTNESS", "1"});
        ASSERT_TRUE(run.exited) << c.what << " " << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(StoredSettings(dir), c.stored) << c.what;
    }
}

TEST(PlayerScript, CtrlZEndsTheScript) {
    test::TempDir dir;
    // The escape \x1a ends at the slash because a slash is no hexadecimal digit. If the next
    // character were a digit or a letter from A to F, the compiler would take it into the escape.
    const std::string script = "/BRIGHTNESS\r\n5\r\n/CLOSE\r\n\x1a/WAIT\r\n20000\r\n";
    dir.Write("script.txt", Bytes(script.begin(), script.end()));
    // The limit of 15 s is shorter than the 20 s WAIT behind the Ctrl-Z. If that WAIT were carried
    // out, the player would be killed and `exited` would be false.
    const PlayerRun run = RunPlayer(dir, {"!script.txt"}, {""}, std::chrono::seconds(15));
    ASSERT_TRUE(run.exited) << "the lines after Ctrl-Z were carried out";
    EXPECT_EQ(StoredSettings(dir), (Stored{1000, 5, 10, 0}));
}

TEST(PlayerScript, FromStandardInput) {
    test::TempDir dir;
    // An exclamation mark with no name after it takes the script from standard input, and the same
    // line rules hold there as in a file.
    const PlayerRun run = RunPlayer(dir, {"!"}, {"/BRIGHTNESS\r\n42\r\n/LOOPON\r\n/CLOSE\r\n"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StoredSettings(dir), (Stored{1000, 42, 10, 1}));
}

TEST(PlayerScript, EmptyScriptLeavesThePlayerOpen) {
    // Only the reset runs: nothing closes the player, and nothing is written.
    test::TempDir dir;
    dir.Write("empty.txt", Bytes{});
    // The player is expected to stay open, so this test always uses up its whole allowance, which
    // is why it is short. The CLOSE after the script's name must not be carried out.
    const PlayerRun run =
        RunPlayer(dir, {"!empty.txt", "/CLOSE"}, {""}, std::chrono::milliseconds(2500));
    EXPECT_FALSE(run.exited);
    // The settings are written on closing, and this player was killed instead.
    EXPECT_TRUE(Settings(dir).empty());
}

// ---------------------------------------------------------------- unattended runs

constexpr auto kFewSeconds = std::chrono::seconds(10);

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of ours ("zarvin: ...") on standard error.
std::vector<std::string> OurLines(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        // A last line without a line feed reaches to the end of the text.
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. Lines from Qt or from a wrapper are dropped here.
        if (line.rfind("zarvin: ", 0) == 0) lines.push_back(line);
        // Skips the line feed. After an unfinished last line this lies one past the text's size,
        // and the loop ends.
        start = end + 1;
    }
    return lines;
}

// Cuts off the last 40 bytes, so the file still begins as a movie but its frames end too early.
// The written movie must be at least 40 bytes long; otherwise the unsigned subtraction would wrap
// and the resize would throw.
fw::Bytes Truncated(const fw::Movie& movie) {
    fw::Bytes bytes = fw::Write(movie);
    bytes.resize(bytes.size() - 40);
    return bytes;
}

TEST(PlayerUnattended, BadMoviesEndABatchRunAtOnceWithTheReason) {
    test::TempDir dir;
    dir.Write("short.flc", Truncated(SmallMovie(3, 10)));
    dir.Write("notflic.flc", Bytes(300, 0x41));
    fw::Movie empty = SmallMovie(1, 10);
    // Only the size in the header is made empty; the frames still hold the data of a 16 x 16
    // picture. The movie must therefore be refused because of its size.
    empty.width = empty.height = 0;
    dir.Write("empty.flc", empty);
    // In the contrast row the value out of range ends the run by itself: short.flc after it is cut
    // short too, but no line about it may appear.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"/PLAYFILE", "short.flc"}, "zarvin: short.flc: Read beyond end of file"},
        {{"/PLAY", "short.flc"}, "zarvin: short.flc: Read beyond end of file"},
        {{"short.flc"}, "zarvin: short.flc: Read beyond end of file"},
        {{"/PLAYFILE", "notflic.flc"}, "zarvin: notflic.flc: not a FLIC file (wrong magic number)"},
        {{"/PLAY", "missing.flc"}, "zarvin: missing.flc: No such file or directory"},
        {{"/PLAY", "empty.flc"}, "zarvin: empty.flc: picture empty (0 x 0 pixels)"},
        {{"/PLAYFILE", "empty.flc"}, "zarvin: empty.flc: picture empty (0 x 0 pixels)"},
        {{"/CONTRAST", "-1e38", "/PLAY", "short.flc"},
         "zarvin: \"/CONTRAST\": \"-1e38\" is out of range"},
    };
    // A batch run closes the player itself, so the outcome must be the same with and without a
    // CLOSE at the end.
    for (const bool withClose : {true, false}) {
        for (const auto& c : cases) {
            std::vector<std::string> args{"--batch", "/DELAY", "0"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (withClose) args.push_back("/CLOSE");
            const PlayerRun run = RunPlayer(dir, args, {""}, kFewSeconds);
            ASSERT_TRUE(run.exited) << c.line << ": the player waited " << run.err;
            EXPECT_EQ(run.exitCode, 1) << c.line;
            // Compares the whole list, so a reason that is missing, given twice or joined by a
            // second one fails as well.
            EXPECT_EQ(OurLines(run.err), std::vector<std::string>{c.line}) << run.err;
            EXPECT_EQ(run.out, "");
            // Closed as CLOSE closes: the settings were written.
            EXPECT_EQ(StoredSettings(dir), (Stored{0, 0, 10, 0})) << c.line;
            // The folder is shared by the whole test. A file left here would let the next run pass
            // the settings check without having written anything.
            fs::remove(dir.Path() / "ZARVIN.CFG");
        }
    }
}

TEST(PlayerUnattended, OffscreenPlatformNeverWaitsForADialog) {
    // No --batch: the dialogs themselves are not shown where nobody can see them. The
    // unknown-chunk prompt takes Ignore, and the run goes on to its CLOSE.
    test::TempDir dir;
    fw::Movie movie = SmallMovie(3, 10);
    // Adds a chunk of a type the player does not know to the second frame, so the question comes
    // up in the middle of a playback that has already begun.
    movie.frames[1].chunks.push_back(fw::Chunk{27, {1, 2}, {}});
    dir.Write("odd.flc", movie);
    for (const char* command : {"/PLAY", "/PLAYFILE"}) {
        const PlayerRun run =
            RunPlayer(dir, {"/DELAY", "0", command, "odd.flc", "/CLOSE"}, {""}, kFewSeconds);
        ASSERT_TRUE(run.exited) << command << ": the prompt waited " << run.err;
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_EQ(OurLines(run.err),
                  std::vector<std::string>{"zarvin: odd.flc: unknown chunk type 27, ignored"});
    }
    // PLAY without a name: the open dialog is cancelled, and the run counts it as skipped.
    const PlayerRun run = RunPlayer(dir, {"!"}, {"/PLAY\r\n\r\n/CLOSE\r\n"}, kFewSeconds);
    ASSERT_TRUE(run.exited) << "the open dialog waited " << run.err;
    EXPECT_EQ(run.exitCode, 1);
    // Only the number of lines is fixed here, not the wording.
    EXPECT_EQ(OurLines(run.err).size(), 1u) << run.err;
}

TEST(PlayerUnattended, GoodRunIsSilentAndSucceeds) {
    test::TempDir dir;
    dir.Write("good.flc", SmallMovie(3, 10));
    // Two ways to play follow each other, PLAY and the bare name. The run has no CLOSE, so the
    // settings checked below also show that the batch run closed the player.
    const PlayerRun batch =
        RunPlayer(dir, {"--batch", "/PLAY", "good.flc", "good.flc"}, {""}, kFewSeconds);
    ASSERT_TRUE(batch.exited) << batch.err;
    EXPECT_EQ(batch.exitCode, 0);
    EXPECT_EQ(batch.err, "") << "not even Qt's platform messages in a batch run";
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(StoredSettings(dir), kAfterReset) << "the batch run closed as CLOSE does";

    const PlayerRun plain = RunPlayer(dir, {"/PLAYFILE", "good.flc", "/CLOSE"});
    ASSERT_TRUE(plain.exited) << plain.err;
    EXPECT_EQ(plain.exitCode, 0);
    // Without --batch only our own lines must be absent, since Qt may write messages of its own to
    // standard error.
    EXPECT_TRUE(OurLines(plain.err).empty()) << plain.err;
}

TEST(PlayerUnattended, UnknownCommandsAndBadNumbersAreWarningsOnly) {
    test::TempDir dir;
    // The last command has no token after it at all and is treated like one with an empty value,
    // as the "/BRIGHTNESS" line below shows.
    const PlayerRun run = RunPlayer(
        dir, {"--batch", "/FOO", "/delay", "abc", "/CONTRAST", "x", "/WAIT", "", "/BRIGHTNESS"},
        {""}, kFewSeconds);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    // The warnings come in the order of the tokens and quote the command as typed, so "/delay"
    // stays in lower case. Each names the value used in its place.
    EXPECT_EQ(OurLines(run.err), (std::vector<std::string>{
                                     "zarvin: unknown command \"/FOO\"",
                                     "zarvin: \"/delay\": \"abc\" is not a number, using 1000",
                                     "zarvin: \"/CONTRAST\": \"x\" is not a number, using 1.0",
                                     "zarvin: \"/WAIT\": \"\" is not a number, using 0",
                                     "zarvin: \"/BRIGHTNESS\": \"\" is not a number, using 0",
                                 }));
}

TEST(PlayerUnattended, UnknownChunkIsIgnoredAndReportedOncePerMovie) {
    test::TempDir dir;
    fw::Movie movie = SmallMovie(4, 10);
    // Four frames and the ring frame all carry the unknown chunk, five in total, yet each playback
    // may report it only once. Two playbacks therefore give two lines.
    for (fw::Frame& frame : movie.frames) frame.chunks.push_back(fw::Chunk{27, {1, 2}, {}});
    dir.Write("odd.flc", movie);
    const PlayerRun run =
        RunPlayer(dir, {"--batch", "/PLAY", "odd.flc", "/PLAY", "odd.flc"}, {""}, kFewSeconds);
    ASSERT_TRUE(run.exited) << "the prompt waited " << run.err;
    EXPECT_EQ(run.exitCode, 0) << "an ignored chunk is no failure";
    EXPECT_EQ(OurLines(run.err), (std::vector<std::string>{
                                     "zarvin: odd.flc: unknown chunk type 27, ignored",
                                     "zarvin: odd.flc: unknown chunk type 27, ignored",
                                 }));
}

TEST(PlayerUnattended, TooManyChunksRejectsTheMovieForEveryWayOfPlayingIt) {
    test::TempDir dir;
    fw::Movie movie = SmallMovie(2, 10);
    // One chunk more than the 100 allowed. They are empty and sit in the second frame, so a check
    // of the first frame alone would let the movie through.
    for (int i = 0; i < 101; ++i) movie.frames[1].chunks.push_back(fw::Chunk{18, {}, {}});
    dir.Write("many.flc", movie);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"/PLAY", "many.flc"}, {"/PLAYFILE", "many.flc"}, {"many.flc"}}) {
        std::vector<std::string> all{"--batch", "/DELAY", "0"};
        all.insert(all.end(), args.begin(), args.end());
        const PlayerRun run = RunPlayer(dir, all, {""}, kFewSeconds);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(OurLines(run.err),
                  std::vector<std::string>{"zarvin: many.flc: more than 100 chunks in a frame"});
    }
}

TEST(PlayerUnattended, ClosedStandardInputIsReportedNotReadFromAnotherDescriptor) {
    test::TempDir dir;
    // With descriptor 0 closed, the next file the process opens gets that number. Reading
    // descriptor 0 unchecked could then return the bytes of some unrelated file, so the player
    // must report EBADF instead.
    const PlayerRun run = RunPlayer(dir, {"--batch", "!"}, {std::nullopt}, kFewSeconds);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(OurLines(run.err), std::vector<std::string>{"zarvin: standard input: I/O error " +
                                                          std::to_string(EBADF)});
}

TEST(PlayerUnattended, TypedSpellingOfAMovieNameWins) {
    test::TempDir dir;
    // Two files whose names differ only in case, which needs a file system that tells them apart.
    // The exit status shows which one was opened: only the lower-case file is a movie.
    dir.Write("m.flc", SmallMovie(2, 10));
    dir.Write("M.FLC", Bytes(300, 0x41));  // no movie
    const PlayerRun typed = RunPlayer(dir, {"--batch", "/PLAY", "m.flc"}, {""}, kFewSeconds);
    ASSERT_TRUE(typed.exited) << typed.err;
    EXPECT_EQ(typed.exitCode, 0) << typed.err;
    const PlayerRun upper = RunPlayer(dir, {"--batch", "/PLAY", "M.flc"}, {""}, kFewSeconds);
    ASSERT_TRUE(upper.exited) << upper.err;
    EXPECT_EQ(upper.exitCode, 1) << "M.flc does not exist; the upper-cased M.FLC is opened";
}

TEST(PlayerCommandLine, EveryCloseWritesTheSettings) {
    // In the first row the second CLOSE has to replace the 4 by the 9. In the second row the 9
    // comes after the only CLOSE and is never stored.
    const struct {
        std::vector<std::string> args;
        int brightness;
    } cases[] = {
        {{"/BRIGHTNESS", "4", "/CLOSE", "/BRIGHTNESS", "9", "/CLOSE"}, 9},
        {{"/BRIGHTNESS", "4", "/CLOSE", "/BRIGHTNESS", "9"}, 4},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const PlayerRun run = RunPlayer(dir, c.args, {""}, kFewSeconds);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(StoredSettings(dir), (Stored{1000, c.brightness, 10, 0}));
    }
}

// The names in a folder, the player's own standard streams left out.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Matches .stdin, .stdout and .stderr, which StartPlayer puts into the same folder.
        if (name.rfind(".std", 0) != 0) names.push_back(name);
    }
    // A directory is listed in no fixed order, so the names are sorted before they can be
    // compared. Capitals come before small letters: "ZARVIN.CFG" stands before "store".
    std::sort(names.begin(), names.end());
    return names;
}

// Counts overlapping matches too, since each search resumes one character after the last match:
// "aa" is found twice in "aaa". The parts searched for here cannot overlap themselves.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Root writes anywhere: a player that must meet the permissions runs as nobody then.
void RunAsNobody(Launch& launch) {
    // An ordinary user is already bound by the permissions, so the launch stays as it is.
    if (::geteuid() == 0) {
        // 65534 is the usual number of the user nobody. The supplementary groups are dropped as
        // well, since one of root's groups might still give access. This replaces a wrapper set
        // earlier.
        launch.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
}

// Runs the player in a tmpfs of 8 KiB mounted over `dir`/disk in a mount namespace of
// its own, the disk full but for what `prepare` (a shell command run there first)
// leaves; afterwards the disk's listing and settings file are copied into `dir`
// (listing, ZARVIN.CFG), as the disk goes with the namespace. Needs root.
void OnFullDisk(Launch& launch, const std::string& prepare) {
    // The filler writes up to 64 KiB to a disk of 8 KiB, so it runs out of space; "true" hides
    // that expected failure from the && chain. The player's status is saved before the listing and
    // the copy, because these would overwrite it, and is handed on at the end.
    const std::string script =
        "mount -t tmpfs -o size=8k,nr_inodes=16 tmpfs disk && cd disk && " + prepare +
        " && { head -c 65536 /dev/zero > .fill 2>/dev/null; true; } && \"$@\"; status=$?; "
        "ls -A | grep -v '^\\.fill$' > ../listing; "
        "if [ -e ZARVIN.CFG ]; then cp ZARVIN.CFG ..; fi; exit $status";
    // The last "sh" becomes $0 of the script. The player's path and arguments, which StartPlayer
    // appends, then form "$@". Private propagation keeps the mount out of the rest of the system.
    launch.wrapper = {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"};
}

TEST(PlayerCommandLine, SettingsFileThatCannotBeWrittenIsLeftAsItWasAndReportedOnce) {
    // The player still closes on its own (no message waits for a person), says once on
    // standard error why the settings are lost, fails, and leaves what was there
    // before: the previous file's bytes, or no file, and no temporary file beside it.
    const Bytes earlier{0x64, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x01, 0x05, 0x00, 0x06, 0x00};
    const struct {
        const char* what;
        // Sets up the folder for one case and may also give the launch a wrapper. It runs before
        // the state to compare with is recorded.
        std::function<void(const test::TempDir&, Launch&)> prepare;
        std::string reason;
        // Without root such a case is passed over and the test is marked as skipped at its end.
        bool root = false;  // needs root (a mount namespace)
    } cases[] = {
        {"a folder in the file's place",
         [](const test::TempDir& dir, Launch&) { fs::create_directory(dir.Path() / "ZARVIN.CFG"); },
         "Is a directory"},
        {"a full device",
         [](const test::TempDir& dir, Launch& launch) {
             // /dev/full can be opened for writing, but each write fails for lack of space. The
             // failure therefore comes at the write and not at the open.
             fs::create_symlink("/dev/full", dir.Path() / "ZARVIN.CFG");
             // Nobody may create files in /dev: a player that took the device for a
             // file to replace fails rather than replacing it.
             fs::permissions(dir.Path(),
                             fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
             RunAsNobody(launch);
         },
         "No space left on device"},
        {"a read-only folder",
         [&](const test::TempDir& dir, Launch& launch) {
             // The file has to be written before the folder loses its write permission.
             dir.Write("ZARVIN.CFG", earlier);
             fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
             RunAsNobody(launch);
         },
         "Permission denied"},
        {"a read-only file in a writable folder",
         [&](const test::TempDir& dir, Launch& launch) {
             dir.Write("ZARVIN.CFG", earlier);
             fs::permissions(dir.Path() / "ZARVIN.CFG", fs::perms::owner_read |
                                                            fs::perms::group_read |
                                                            fs::perms::others_read);
             // Everyone may create and rename files in this folder, so replacing the settings by a
             // new file would succeed. The case demands that the read-only mark on the old file is
             // respected all the same.
             fs::permissions(dir.Path(), fs::perms::all);
             RunAsNobody(launch);
         },
         "Permission denied"},
        {"a full disk, no file before",
         [](const test::TempDir& dir, Launch& launch) {
             // The mount needs an existing folder to cover.
             fs::create_directory(dir.Path() / "disk");
             // The command is joined into a chain with &&, so an empty text would be a syntax
             // error; "true" does nothing and succeeds.
             OnFullDisk(launch, "true");
         },
         "No space left on device", true},
        {"a full disk and a file before",
         [&](const test::TempDir& dir, Launch& launch) {
             fs::create_directory(dir.Path() / "disk");
             // Writes the same 11 bytes as `earlier`. The letter d is 0x64, and the octal \014 is
             // 0x0C. It runs before the disk is filled, while there is still room.
             OnFullDisk(launch,
                        "printf 'd\\000\\007\\000\\014\\000\\001\\005\\000\\006\\000' "
                        "> ZARVIN.CFG");
         },
         "No space left on device", true},
    };
    // --batch closes the player itself after the run, here after CLOSE has done so.
    const std::vector<std::string> commandLines[] = {{"/BRIGHTNESS", "5", "/CLOSE"},
                                                     {"--batch", "/BRIGHTNESS", "5", "/CLOSE"}};
    bool skipped = false;
    for (const auto& c : cases) {
        if (c.root && ::geteuid() != 0) {
            // Skipping ends the test function at once, so it is only noted here and done after the
            // remaining cases have run.
            skipped = true;
            continue;
        }
        for (const std::vector<std::string>& args : commandLines) {
            const std::string what = std::string(c.what) + ", " + args.front();
            test::TempDir dir;
            Launch launch;
            c.prepare(dir, launch);
            // Taken after the preparation and before the player starts: this is exactly the state
            // that the player must leave behind.
            const Bytes before = Settings(dir);
            const std::vector<std::string> listed = Listing(dir.Path());
            const PlayerRun run = RunPlayer(dir, args, {""}, kTimeout, launch);
            // Gives the owner full access again, so that the folder can be read below and removed
            // at the end of the test.
            fs::permissions(dir.Path(), fs::perms::owner_all);
            ASSERT_TRUE(run.exited) << what << ": a message kept the player open " << run.err;
            EXPECT_EQ(run.exitCode, 1) << what;
            // The batch command line closes the player twice, by CLOSE and at the end of the run,
            // and the reason may still appear only once.
            EXPECT_EQ(Count(run.err, "zarvin: ZARVIN.CFG: " + c.reason + "\n"), 1u)
                << what << ": " << run.err;
            EXPECT_EQ(Count(run.err, "zarvin:"), 1u) << what << ": " << run.err;
            if (c.root) {
                // What the full disk held when the player had gone.
                const std::string disk = test::ReadText(dir.Path() / "listing");
                // `what` is a plain character pointer. Making one side a std::string compares the
                // text and not the two addresses.
                const bool hadFile = c.what == std::string("a full disk and a file before");
                EXPECT_EQ(disk, hadFile ? "ZARVIN.CFG\n" : "") << what;
                // This is the copy that the wrapper's script brought out of the disk, since the
                // disk itself is gone by now.
                EXPECT_EQ(Settings(dir), hadFile ? earlier : Bytes{}) << what;
            } else {
                EXPECT_EQ(Settings(dir), before) << what;
                // Finds a temporary file that the player failed to remove after the write went
                // wrong.
                EXPECT_EQ(Listing(dir.Path()), listed) << what;
            }
        }
    }
    if (skipped) GTEST_SKIP() << "the full disks need root, for a mount namespace";
}

TEST(PlayerCommandLine, SettingsAreWrittenThroughSymbolicLinksIntoTheFileTheyName) {
    // The link stays a link; the file it ends at (through a chain, relative or absolute,
    // or not yet there) gets the 11 bytes and keeps its permissions; no temporary file
    // is left in either folder.
    const struct {
        const char* what;
        // A leading "@" in the second part stands for the test's folder, whose path is known only
        // at run time.
        std::vector<std::pair<std::string, std::string>> links;  // link, what it names
        bool earlier;  // the file at the end exists before
    } cases[] = {
        {"a relative link into another folder", {{"ZARVIN.CFG", "store/real.cfg"}}, true},
        {"an absolute link", {{"ZARVIN.CFG", "@/store/real.cfg"}}, true},
        {"a chain of two links", {{"ZARVIN.CFG", "store/step"}, {"store/step", "real.cfg"}}, true},
        {"a link to a file not yet there", {{"ZARVIN.CFG", "store/real.cfg"}}, false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        fs::create_directory(dir.Path() / "store");
        if (c.earlier) {
            // Twenty bytes are more than the 11 to be written. Writing over the front without
            // shortening the file would leave 20 bytes, and the comparison below would fail.
            dir.Write("store/real.cfg", Bytes(20, 0));
            // Readable and writable by the owner only, which differs from the usual mode of a new
            // file, so permissions lost in the rewrite are noticed.
            fs::permissions(dir.Path() / "store/real.cfg",
                            fs::perms::owner_read | fs::perms::owner_write);
        }
        for (const auto& [link, target] : c.links) {
            // "@/store/real.cfg" becomes the folder's path followed by "/store/real.cfg"; other
            // targets are used as they stand.
            const std::string named =
                target[0] == '@' ? (dir.Path().string() + target.substr(1)) : target;
            // A relative target counts from the folder the link is in. "store/step" naming
            // "real.cfg" therefore leads to store/real.cfg.
            fs::create_symlink(named, dir.Path() / link);
        }
        const PlayerRun run = RunPlayer(dir, {"/BRIGHTNESS", "5", "/CLOSE"});
        ASSERT_TRUE(run.exited) << c.what << ": " << run.err;
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        for (const auto& [link, target] : c.links) {
            // Looks at the link itself without following it, so a link replaced by a regular file
            // is caught.
            EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << c.what << ": " << link;
        }
        std::ifstream in(dir.Path() / "store/real.cfg", std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes, (Bytes{0xE8, 0x03, 0x05, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}))
            << c.what;
        if (c.earlier) {
            EXPECT_EQ(fs::status(dir.Path() / "store/real.cfg").permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << c.what;
        }
        std::vector<std::string> store{"real.cfg"};
        // In the chain case the second link lies in the same folder as the file and belongs in the
        // listing.
        if (c.links.size() == 2) store = {"real.cfg", "step"};
        EXPECT_EQ(Listing(dir.Path() / "store"), store) << c.what;
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"ZARVIN.CFG", "store"})) << c.what;
    }
}

TEST(PlayerCommandLine, AbsolutePathsArePlayed) {
    // Ten frames at 100 ms: about a second when played.
    test::TempDir dir;
    dir.Write("Intro Movie.flc", SmallMovie(10, 100));
    // An absolute path begins with a slash, as commands do, and this one also holds a blank. It
    // must still be taken as one movie name.
    const std::string movie = (dir.Path() / "Intro Movie.flc").string();
    const std::string missing = (dir.Path() / "typo.flc").string();
    const PlayerRun run = RunPlayer(dir, {movie, "/CLOSE"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Ten frames of 100 ms take 1 s, and the bound leaves a tenth of a second of slack.
    EXPECT_GE(run.seconds, 0.9) << "the movie was not played";
    EXPECT_FALSE(Contains(run.err, "zarvin:")) << run.err;

    // In a script the same; a path that names nothing is a movie that cannot be opened.
    const PlayerRun script = RunPlayer(dir, {"!"}, {missing + "\r\n" + movie + "\r\n/CLOSE\r\n"});
    ASSERT_TRUE(script.exited) << script.err;
    EXPECT_EQ(script.exitCode, 1) << "a movie that cannot be opened fails the run";
    EXPECT_GE(script.seconds, 0.9) << "the movie was not played";
    // The message names the path in full and does not call it an unknown command, although nothing
    // exists under it.
    EXPECT_EQ(OurLines(script.err),
              std::vector<std::string>{"zarvin: " + missing + ": No such file or directory"});
    // So a run with such a name does not succeed.
    const PlayerRun batch = RunPlayer(dir, {"--batch", "/DELAY", "0", missing}, {""}, kFewSeconds);
    ASSERT_TRUE(batch.exited) << batch.err;
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_EQ(OurLines(batch.err),
              std::vector<std::string>{"zarvin: " + missing + ": No such file or directory"});
}

TEST(PlayerCommandLine, WarningsQuoteAtMostEightyCharactersOfATokenOrName) {
    test::TempDir dir;
    // 10 << 20 is 10,485,760 characters. That is more than Linux takes in a single argument, so
    // the tokens are sent through standard input.
    const std::string junk(10 << 20, 'j');
    const std::string quoted(80, 'j');
    const PlayerRun run = RunPlayer(
        dir, {"!"}, {"/" + junk + "\r\n/DELAY\r\n" + junk + "\r\n" + junk + "\r\n/CLOSE\r\n"});
    ASSERT_TRUE(run.exited) << run.err.substr(0, 400);
    // The slash counts towards the eighty characters, so the command shows only 79 letters. The
    // same token is then refused as a delay and, on the third line, as a movie name.
    EXPECT_EQ(OurLines(run.err),
              (std::vector<std::string>{
                  "zarvin: unknown command \"/" + quoted.substr(1) + "\u2026\"",
                  "zarvin: \"/DELAY\": \"" + quoted + "\u2026\" is not a number, using 1000",
                  "zarvin: " + quoted + "\u2026: File name too long",
              }))
        << run.err.substr(0, 400);
}

// ---------------------------------------------------------------- signals

// Watches a file for an event of inotify's `mask` (IN_OPEN, IN_CLOSE_NOWRITE).
class FileEvent {
  public:
    // Create this before the player starts, since inotify reports only what happens after the
    // watch is set. The close-on-exec flag keeps the descriptor from being passed to the player.
    FileEvent(const fs::path& path, std::uint32_t mask) : fd_(::inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), mask);
    }
    ~FileEvent() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileEvent(const FileEvent&) = delete;
    FileEvent& operator=(const FileEvent&) = delete;

    // Whether the event came within `allowed`.
    bool Wait(std::chrono::milliseconds allowed) const {
        pollfd ready{fd_, POLLIN, 0};
        // The event is not read, so once it has come, later calls return true at once. If inotify
        // was not available, the result is false without waiting.
        return fd_ >= 0 && ::poll(&ready, 1, static_cast<int>(allowed.count())) == 1;
    }

  private:
    int fd_;
};

TEST(PlayerSignals, SettingsLostAtASignalAreReportedOnceAndTheSignalGivesTheStatus) {
    test::TempDir dir;
    const fs::path movie = dir.Write("loop.flc", SmallMovie(10, 50));
    fs::create_directory(dir.Path() / "ZARVIN.CFG");
    // The load opens the movie for reading and closes it again, and that close shows that PLAY has
    // been reached. Writing the test file cannot set this off, as it happened before the watch
    // began.
    const FileEvent playing(movie, IN_CLOSE_NOWRITE);
    const StartedPlayer player = StartPlayer(dir, {"/LOOPON", "/PLAY", "loop.flc"});
    ASSERT_GT(player.pid, 0);
    EXPECT_TRUE(playing.Wait(std::chrono::seconds(20))) << "never played";
    ::kill(player.pid, SIGTERM);
    // The 40 s count from the start, so even after the longest wait of 20 s above about half of
    // them are left for closing.
    const PlayerRun run = FinishPlayer(player, std::chrono::seconds(40));
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_EQ(Count(run.err, "zarvin: ZARVIN.CFG: Is a directory\n"), 1u) << run.err;
    EXPECT_EQ(Count(run.err, "zarvin:"), 1u) << run.err;
}

TEST(PlayerSignals, CloseTheWayCloseDoesDuringAPlayback) {
    // A looping playback never ends on its own; the tokens before it leave their mark
    // in the settings, and the one after it is never reached.
    test::TempDir dir;
    const fs::path movie = dir.Write("loop.flc", SmallMovie(10, 50));
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        for (const char* command : {"/PLAY", "/PLAYFILE"}) {
            const std::string what = std::string(strsignal(signal)) + " during " + command;
            // Six runs share this folder, and each must write the settings itself.
            fs::remove(dir.Path() / "ZARVIN.CFG");
            // From its file the movie plays while it is open; from memory, once the
            // load has closed it.
            const bool fromFile = std::string(command) == "/PLAYFILE";
            const FileEvent playing(movie, fromFile ? IN_OPEN : IN_CLOSE_NOWRITE);
            const StartedPlayer player = StartPlayer(
                dir, {"/BRIGHTNESS", "7", "/LOOPON", command, "loop.flc", "/BRIGHTNESS", "9"});
            ASSERT_GT(player.pid, 0);
            EXPECT_TRUE(playing.Wait(std::chrono::seconds(20))) << what << ": never played";
            // The event marks the opening or closing of the file and not the first picture, so the
            // playback gets a moment to begin.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::kill(player.pid, signal);
            const PlayerRun run = FinishPlayer(player, std::chrono::seconds(40));
            ASSERT_TRUE(run.exited) << what << ": " << run.err;
            EXPECT_EQ(run.exitCode, 128 + signal) << what << ": " << run.err;
            // Brightness 7 and Loop on come from the tokens before the playback. A 9 would mean
            // that the signal ended only the playback and the run went on.
            EXPECT_EQ(StoredSettings(dir), (Stored{1000, 7, 10, 1})) << what;
        }
    }
}

// Started with SIGHUP ignored (nohup), the player keeps it ignored: the terminal's
// going away does not close it, and a SIGTERM later is the signal it closes on.
TEST(PlayerSignals, AHangupIgnoredAtTheStartStaysIgnored) {
    test::TempDir dir;
    const fs::path movie = dir.Write("loop.flc", SmallMovie(10, 50));
    const FileEvent playing(movie, IN_CLOSE_NOWRITE);
    Launch launch;
    // nohup sets SIGHUP to ignored and then becomes the player, so the pid that gets the signals
    // is the player's own.
    launch.wrapper = {"nohup"};
    const StartedPlayer player =
        StartPlayer(dir, {"/BRIGHTNESS", "7", "/LOOPON", "/PLAY", "loop.flc"}, {""}, launch);
    ASSERT_GT(player.pid, 0);
    EXPECT_TRUE(playing.Wait(std::chrono::seconds(20))) << "never played";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(player.pid, SIGHUP);
    // Leaves time for a wrong reaction to show. A player that closed on the hangup would end with
    // 128 + 1 = 129 and not with the 143 expected below.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(player.pid, SIGTERM);
    const PlayerRun run = FinishPlayer(player, std::chrono::seconds(40));
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_EQ(StoredSettings(dir), (Stored{1000, 7, 10, 1}));
}

TEST(PlayerSignals, WaitAndIdlePlayerCloseAtOnce) {
    // A short movie played from its file first: once it is closed, the tokens after it
    // follow at once.
    const struct {
        std::vector<std::string> args;
        int brightness;
    } cases[] = {
        {{"/PLAYFILE", "short.flc", "/BRIGHTNESS", "3", "/WAIT", "60000", "/BRIGHTNESS", "9"}, 3},
        {{"/PLAYFILE", "short.flc", "/BRIGHTNESS", "4"}, 4},  // then waits for a person
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The file is written while the arguments are evaluated, so it exists before the watch on
        // it is set.
        const FileEvent played(dir.Write("short.flc", SmallMovie(2, 10)), IN_CLOSE_NOWRITE);
        const StartedPlayer player = StartPlayer(dir, c.args);
        ASSERT_GT(player.pid, 0);
        EXPECT_TRUE(played.Wait(std::chrono::seconds(20))) << "the movie was never played";
        // Lets the tokens after the movie run, so that the signal meets the WAIT in the first case
        // and the idle player in the second.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto signalled = Clock::now();
        ::kill(player.pid, SIGTERM);
        const PlayerRun run = FinishPlayer(player, std::chrono::seconds(60));
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
        // Half of the 60 s WAIT: generous for a slow machine, but too short for a player that sat
        // the WAIT out.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - signalled).count(), 30)
            << "the signal waited for the end of the WAIT";
        EXPECT_EQ(StoredSettings(dir), (Stored{1000, c.brightness, 10, 0}));
    }
}

// ---------------------------------------------------------------- program options

Launch NoDisplay() {
    // Replaces the default list, so the offscreen platform is removed too. What is left is a
    // session without X11 or Wayland.
    return Launch{{{"QT_QPA_PLATFORM", std::nullopt},
                   {"DISPLAY", std::nullopt},
                   {"WAYLAND_DISPLAY", std::nullopt}},
                  {}};
}

TEST(PlayerOptions, HelpAndVersionNeedNoDisplay) {
    test::TempDir dir;
    const PlayerRun help = RunPlayer(dir, {"--help"}, {""}, kFewSeconds, NoDisplay());
    ASSERT_TRUE(help.exited) << help.err;
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part : {"Usage: zarvin", "--batch", "--help", "--version", "/PLAYFILE",
                             "Exit status", "line feed"}) {
        EXPECT_TRUE(Contains(help.out, part)) << part << " missing from\n" << help.out;
    }
    const PlayerRun dashH = RunPlayer(dir, {"-h"}, {""}, kFewSeconds, NoDisplay());
    ASSERT_TRUE(dashH.exited) << dashH.err;
    EXPECT_EQ(dashH.exitCode, 0);
    EXPECT_EQ(dashH.out, help.out);
    const PlayerRun version = RunPlayer(dir, {"--version"}, {""}, kFewSeconds, NoDisplay());
    ASSERT_TRUE(version.exited) << version.err;
    EXPECT_EQ(version.exitCode, 0);
    // The kernels line is worked out in the test's own process, so the player must choose the same
    // kernels on this machine.
    EXPECT_EQ(version.out,
              std::string("zarvin ") + kVersion + "\n" + KernelsLine(ActiveKernels()) + "\n");
    EXPECT_TRUE(Settings(dir).empty()) << "the player was started";
}

// A file that cannot be read gives an empty text, so callers check for that before they search it.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PlayerOptions, HelpReadmeAndManualPageAgree) {
    test::TempDir dir;
    const PlayerRun help = RunPlayer(dir, {"--help"}, {""}, kFewSeconds, NoDisplay());
    ASSERT_TRUE(help.exited);
    const std::string readme = FileText(ZARVIN_SOURCE_DIR "/README.md");
    std::string manual = FileText(ZARVIN_SOURCE_DIR "/share/zarvin.1");
    ASSERT_FALSE(readme.empty() || manual.empty());
    for (std::size_t at = manual.find("\\-"); at != std::string::npos;
         at = manual.find("\\-", at)) {
        // Removes only the backslash, and the search goes on from the same place: "\-\-batch"
        // becomes "--batch", the spelling in the word list.
        manual.erase(at, 1);  // roff's "\-" is a "-"
    }
    const std::vector<std::string> words = {
        "--batch", "--help", "--version", "/LOOPON", "/LOOPOFF", "/TITLEON", "/TITLEOFF",
        "/ONTOPON", "/ONTOPOFF", "/MAXPALON", "/MAXPALOFF", "/WINMAX", "/WINNORMAL", "/WAIT",
        "/DELAY", "/BRIGHTNESS", "/CONTRAST", "/PLAY", "/PLAYFILE", "/CLOSE", "line feed",
        "standard error", "ZARVIN.CFG",
        // What a value or an option does, where the texts have said otherwise.
        "1000 or more", "still refer to"};
    for (const std::string& word : words) {
        EXPECT_TRUE(Contains(help.out, word)) << word << " missing from --help";
        EXPECT_TRUE(Contains(readme, word)) << word << " missing from README.md";
        EXPECT_TRUE(Contains(manual, word)) << word << " missing from zarvin.1";
    }
    // The three exit statuses.
    for (const char* status : {"0", "1", "2"}) {
        // Each text has its own layout for a status: an indented line in the help, a table row in
        // the README and a tagged paragraph in the manual page. A digit alone would match almost
        // anywhere.
        EXPECT_TRUE(Contains(help.out, std::string("\n  ") + status + "  ")) << status;
        EXPECT_TRUE(Contains(readme, std::string("\n| ") + status + " |")) << status;
        EXPECT_TRUE(Contains(manual, std::string(".TP\n.B ") + status + "\n")) << status;
    }
}

TEST(PlayerOptions, NoDisplayIsOneLineAndExitStatusOne) {
    test::TempDir dir;
    const PlayerRun run = RunPlayer(dir, {"/CLOSE"}, {""}, kFewSeconds, NoDisplay());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 1);
    // Compares the whole of standard error, so additional messages from Qt about the missing
    // platform would fail the test.
    EXPECT_EQ(run.err,
              "zarvin: cannot open the display (DISPLAY is not set); use xvfb-run, or "
              "QT_QPA_PLATFORM=offscreen\n");
}

TEST(PlayerOptions, UnknownOptionIsAUsageError) {
    test::TempDir dir;
    // There is no display either, yet the status must be 2 and not 1: the options are checked
    // before a display is needed.
    const PlayerRun run = RunPlayer(dir, {"--bogus", "/CLOSE"}, {""}, kFewSeconds, NoDisplay());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.err, "zarvin: unknown option \"--bogus\"")) << run.err;
}

TEST(PlayerOptions, BatchRunUnderXvfbEndsOnABadMovie) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    test::TempDir dir;
    dir.Write("short.flc", Truncated(SmallMovie(3, 10)));
    // Clearing the variables keeps the run away from both the offscreen platform and the display
    // of whoever runs the tests.
    Launch launch = NoDisplay();
    launch.wrapper = {ZARVIN_SOURCE_DIR "/tests/support/run_on_xvfb.sh"};
    const PlayerRun run = RunPlayer(dir, {"--batch", "/DELAY", "0", "/PLAYFILE", "short.flc"}, {""},
                                    std::chrono::seconds(20), launch);
    ASSERT_TRUE(run.exited) << run.err;
    // The status has to come through the wrapper script unchanged.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(OurLines(run.err),
              std::vector<std::string>{"zarvin: short.flc: Read beyond end of file"});
}

}  // namespace
}  // namespace zarvin
