// SPDX-License-Identifier: MIT
#include "script/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/script_source.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

using Log = std::vector<std::string>;

// Tests RunCommandLine by running it against a fake host and comparing what it asked of that host
// with expected lines. FakeHost writes window requests to one log and failures to another, using
// the name functions and Describe, and keeps the run's flags and a simulated clock, so no test
// really sleeps. RunAfterReset checks the reset of the controls that opens a run and returns the
// lines after it for comparison. Hooks in the host let a test load a movie, throw or interrupt in
// the middle of a run. The CommandLineScript fixture adds real files, and the last test swaps the
// process's standard input.
const char* BoxName(ScriptCheckBox box) {
    switch (box) {
        case ScriptCheckBox::Loop:
            return "Loop";
        case ScriptCheckBox::Title:
            return "Title";
        case ScriptCheckBox::OnTop:
            return "OnTop";
        case ScriptCheckBox::MaxPal:
            return "MaxPal";
    }
    // The switch has no default, so a compiler can warn when a new box has no name here.
    return "?";
}

const char* SliderName(ScriptSlider slider) {
    switch (slider) {
        case ScriptSlider::Brightness:
            return "Brightness";
        case ScriptSlider::Contrast:
            return "Contrast";
        case ScriptSlider::Speed:
            return "Speed";
    }
    return "?";
}

std::string KindName(FailureKind kind) {
    switch (kind) {
        case FailureKind::UnknownCommand:
            return "unknown command";
        case FailureKind::BadNumber:
            return "bad number";
        case FailureKind::ScriptUnreadable:
            return "unreadable script";
        case FailureKind::ValueOutOfRange:
            return "out of range";
        // Kinds that no test here expects share one word; such a report still shows its name and
        // fails the comparison.
        default:
            return "other";
    }
}

// A type of its own, so that EXPECT_THROW is not satisfied by some other runtime_error coming out
// of the runner.
struct ScriptFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "load" or "playfile" with the movie's name as shown, the file to open where it
// differs; the operation alone when the open dialog is to ask.
std::string Describe(const std::string& operation, const std::optional<MovieRequest>& request) {
    if (!request) return operation;
    std::string line = operation + " " + request->name;
    // An expected line without an arrow therefore also states that the file to open is spelled
    // exactly as the name shown, as in "load /LOOPON".
    if (request->openPath != request->name) line += " -> " + request->openPath;
    // No expected line holds this suffix, so a request with another source fails its comparison,
    // also when the name came from a script.
    if (request->source != MovieSource::CommandLine) line += " (not from the command line)";
    return line;
}

// Records what the runner asks of the windows, one line per request.
class FakeHost : public ScriptHost {
  public:
    // Setting a box and running its handler are logged apart, so the tests can tell /LOOPON, which
    // sets the box alone, from /TITLEON, which runs the click handler after it.
    void SetChecked(ScriptCheckBox box, bool checked) override {
        log.push_back(std::string("check ") + BoxName(box) + (checked ? " on" : " off"));
    }
    void RunClickHandler(ScriptCheckBox box) override {
        log.push_back(std::string("click ") + BoxName(box));
    }
    void SetPosition(ScriptSlider slider, std::int32_t position) override {
        log.push_back(std::string("set ") + SliderName(slider) + " " + std::to_string(position));
    }
    void RunChangeHandler(ScriptSlider slider) override {
        log.push_back(std::string("change ") + SliderName(slider));
    }
    void SetMovieWindowState(MovieWindowState state) override {
        log.push_back(state == MovieWindowState::Maximized ? "maximize" : "normal");
    }
    void ShowMovieWindow() override { log.push_back("show"); }
    bool LoadButtonClick(std::optional<MovieRequest> request) override {
        // Logged before the hook runs, so the request is on record whatever the hook does. The
        // hook comes before the answer and can set movieLoaded, which decides whether /PLAY goes
        // on to play.
        log.push_back(Describe("load", request));
        if (onLoad) onLoad();
        return loadGoesOn;
    }
    void PlayButtonClick() override {
        log.push_back("play");
        // Copied during the call because the runner has cleared the flag again by the time a test
        // can look.
        runningDuringPlay = scriptRunning;
    }
    bool PlayFileButtonClick(std::optional<MovieRequest> request) override {
        log.push_back(Describe("playfile", request));
        runningDuringPlay = scriptRunning;
        // The hook may throw; the line above is in the log by then, and no answer is returned.
        if (onPlayFile) onPlayFile();
        return playFileGoesOn;
    }
    bool MovieLoaded() const override { return movieLoaded; }
    void Close() override { log.push_back("close"); }
    bool ScriptRunning() const override { return scriptRunning; }
    void SetScriptRunning(bool running) override { scriptRunning = running; }
    bool ScriptDone() const override { return scriptDone; }
    void SetScriptDone(bool done) override { scriptDone = done; }
    // The clock advances before the value is returned. With tickPerRead at 0 time passes in Sleep
    // alone, which makes the length of a wait exact.
    std::uint32_t GetTickCount() override { return now += tickPerRead; }
    void Sleep(std::uint32_t milliseconds) override {
        // The hook stands for an event that wakes the sleeper, so the runner has to look at
        // Interrupted() and at the clock again instead of trusting that the whole time went by.
        if (onSleep) {  // a sleep cut short after a millisecond
            onSleep();
            milliseconds = 1;
        }
        // The total has 64 bits and does not wrap when the 32-bit clock does.
        slept += milliseconds;
        now += milliseconds;
    }
    bool Interrupted() const override { return interrupted; }
    void Report(const Failure& failure) override {
        // The kind decides what follows the name: a bad number shows its text and the value used
        // instead, as in bad number "/delay" "abc" -> 1000; a value out of range shows its text
        // alone; other kinds show a reason if they have one.
        std::string line = KindName(failure.kind) + " \"" + failure.name + "\"";
        if (failure.kind == FailureKind::BadNumber) {
            line += " \"" + failure.value + "\" -> " + failure.fallback;
        } else if (failure.kind == FailureKind::ValueOutOfRange) {
            line += " \"" + failure.value + "\"";
        } else if (!failure.reason.empty()) {
            line += ": " + failure.reason;
        }
        reports.push_back(line);
    }

    Log log;
    Log reports;
    bool loadGoesOn = true;
    bool playFileGoesOn = true;
    bool movieLoaded = false;
    bool scriptRunning = false;
    bool scriptDone = false;
    bool runningDuringPlay = false;
    std::function<void()> onLoad;
    std::function<void()> onPlayFile;
    std::function<void()> onSleep;
    bool interrupted = false;
    // 256 ms before the wrap: a wait of 100 ms stays below it, while one of 4464 ms crosses it and
    // comes out right only with unsigned differences.
    std::uint32_t now = 0xFFFFFF00u;  // close to wrapping
    std::uint32_t tickPerRead = 0;
    std::uint64_t slept = 0;
};

// The order counts: the three positions are set before the first change handler runs, so no
// handler sees a slider still at its old value. The contrast slider holds ten times the contrast,
// so 10 is a contrast of 1.0.
const Log kReset = {"check Loop off",  "set Contrast 10",   "set Brightness 0", "set Speed 1000",
                    "change Contrast", "change Brightness", "change Speed"};

// The requests of a run after the reset of the controls.
Log RunAfterReset(FakeHost& host, const std::vector<std::string>& arguments) {
    RunCommandLine(host, arguments);
    // Checked here for the tests that use this helper: a run that has ended is marked done and no
    // longer running, however it ended.
    EXPECT_TRUE(host.scriptDone);
    EXPECT_FALSE(host.scriptRunning);
    // The size is compared first, since std::equal with one end only would read past a shorter
    // log.
    if (host.log.size() < kReset.size() ||
        !std::equal(kReset.begin(), kReset.end(), host.log.begin())) {
        // A fatal assertion cannot be used in a function that returns a value. The whole log is
        // returned instead, so the caller's comparison shows what happened.
        ADD_FAILURE() << "the run did not begin with the reset of the controls";
        return host.log;
    }
    return Log(host.log.begin() + static_cast<std::ptrdiff_t>(kReset.size()), host.log.end());
}

TEST(CommandLine, RunsOnlyOnceAndOnlyWithArguments) {
    FakeHost host;
    // A call without arguments must not count as the one run: the done flag stays false, and the
    // run further down still happens.
    RunCommandLine(host, {});
    EXPECT_TRUE(host.log.empty());
    EXPECT_FALSE(host.scriptDone);
    EXPECT_FALSE(host.scriptRunning);

    // The nested call must neither ask for anything nor mark the run as done, or the outer run
    // would be taken for finished.
    host.scriptRunning = true;  // an activation inside a run
    RunCommandLine(host, {"/LOOPON"});
    EXPECT_TRUE(host.log.empty());
    host.scriptRunning = false;

    RunCommandLine(host, {"/LOOPON"});
    // Seven lines of the reset and "check Loop on".
    EXPECT_EQ(host.log.size(), kReset.size() + 1);
    host.log.clear();
    RunCommandLine(host, {"/LOOPON"});  // a later activation
    EXPECT_TRUE(host.log.empty());
}

// A command that takes a value consumes the next token whatever it is: in /DELAY /LOOPON the
// second is a bad number, the speed becomes 1000 and Loop is not checked. Contrast is stored
// tenfold and a tie goes to the even number: 1.25 gives 12.5 and then 12, 1.75 gives 17.5 and then
// 18. A "$" starts a hexadecimal number, so $FF is 255. /PLAY alone ends at "load" here because
// the fake host reports no loaded movie.
TEST(CommandLine, ArgumentTokens) {
    const struct {
        std::vector<std::string> arguments;
        Log requests;
    } cases[] = {
        {{"/loopon"}, {"check Loop on"}},
        {{"-LOOPON", "/LoopOff"}, {"check Loop on", "check Loop off"}},
        {{"/LOOPONX", "/", "-", "/ LOOPON", "", "-/LOOPON"}, {}},
        // A path, though a command follows its first "/".
        {{"//LOOPON"}, {"show", "playfile //LOOPON"}},
        {{"/MAXPALON", "/maxpaloff"},
         {"check MaxPal on", "click MaxPal", "check MaxPal off", "click MaxPal"}},
        {{"/TITLEOFF", "/TITLEON"},
         {"check Title off", "click Title", "check Title on", "click Title"}},
        {{"/ONTOPON", "/ONTOPOFF"},
         {"check OnTop on", "click OnTop", "check OnTop off", "click OnTop"}},
        {{"/WINMAX", "/WINNORMAL"}, {"maximize", "normal"}},
        {{"/DELAY", "0"}, {"set Speed 0", "change Speed"}},
        {{"/DELAY", "5000"}, {"set Speed 5000", "change Speed"}},
        {{"/DELAY"}, {"set Speed 1000", "change Speed"}},
        {{"/DELAY", "/LOOPON"}, {"set Speed 1000", "change Speed"}},
        {{"/DELAY", "100 "}, {"set Speed 1000", "change Speed"}},
        {{"/BRIGHTNESS", "$FF"}, {"set Brightness 255", "change Brightness"}},
        {{"/BRIGHTNESS", "-5"}, {"set Brightness -5", "change Brightness"}},
        {{"/BRIGHTNESS", "x"}, {"set Brightness 0", "change Brightness"}},
        {{"/CONTRAST", "1.25"}, {"set Contrast 12", "change Contrast"}},
        {{"/CONTRAST", "1.75"}, {"set Contrast 18", "change Contrast"}},
        {{"/CONTRAST", "abc"}, {"set Contrast 10", "change Contrast"}},
        {{"/CONTRAST", "30"}, {"set Contrast 300", "change Contrast"}},
        // A contrast whose tenfold does not fit 32 bits ends the run.
        {{"/CONTRAST", "1E30", "/LOOPON"}, {}},
        {{"/CONTRAST", "-1E30", "/LOOPON"}, {}},
        {{"/WAIT", "abc", "/LOOPON"}, {"check Loop on"}},
        // No such files here: the names to open are the ones typed.
        {{"movie.flc"}, {"show", "playfile MOVIE.FLC -> movie.flc"}},
        {{"/PLAYFILE", "a.fli", "b.flc"},
         {"show", "playfile A.FLI -> a.fli", "show", "playfile B.FLC -> b.flc"}},
        {{"/PLAYFILE"}, {"show", "playfile"}},
        {{"/PLAY", "a.flc"}, {"load A.FLC -> a.flc"}},
        {{"/PLAY"}, {"load"}},
        {{"/PLAY", "/LOOPON"}, {"load /LOOPON"}},
        {{"/CLOSE", "/LOOPON", "/DELAY", "7"},
         {"close", "check Loop on", "set Speed 7", "change Speed"}},
        {{"!/nonexistent/zarvin-script", "/LOOPON"},
         {"show", "playfile !/NONEXISTENT/ZARVIN-SCRIPT -> !/nonexistent/zarvin-script",
          "check Loop on"}},
    };
    for (const auto& c : cases) {
        // A host serves a single run, since its done flag would silence a second one.
        FakeHost host;
        EXPECT_EQ(RunAfterReset(host, c.arguments), c.requests)
            << "first argument \"" << c.arguments.front() << "\"";
    }
}

// Reports carry the command as it was typed, hence "/delay" in lower case. The empty argument
// gives no report, so five tokens make four lines in the first case. A contrast of 1E8 becomes
// 1000000000, which still fits 32 bits; 1e38 does not, and the run ends there, so the bad /DELAY
// after it is never reported.
TEST(CommandLine, UnknownCommandsAndBadNumbersAreReportedAndTheRunGoesOn) {
    const struct {
        std::vector<std::string> arguments;
        Log reports;
    } cases[] = {
        {{"/LOOPONX", "/", "-x", "", "-/LOOPON"},
         {"unknown command \"/LOOPONX\"", "unknown command \"/\"", "unknown command \"-x\"",
          "unknown command \"-/LOOPON\""}},
        {{"/delay", "abc"}, {"bad number \"/delay\" \"abc\" -> 1000"}},
        {{"/DELAY"}, {"bad number \"/DELAY\" \"\" -> 1000"}},
        {{"/BRIGHTNESS", "12x"}, {"bad number \"/BRIGHTNESS\" \"12x\" -> 0"}},
        {{"/WAIT", "soon"}, {"bad number \"/WAIT\" \"soon\" -> 0"}},
        {{"/CONTRAST", "high"}, {"bad number \"/CONTRAST\" \"high\" -> 1.0"}},
        // Numbers out of range are limited, not bad.
        {{"/DELAY", "5000", "/BRIGHTNESS", "-5", "/CONTRAST", "1E8", "/WAIT", "70000"}, {}},
        {{"/contrast", "1e38", "/DELAY", "abc"}, {"out of range \"/contrast\" \"1e38\""}},
        {{"/LOOPON", "movie.flc", "/PLAY", "a.flc", "/CLOSE"}, {}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        // The returned requests are not needed, but the helper still checks the reset and the
        // flags.
        RunAfterReset(host, c.arguments);
        EXPECT_EQ(host.reports, c.reports) << "first argument \"" << c.arguments.front() << "\"";
    }
}

TEST(CommandLine, PlayPlaysOnlyALoadedMovieAndRunsFlaggedAsScript) {
    FakeHost host;
    // Makes the load succeed as seen by MovieLoaded(), which the runner asks afterwards; without
    // this hook the same tokens would stop at the "load" line and go on with /LOOPON.
    host.onLoad = [&host] { host.movieLoaded = true; };
    EXPECT_EQ(RunAfterReset(host, {"/PLAY", "a.flc", "/LOOPON"}),
              (Log{"load A.FLC -> a.flc", "show", "play", "check Loop on"}));
    EXPECT_TRUE(host.runningDuringPlay);
}

// The values are cut modulo 65536: 70000 leaves 4464, -1 becomes 65535 and 65536 becomes 0, which
// sleeps not at all. A bad number counts as 0 too.
TEST(CommandLine, WaitSleepsTheLow16BitsOfItsValue) {
    const struct {
        const char* value;
        std::uint32_t tickPerRead;
        std::uint64_t minimum;
        std::uint64_t maximum;
    } cases[] = {
        {"100", 0, 100, 100},
        {"70000", 0, 4464, 4464},
        {"-1", 0, 65535, 65535},
        {"$10", 0, 16, 16},
        {"0", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"65536", 0, 0, 0},
        // Time also passes between reads: the sleep is what is left (the first read
        // gives the start, the second 7 ms later, then 93 ms of sleep).
        {"100", 7, 93, 93},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.tickPerRead = c.tickPerRead;
        // Taken before the run so the span covers the clock reads as well. The unsigned difference
        // survives the wrap: 4464 ms after 0xFFFFFF00 the clock shows 4208, and the subtraction
        // gives 4464 again.
        const std::uint32_t start = host.now;
        // A wait asks nothing of the windows, so the log must be empty after the reset.
        EXPECT_EQ(RunAfterReset(host, {"/WAIT", c.value}), Log{}) << c.value;
        EXPECT_GE(host.slept, c.minimum) << c.value;
        EXPECT_LE(host.slept, c.maximum) << c.value;
        // The wait lasted at least as long as asked, counted from before the value.
        EXPECT_GE(static_cast<std::uint32_t>(host.now - start), c.minimum) << c.value;
    }
}

// A host that answers false stops the run at once, yet the run still counts as done: the flags are
// those of a normal end, and a later activation does not try again.
TEST(CommandLine, FailureInsideARunEndsItAsCompleted) {
    const struct {
        std::vector<std::string> arguments;
        bool loadGoesOn;
        bool playFileGoesOn;
        const char* last;
    } cases[] = {
        {{"short.flc", "/LOOPON"}, true, false, "playfile SHORT.FLC -> short.flc"},
        {{"/PLAYFILE", "short.flc", "/LOOPON"}, true, false, "playfile SHORT.FLC -> short.flc"},
        {{"/PLAY", "short.flc", "/LOOPON"}, false, true, "load SHORT.FLC -> short.flc"},
    };
    for (const auto& c : cases) {
        FakeHost host;
        // The two answers are set apart, so each case fails in the call it is about while the
        // other would go on.
        host.loadGoesOn = c.loadGoesOn;
        host.playFileGoesOn = c.playFileGoesOn;
        RunCommandLine(host, c.arguments);
        EXPECT_TRUE(host.scriptDone);
        EXPECT_FALSE(host.scriptRunning);
        EXPECT_EQ(host.log.back(), c.last);  // the tokens after it are not carried out
        // Emptied so that a line from the second run would be noticed; the done flag has to stop
        // it before even the reset.
        host.log.clear();
        RunCommandLine(host, {"short.flc"});
        EXPECT_TRUE(host.log.empty());
    }
}

// The exception must reach the caller, and the flags must be settled on the way out. Were
// scriptRunning left true, later activations would be taken for nested ones.
TEST(CommandLine, ExceptionLeavingARunStillCompletesIt) {
    FakeHost host;
    host.onPlayFile = [] { throw ScriptFailure("Out of memory"); };
    EXPECT_THROW(RunCommandLine(host, {"short.flc", "/LOOPON"}), ScriptFailure);
    EXPECT_TRUE(host.scriptDone);
    EXPECT_FALSE(host.scriptRunning);
    EXPECT_EQ(host.log.back(), "playfile SHORT.FLC -> short.flc");
}

TEST(CommandLine, InterruptionEndsTheRunAfterItsToken) {
    // During a playback: the playback returns, no further token is taken.
    FakeHost host;
    // The playback itself answers true, so the interruption alone is what keeps /LOOPON and b.flc
    // from being taken.
    host.onPlayFile = [&host] { host.interrupted = true; };
    EXPECT_EQ(RunAfterReset(host, {"a.flc", "/LOOPON", "b.flc"}),
              (Log{"show", "playfile A.FLC -> a.flc"}));

    // During a WAIT: the wait ends when the sleep returns early.
    FakeHost waiting;
    // The hook cuts the sleep to 1 ms of the 60000 asked. A runner that went back to sleep for the
    // rest would bring the total above 1.
    waiting.onSleep = [&waiting] { waiting.interrupted = true; };
    EXPECT_EQ(RunAfterReset(waiting, {"/WAIT", "60000", "/LOOPON"}), Log{});
    EXPECT_EQ(waiting.slept, 1u);
}

// A temporary script file.
class CommandLineScript : public ::testing::Test {
  protected:
    // The name is the same on each call, so a test should run one script before it writes the
    // next.
    std::string Script(const std::string& bytes) const { return temp_.Write("script.txt", bytes); }

    // Declared before dir_, which is bound to a path inside it: members are initialized in the
    // order of declaration. GoogleTest builds a fixture for each test, so tests do not share a
    // directory.
    test::TempDir temp_;
    const std::filesystem::path& dir_ = temp_.Path();
};

// A line is one token as a whole: "/DELAY 100" is no command, and a leading space turns " /LOOPON"
// into a movie name. Lines may end in LF or CRLF, the last one may lack its ending, and a UTF-8
// byte order mark at the start is skipped. The byte 0x1A ends the script, so the /CLOSE behind it
// is not run. An empty line is ignored as a command but counts as a value, which is why /PLAY then
// asks for the open dialog.
TEST_F(CommandLineScript, ScriptLinesAreTokensAndValues) {
    const struct {
        std::string script;
        Log requests;
    } cases[] = {
        {"", {}},
        {"\r\n\r\n", {}},
        {"/loopon\r\n/DELAY\r\n250\r\n", {"check Loop on", "set Speed 250", "change Speed"}},
        {"/DELAY 100\r\n", {}},
        {" /LOOPON\r\n", {"show", "playfile  /LOOPON"}},
        {"/LOOPON\n/CLOSE\n", {"check Loop on", "close"}},
        {"\xEF\xBB\xBF/LOOPON\r\n", {"check Loop on"}},
        {"/BRIGHTNESS\r\n100 \r\n", {"set Brightness 0", "change Brightness"}},
        {"/BRIGHTNESS\r\n$ff\r\n", {"set Brightness 255", "change Brightness"}},
        {"/DELAY\r\n", {"set Speed 1000", "change Speed"}},
        {"/PLAY\r\n\r\n", {"load"}},
        {"/LOOPON\r\n\x1a/CLOSE\r\n", {"check Loop on"}},
        {"/CLOSE\r\n/LOOPON", {"close", "check Loop on"}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        const std::string script = Script(c.script);
        // /MAXPALON is in no expected list: once a script has been read, the arguments after it
        // are not taken, not even when the script is empty.
        EXPECT_EQ(RunAfterReset(host, {"!" + script, "/MAXPALON"}), c.requests)
            << "script \"" << c.script << "\"";
    }
}

TEST_F(CommandLineScript, MovieNamesOpenTheFileOfAnyCase) {
    std::filesystem::create_directories(dir_ / "demo");
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the run looks for it.
    std::ofstream(dir_ / "demo" / "Movie.flc") << "x";
    const std::string typed = (dir_ / "demo" / "Movie.flc").string();
    std::string upper = typed;
    // The whole path is raised, the temporary directory included, because the shown name covers
    // all that was typed. Bytes other than a to z stay as they are.
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    FakeHost host;
    EXPECT_EQ(RunAfterReset(host, {"/PLAYFILE", typed}),
              (Log{"show", "playfile " + upper + " -> " + typed}));
}

TEST_F(CommandLineScript, AbsolutePathsAreMovies) {
    std::ofstream(dir_ / "Intro Movie.flc") << "x";
    std::filesystem::create_directories(dir_ / "folder");
    const std::string movie = (dir_ / "Intro Movie.flc").string();
    const std::string missing = (dir_ / "missing.flc").string();
    const std::string folder = (dir_ / "folder").string();
    // Builds the lines as Describe does, with an arrow only where raising the letters changed the
    // path.
    const auto played = [](const std::string& path) {
        const std::string upper = UpperCaseAscii(path);
        return Log{"show", "playfile " + upper + (upper != path ? " -> " + path : "")};
    };
    // On the command line and in a script alike, a "/" token that holds a further "/"
    // and is no command can only be a path: it is a movie, whether it names a file, a
    // folder or nothing (whose play then fails as for any name). One without a further
    // "/" that names nothing stays an unknown command.
    Log expected;
    // The same order as in both argument lists below, since the log is compared line by line.
    for (const std::string& path : {missing, movie, folder}) {
        const Log one = played(path);
        expected.insert(expected.end(), one.begin(), one.end());
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{missing, movie, folder, "/INTRO.FLC"},
          std::vector<std::string>{
              "!" + Script(missing + "\r\n" + movie + "\r\n" + folder + "\r\n/INTRO.FLC\r\n")}}) {
        FakeHost host;
        EXPECT_EQ(RunAfterReset(host, arguments), expected) << arguments.front();
        // The one report also shows that the missing file and the folder were handed to the host
        // as movies instead of being refused by the runner.
        EXPECT_EQ(host.reports, (Log{"unknown command \"/INTRO.FLC\""})) << arguments.front();
    }
    // A command of the table stays a command.
    FakeHost host;
    EXPECT_EQ(RunAfterReset(host, {"/LOOPON"}), Log{"check Loop on"});
}

TEST_F(CommandLineScript, RelativeNamesAreTakenInTheNameFolder) {
    // The player has moved to another folder: movie and script names given relative to
    // the one it was started in still find their files; the caption keeps the name.
    std::filesystem::create_directories(dir_ / "demo");
    std::ofstream(dir_ / "demo" / "Movie.flc") << "x";
    // The script writes movie.flc for a file called Movie.flc, so finding it takes both the folder
    // and the search that ignores case.
    std::ofstream(dir_ / "show.txt") << "/PLAYFILE\r\ndemo/movie.flc\r\n";
    const std::string folder = dir_.string();
    // The folder appears only in the path to open, in its true spelling; the shown name is what
    // was typed, in capitals.
    const Log played = {"show", "playfile DEMO/MOVIE.FLC -> " + folder + "/demo/Movie.flc"};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"demo/movie.flc"}, std::vector<std::string>{"!show.txt"}}) {
        FakeHost host;
        // Called directly because RunAfterReset passes no folder; the reset is cut off by hand
        // below.
        RunCommandLine(host, arguments, folder);
        // Fatal, since the iterator arithmetic below would run past the end of a shorter log.
        ASSERT_GE(host.log.size(), kReset.size()) << arguments.front();
        EXPECT_EQ(
            Log(host.log.begin() + static_cast<std::ptrdiff_t>(kReset.size()), host.log.end()),
            played)
            << arguments.front();
    }
}

TEST(CommandLineStdin, UnreadableStandardInputEndsTheRunAsCompleted) {
    // Standard input replaced by a descriptor that cannot be read.
    const int saved = ::dup(STDIN_FILENO);
    // The copy is what standard input is restored from after the run, so the test stops before
    // replacing it if there is none.
    ASSERT_GE(saved, 0);
    // The descriptor is open, but for writing only, so a read from it fails with EBADF instead of
    // reporting an empty input.
    const int unreadable = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(unreadable, 0);
    ASSERT_EQ(::dup2(unreadable, STDIN_FILENO), STDIN_FILENO);
    FakeHost host;
    // A "!" without a name reads the script from standard input. The descriptors are put back
    // before the checks, so a failed check leaves the process as it was.
    RunCommandLine(host, {"!", "/LOOPON"});
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(unreadable);
    EXPECT_EQ(host.reports,
              Log{"unreadable script \"standard input\": I/O error " + std::to_string(EBADF)});
    EXPECT_TRUE(host.scriptDone);
    EXPECT_FALSE(host.scriptRunning);
    // Nothing follows the reset: /LOOPON is dropped, unlike after a "!" name that does not exist,
    // which is played as a movie while the run goes on.
    EXPECT_EQ(host.log, kReset);
}

}  // namespace
}  // namespace zarvin
