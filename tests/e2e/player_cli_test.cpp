// Runs the zarvin player offscreen in a temporary directory with a command line or a
// script, and checks what a user can observe: the settings file it leaves, its exit
// status, how long it runs and that it ends on its own (a dialog would keep it open).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encoders.h"
#include "flic_writer.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

namespace fs = std::filesystem;
namespace fw = flicwriter;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = std::chrono::seconds(30);

struct PlayerRun {
    bool exited = false;  // ended on its own within the time allowed
    int exitCode = -1;
    double seconds = 0;  // from start to end
    std::string err;
};

// Standard input of the player: a file's bytes, or none at all (closed).
struct Input {
    std::optional<std::string> bytes;
};

// Starts the player in `dir` and waits for it; a player still running after
// `allowed` is killed (exited stays false).
PlayerRun RunPlayer(const test::TempDir& dir, const std::vector<std::string>& args,
                    const Input& input = {""}, std::chrono::milliseconds allowed = kTimeout) {
    const std::string inPath = (dir.Path() / ".stdin").string();
    const std::string errPath = (dir.Path() / ".stderr").string();
    if (input.bytes) std::ofstream(inPath, std::ios::binary | std::ios::trunc) << *input.bytes;
    std::vector<std::string> all{ZARVIN_PLAYER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    PlayerRun run;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (input.bytes) {
            const int in = ::open(inPath.c_str(), O_RDONLY);
            ::dup2(in, STDIN_FILENO);
            ::close(in);
        } else {
            ::close(STDIN_FILENO);
        }
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        ::close(err);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.exited = WIFEXITED(status);
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (Clock::now() - start > allowed) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream errFile(errPath, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>());
    return run;
}

Bytes Settings(const test::TempDir& dir) {
    std::ifstream in(dir.Path() / "ZARVIN.CFG", std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first seven bytes of the settings file: delay, brightness, contrast and Loop.
struct Stored {
    int delay;
    int brightness;
    int contrastTenths;
    int loop;
    friend bool operator==(const Stored&, const Stored&) = default;
};

std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << "{delay " << s.delay << ", brightness " << s.brightness << ", contrast "
               << s.contrastTenths << ", loop " << s.loop << "}";
}

std::optional<Stored> StoredSettings(const test::TempDir& dir) {
    const Bytes bytes = Settings(dir);
    if (bytes.size() != 11) return std::nullopt;
    return Stored{bytes[0] | bytes[1] << 8, bytes[2] | bytes[3] << 8, bytes[4] | bytes[5] << 8,
                  bytes[6]};
}

constexpr Stored kAfterReset{1000, 0, 10, 0};

// A 16 x 16 movie of `frames` frames (plus the ring frame), `speed` ms per frame.
fw::Movie SmallMovie(int frames, std::int32_t speed) {
    fw::Movie movie;
    movie.width = 16;
    movie.height = 16;
    movie.speed = speed;
    RawPalette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i)};
    }
    const std::vector<std::uint8_t> pixels(16 * 16, 7);
    fw::Frame first;
    first.chunks.push_back(fw::EncodeColor256(palette));
    first.chunks.push_back(fw::EncodeByteRun(pixels, 16, 16));
    movie.frames.push_back(first);
    for (int i = 1; i < frames; ++i) movie.frames.push_back({});
    movie.frames.push_back({});  // ring frame
    return movie;
}

TEST(PlayerCommandLine, CloseWritesTheSettingsAfterTheReset) {
    test::TempDir dir;
    const PlayerRun run = RunPlayer(dir, {"/CLOSE"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Settings(dir),
              (Bytes{0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(PlayerCommandLine, CommandsLeaveTheirValuesInTheSettingsFile) {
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
        {{"/CONTRAST", "1E30"}, {1000, 0, 250, 0}},
        {{"/LOOPON"}, {1000, 0, 10, 1}},
        {{"/LOOPON", "/LOOPOFF"}, {1000, 0, 10, 0}},
        {{"/LOOPONX", "/ LOOPON"}, {1000, 0, 10, 0}},
        {{"/MAXPALON", "/TITLEOFF", "/ONTOPON", "/WINMAX", "/WINNORMAL", "/LOOPON"},
         {1000, 0, 10, 1}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::vector<std::string> args = c.args;
        args.push_back("/CLOSE");
        const PlayerRun run = RunPlayer(dir, args);
        ASSERT_TRUE(run.exited) << c.args.front() << " " << run.err;
        EXPECT_EQ(run.exitCode, 0) << c.args.front();
        EXPECT_EQ(StoredSettings(dir), c.stored) << c.args.front() << " " << c.args.back();
    }
}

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
    dir.Write("ZARVIN.CFG", Bytes{0x64, 0x00, 0x32, 0x00, 0x14, 0x00, 0x01, 0x40, 0x00});
    const PlayerRun run = RunPlayer(dir, {"/CLOSE"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Settings(dir),
              (Bytes{0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
}

TEST(PlayerCommandLine, SettingsFileThatCannotBeWrittenStillEndsNormally) {
    // A directory stands where the file would be: it can be neither read nor created.
    test::TempDir dir;
    fs::create_directory(dir.Path() / "ZARVIN.CFG");
    const PlayerRun run = RunPlayer(dir, {"/BRIGHTNESS", "5", "/CLOSE"});
    ASSERT_TRUE(run.exited) << "a message kept the player open " << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "ZARVIN.CFG"));
}

TEST(PlayerCommandLine, UnreadableMoviesShowNothingAndTheRunGoesOn) {
    test::TempDir dir;
    dir.Write("notflic.flc", Bytes(300, 0x41));
    dir.Write("short.fli", Bytes(20, 0));
    const PlayerRun run =
        RunPlayer(dir, {"missing.flc", "/PLAYFILE", "notflic.flc", "/PLAY", "short.fli",
                        "!nothere.txt", "/BRIGHTNESS", "9", "/CLOSE"});
    ASSERT_TRUE(run.exited) << "a dialog kept the player open " << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StoredSettings(dir), (Stored{1000, 9, 10, 0}));
}

TEST(PlayerCommandLine, MoviesPlayToTheirEndBeforeTheNextToken) {
    // Ten frames at 150 ms: a playback lasts about 1.5 s at the movie's own speed.
    test::TempDir dir;
    fs::create_directory(dir.Path() / "demo");
    dir.Write("demo/Movie.flc", SmallMovie(10, 150));
    const struct {
        std::vector<std::string> args;
        double minimum;  // seconds
    } cases[] = {
        {{"/PLAY", "demo/Movie.flc"}, 1.4},
        {{"/PLAYFILE", "DEMO/MOVIE.FLC"}, 1.4},
        {{"demo/movie.flc"}, 1.4},
        {{"demo/Movie.flc", "/PLAY", "demo/Movie.flc"}, 2.8},
    };
    for (const auto& c : cases) {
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
    EXPECT_GE(run.seconds, 1.5);
}

TEST(PlayerCommandLine, TokensAfterCloseAreStillCarriedOut) {
    test::TempDir dir;
    const PlayerRun run = RunPlayer(dir, {"/CLOSE", "/WAIT", "1000", "/BRIGHTNESS", "77"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.seconds, 1.0);
    // The settings are written when the control panel closes, before the later tokens.
    EXPECT_EQ(StoredSettings(dir), kAfterReset);
}

TEST(PlayerScript, LinesAreTokens) {
    const struct {
        const char* what;
        std::string script;
        Stored stored;
    } cases[] = {
        {"CR LF", "/BRIGHTNESS\r\n$ff\r\n/loopon\r\n/CLOSE\r\n", {1000, 255, 10, 1}},
        {"CR alone", "/CONTRAST\r1.75\r/CLOSE", {1000, 0, 18, 0}},
        {"bare LF is part of the line", "/LOOPON\n/BRIGHTNESS\n7\r\n/CLOSE\r\n", kAfterReset},
        {"empty lines", "\r\n\r\n/DELAY\r\n\r\n/CLOSE\r\n", kAfterReset},
        {"value with a trailing blank", "/DELAY\r\n100 \r\n/CLOSE\r\n", kAfterReset},
        {"command with its value on the line", "/DELAY 100\r\n/CLOSE\r\n", kAfterReset},
        {"blank before a command", "/DELAY\r\n10\r\n /LOOPON\r\n/CLOSE\r\n", {10, 0, 10, 0}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.Write("script.txt", Bytes(c.script.begin(), c.script.end()));
        const PlayerRun run = RunPlayer(dir, {"!script.txt", "/LOOPON", "/BRIGHTNESS", "1"});
        ASSERT_TRUE(run.exited) << c.what << " " << run.err;
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_EQ(StoredSettings(dir), c.stored) << c.what;
    }
}

TEST(PlayerScript, CtrlZEndsTheScript) {
    test::TempDir dir;
    const std::string script = "/BRIGHTNESS\r\n5\r\n/CLOSE\r\n\x1a/WAIT\r\n20000\r\n";
    dir.Write("script.txt", Bytes(script.begin(), script.end()));
    const PlayerRun run = RunPlayer(dir, {"!script.txt"}, {""}, std::chrono::seconds(15));
    ASSERT_TRUE(run.exited) << "the lines after Ctrl-Z were carried out";
    EXPECT_EQ(StoredSettings(dir), (Stored{1000, 5, 10, 0}));
}

TEST(PlayerScript, FromStandardInput) {
    test::TempDir dir;
    const PlayerRun run = RunPlayer(dir, {"!"}, {"/BRIGHTNESS\r\n42\r\n/LOOPON\r\n/CLOSE\r\n"});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(StoredSettings(dir), (Stored{1000, 42, 10, 1}));
}

TEST(PlayerScript, EmptyScriptLeavesThePlayerOpen) {
    // Only the reset runs: nothing closes the player, and nothing is written.
    test::TempDir dir;
    dir.Write("empty.txt", Bytes{});
    const PlayerRun run =
        RunPlayer(dir, {"!empty.txt", "/CLOSE"}, {""}, std::chrono::milliseconds(2500));
    EXPECT_FALSE(run.exited);
    EXPECT_TRUE(Settings(dir).empty());
}

}  // namespace
}  // namespace zarvin
