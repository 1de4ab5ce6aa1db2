// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "script/file_name_case.h"
#include "script/script_numbers.h"
#include "script/script_source.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

// Checks how script text becomes tokens, numbers and file names, mostly with tables of input and
// expected result. The number tests call the parsers directly. The token tests put bytes in a
// temporary file and read them through ScriptTokens, which takes its tokens from a script named by
// a leading "!" or, if that does not open, from the arguments themselves. A run alternates Fetch
// with Advance until Advance returns false, and ScriptLines wraps that loop for the line-splitting
// tests. The file name tests create files that differ only in case, so they need a case-sensitive
// file system.
struct IntegerCase {
    std::string text;
    // Empty when the text must be rejected, which keeps a bad number apart from a parsed 0.
    std::optional<std::int32_t> value;
};

TEST(ScriptNumbers, IntegerGrammar) {
    // Blanks and tabs may lead but not trail, and a newline is never skipped. "$" starts
    // hexadecimal digits and allows no sign on either side of it. Values outside the signed 32-bit
    // range are rejected rather than wrapped, so "$FFFFFFFF" is not -1. The lowest value is
    // spelled -2147483647 - 1 because 2147483648 does not fit an int literal.
    const IntegerCase cases[] = {
        {"0", 0},
        {"100", 100},
        {"+7", 7},
        {"-5", -5},
        {"007", 7},
        {"  42", 42},
        {"\t42", 42},
        {" \t -3", -3},
        {"$FF", 255},
        {"$ff", 255},
        {"$1aB", 0x1AB},
        {"$7FFFFFFF", 2147483647},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"+0000000000000000000012", 12},
        // bad numbers
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"100 ", std::nullopt},
        {"100\t", std::nullopt},
        {"1 0", std::nullopt},
        {"12a", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"$G", std::nullopt},
        {"-$10", std::nullopt},
        {"$+10", std::nullopt},
        {"+-1", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"\n5", std::nullopt},
        {"5\n", std::nullopt},
        {"/LOOPON", std::nullopt},
        {std::string("5\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseScriptInteger(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

struct RealCase {
    std::string text;
    std::optional<long double> value;  // exact in the 6-byte form
};

TEST(ScriptNumbers, RealGrammar) {
    // A point needs a digit after it but none before it: ".5" parses, "5." does not. An exponent
    // too small gives 0, while one too large is an error unless the digits are zero, as in
    // "0E99999".
    const RealCase cases[] = {
        {"1", 1.0L},
        {"1.5", 1.5L},
        {"-2", -2.0L},
        {"+2", 2.0L},
        {".5", 0.5L},
        {"-.25", -0.25L},
        {"2.5E1", 25.0L},
        {"2.5e+1", 25.0L},
        {"250e-1", 25.0L},
        {"1E0", 1.0L},
        {"  1.25", 1.25L},
        {"\t1.75", 1.75L},
        {"0", 0.0L},
        {"0.0", 0.0L},
        {"1E-99999", 0.0L},
        {"0E99999", 0.0L},
        {"1E38", 1e38L},
        // bad numbers
        {"", std::nullopt},
        {" ", std::nullopt},
        {"5.", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"+.e1", std::nullopt},
        {"1E", std::nullopt},
        {"1E+", std::nullopt},
        {"E5", std::nullopt},
        {"1.5 ", std::nullopt},
        {"1,5", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"1.7000001E38", std::nullopt},
        {"-1.7000001E38", std::nullopt},
        {"2E38", std::nullopt},
        {"1E99999", std::nullopt},
        {"0.00001E99999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseScriptReal(c.text);
        // Must be an ASSERT: past it, a parsed value implies an expected one, so dereferencing
        // c.value below is valid.
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << "text \"" << c.text << "\"";
        if (parsed) {
            // The expected value goes through the same 6-byte form, since a long double compared
            // directly could differ in digits that form cannot hold.
            EXPECT_EQ(*parsed, Real48::FromLongDouble(*c.value)) << "text \"" << c.text << "\"";
        }
    }
}

TEST(ScriptNumbers, RealAtTheLimitIsStillANumber) {
    const auto limit = ParseScriptReal("1.7E38");
    ASSERT_TRUE(limit.has_value());
    // The tolerance, about 6 parts in 10^12, allows for rounding in the 6-byte form.
    EXPECT_NEAR(static_cast<double>(limit->ToLongDouble()), 1.7e38, 1e27);
    EXPECT_TRUE(ParseScriptReal("-1.7E38").has_value());
}

// A tenfold that does not fit a signed 32-bit integer has no position: the run ends.
TEST(ScriptNumbers, ContrastPositionRoundsHalfToEvenAndHasNoneBeyond32Bits) {
    // Ties go to the even neighbour: 1.25 gives 12.5 and so 12, 1.75 gives 17.5 and so 18. Text
    // that is no number, "2E38" included, yields 10, the same as "1". "1E30" does parse, but its
    // tenfold does not fit, so it has no position. The last four rows sit on the edge: 2147483647
    // fits and 2147483648 does not, while -2147483648 fits and -2147483649 does not.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"1", 10},
        {"1.25", 12},
        {"1.75", 18},
        {"0.25", 2},
        {"0.75", 8},
        {"0.15", 2},  // held as a little more than 0.15
        {"0.14", 1},
        {"-0.15", -2},
        {"2.5", 25},
        {"25", 250},
        {"30", 300},
        {"-1", -10},
        {"-0.04", 0},
        {"abc", 10},
        {"", 10},
        {"2E38", 10},
        {"1E30", std::nullopt},
        {"-1E30", std::nullopt},
        {"1.7E38", std::nullopt},
        {"214748364.7", 2147483647},
        {"214748364.8", std::nullopt},
        {"-214748364.8", -2147483647 - 1},
        {"-214748364.9", std::nullopt},
    };
    for (const auto& [text, position] : cases) {
        EXPECT_EQ(ContrastPositionFromText(text), position) << "text \"" << text << "\"";
    }
}

// Every token of a script, as the run takes them.
std::vector<std::string> ScriptLines(const std::string& bytes) {
    test::TempDir dir;
    const std::string path = dir.Write("script.txt", bytes);
    // The "!" marks the argument as a script's path; without it the path would be an ordinary
    // token.
    ScriptTokens tokens = ScriptTokens::Choose({"!" + path});
    EXPECT_TRUE(tokens.ScriptMode());
    std::vector<std::string> lines;
    std::string token;
    // The body runs before Advance is asked, so even an empty script gives one token and
    // lines.back() below is valid.
    do {
        EXPECT_TRUE(tokens.Fetch(token).Ok());
        lines.push_back(token);
    } while (tokens.Advance());
    // The last fetch meets the end of the file and gives an empty token.
    EXPECT_EQ(tokens.Position(), kScriptEndBound);
    // Only this end token is dropped. Blank lines in the script are empty tokens too and stay in
    // the result.
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ScriptSource, LinesEndAtCrLfCrOrLfAndCtrlZ) {
    // Longer than several 64 KiB buffers, so one line has to be pieced together from more than one
    // read.
    const std::string longLine(200000, 'x');
    // 65535 letters put the CR at byte 65536 and the LF first in the next buffer; the pair must
    // still count as one line end.
    const std::string boundaryLine(64 * 1024 - 1, 'y');  // the CR ends a read buffer
    // Only CR followed by LF is a pair, so "A\n\rB" holds an empty line between A and B. The bytes
    // EF BB BF are dropped at the very start of the file and kept anywhere else. Ctrl-Z (1A) ends
    // the script wherever it stands. Strings with a zero byte give their length, as the
    // constructor would otherwise stop at it.
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"/LOOPON", {"/LOOPON"}},
        {"/LOOPON\r\n/CLOSE\r\n", {"/LOOPON", "/CLOSE"}},
        {"/LOOPON\r/CLOSE\r", {"/LOOPON", "/CLOSE"}},
        {"A\nB\n", {"A", "B"}},
        {"A\n\rB", {"A", "", "B"}},
        {"\xEF\xBB\xBF/LOOPON\n", {"/LOOPON"}},
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBB/LOOPON", {"\xEF\xBB/LOOPON"}},
        {"A\r\n\xEF\xBB\xBF"
         "B",
         {"A",
          "\xEF\xBB\xBF"
          "B"}},
        {"\r\n\r\nA\r\n", {"", "", "A"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"A\r\n\nB", {"A", "", "B"}},
        {" /LOOPON \r\n", {" /LOOPON "}},
        {"A\r\nB\x1a\r\nC\r\n", {"A", "B"}},
        {"\x1a/LOOPON\r\n", {}},
        {"A\r\x1a", {"A"}},
        {std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
        {longLine + "\r\nB", {longLine, "B"}},
        {boundaryLine + "\r\nB", {boundaryLine, "B"}},
        {boundaryLine + "\nB", {boundaryLine, "B"}},
    };
    for (const auto& c : cases) {
        // The message gives the size instead of the text because some scripts are many thousands
        // of bytes long.
        EXPECT_EQ(ScriptLines(c.bytes), c.lines) << "script of " << c.bytes.size() << " bytes";
    }
}

TEST(ScriptSource, ModeAndPositionCounter) {
    test::TempDir dir;
    const std::string script = dir.Write("s.txt", "/DELAY\r\n5\r\n");
    {
        // Once the script opens, the "/LOOPON" after it is not used: the first token is the
        // script's own "/DELAY".
        ScriptTokens tokens = ScriptTokens::Choose({"!" + script, "/LOOPON"});
        ASSERT_TRUE(tokens.ScriptMode());
        EXPECT_EQ(tokens.EndBound(), kScriptEndBound);
        std::string token;
        ASSERT_TRUE(tokens.Fetch(token).Ok());
        EXPECT_EQ(token, "/DELAY");
        // A command's value is obtained this way, without a Fetch; no Fetch in this run returns
        // the "5".
        EXPECT_EQ(tokens.NextScriptToken(), "5");
        EXPECT_EQ(tokens.Position(), 2);
        EXPECT_TRUE(tokens.Advance());
        EXPECT_EQ(tokens.NextScriptToken(), "");  // at the end of the file
        // Meeting the end through NextScriptToken does not finish the run. Advance returns false
        // only after a Fetch has given the empty end token.
        EXPECT_TRUE(tokens.Advance());
        ASSERT_TRUE(tokens.Fetch(token).Ok());
        EXPECT_EQ(token, "");
        EXPECT_FALSE(tokens.Advance());
    }
    {
        // A script that does not open: the arguments, from the first one.
        ScriptTokens tokens = ScriptTokens::Choose({"!" + script + ".missing", "/DELAY"});
        ASSERT_FALSE(tokens.ScriptMode());
        // With arguments the bound is their number, here 2, and the run is over once the position
        // is past it.
        EXPECT_EQ(tokens.EndBound(), 2);
        std::string token;
        ASSERT_TRUE(tokens.Fetch(token).Ok());
        EXPECT_EQ(token, "!" + script + ".missing");
        EXPECT_TRUE(tokens.Advance());
        ASSERT_TRUE(tokens.Fetch(token).Ok());
        EXPECT_EQ(token, "/DELAY");
        EXPECT_EQ(tokens.NextScriptToken(), "");
        EXPECT_EQ(tokens.Position(), 3);
        EXPECT_FALSE(tokens.Advance());
    }
    // A directory is no script.
    EXPECT_FALSE(ScriptTokens::Choose({"!" + dir.Path().string()}).ScriptMode());
}

// 70000 lines exceed what 16 bits can count (65535). ScriptLines expects the same end position for
// a script of any length, so the position cannot be a plain count of tokens.
TEST(ScriptSource, ScriptLongerThanTheCounterRunsToItsEnd) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += std::to_string(i) + "\r\n";
    const Lines lines = ScriptLines(bytes);
    ASSERT_EQ(lines.size(), 70000u);
    EXPECT_EQ(lines.back(), "69999");
}

TEST(ScriptSource, ReadFailureIsReportedAndStays) {
    // A descriptor open only for writing is valid, yet each read from it fails with EBADF, which
    // gives a repeatable I/O error.
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ScriptTokens tokens = ScriptTokens::FromScript(std::make_unique<ScriptFile>(fd, true));
    // This call returns no status, so the failure looks like an empty token here and shows only at
    // the next Fetch.
    EXPECT_EQ(tokens.NextScriptToken(), "");
    std::string token;
    const ReadStatus status = tokens.Fetch(token);
    EXPECT_EQ(status.error, ReadError::Io);
    EXPECT_EQ(status.Message(), "I/O error " + std::to_string(EBADF));
    EXPECT_FALSE(tokens.Fetch(token).Ok());
}

TEST(ScriptSource, UpperCasingTouchesOnlyAToZ) {
    EXPECT_EQ(UpperCaseAscii("demo/Movie.flc"), "DEMO/MOVIE.FLC");
    // The bytes of a non-ASCII letter pass unchanged, as do the neighbours of the letter ranges:
    // "@" and "[" around A to Z, "`" and "{" around a to z.
    EXPECT_EQ(UpperCaseAscii("\xc3\xa9t\xc3\xa9 {az}@[`]"), "\xc3\xa9T\xc3\xa9 {AZ}@[`]");
}

TEST(FileNameCase, ResolvesComponentByComponent) {
    test::TempDir dir;
    dir.Write("demo/Movie.flc", "1");
    dir.Write("UPPER/ONLY.FLC", "2");
    dir.Write("Twins/movie.flc", "3");
    dir.Write("Twins/MOVIE.flc", "4");
    dir.Write("Twins/MoViE.flc", "5");
    dir.Write("Twins/MOVIE.FLC", "7");
    dir.Write("Mixed/Case.FLI", "6");
    const std::string root = dir.Path().string() + "/";
    // Relative to root; empty means the typed name must come back whole, even where its directory
    // exists.
    const struct {
        std::string typed;
        std::string resolved;
    } cases[] = {
        {"demo/Movie.flc", "demo/Movie.flc"},
        {"DEMO/movie.FLC", "demo/Movie.flc"},
        {"upper/only.flc", "UPPER/ONLY.FLC"},
        {"twins/MoViE.flc", "Twins/MoViE.flc"},  // the typed spelling wins
        {"twins/Movie.FLC", "Twins/MOVIE.FLC"},  // then the upper-cased one
        {"mixed/case.fli", "Mixed/Case.FLI"},
        {"mixed//./case.fli", "Mixed//./Case.FLI"},
        {"demo/../demo/movie.flc", "demo/../demo/Movie.flc"},
        {"demo/missing.flc", ""},  // nothing matches: the name as typed
        {"nodir/movie.flc", ""},
    };
    for (const auto& c : cases) {
        const std::string typed = root + c.typed;
        const std::string upper = UpperCaseAscii(typed);
        // The upper-cased name covers root as well, but root's typed spelling exists and therefore
        // wins.
        EXPECT_EQ(ResolveFileNameCase(typed, upper), c.resolved.empty() ? typed : root + c.resolved)
            << c.typed;
    }
}

TEST(FileNameCase, TypedSpellingWinsOverAnExistingUpperCasedOne) {
    test::TempDir dir;
    dir.Write("m.fli", "1");
    dir.Write("M.FLI", "2");
    dir.Write("d/x.fli", "3");
    dir.Write("D/X.FLI", "4");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The names below are relative, so the working directory must be the temporary one. It belongs
    // to the whole process and is put back at the end; the checks are EXPECTs, so a failed one
    // does not skip that.
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(ResolveFileNameCase("m.fli", "M.FLI"), "m.fli");
    EXPECT_EQ(ResolveFileNameCase("d/x.fli", "D/X.FLI"), "d/x.fli");
    EXPECT_EQ(ResolveFileNameCase("M.fli", "M.FLI"), "M.FLI");  // typed one missing
    std::filesystem::current_path(previous);
}

TEST(FileNameCase, ThreeSpellingsWithNeitherTypedNorUpperPickTheFirst) {
    test::TempDir dir;
    dir.Write("b.flc", "1");
    dir.Write("B.flc", "2");
    const std::string typed = dir.Path().string() + "/b.FLC";
    // Neither "b.FLC" nor "B.FLC" exists. "B.flc" is chosen although it was written second: "B"
    // (0x42) sorts before "b" (0x62).
    EXPECT_EQ(ResolveFileNameCase(typed, UpperCaseAscii(typed)), dir.Path().string() + "/B.flc");
}

}  // namespace
}  // namespace zarvin
