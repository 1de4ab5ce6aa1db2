// SPDX-License-Identifier: MIT
// zarvin-export's command line read in the test process: every usage error with its
// message, and what a well-formed command line asks for.
#include "export_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvin::exporter {
namespace {

// Runs ParseExportOptions on a command line laid out as main() gets it. The vector is taken by
// value, so the program name and the char* pointers go into a private copy. The insert has to come
// first: the pointers refer to the strings' own storage, which a later insert could move. That
// storage ends with this call, so nothing in the returned result may point into argv.
ParsedOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zarvin-export");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    // argv[argc] is null, as in main(); argc does not count this entry.
    argv.push_back(nullptr);
    return ParseExportOptions(static_cast<int>(args.size()), argv.data());
}

// The texts are compared whole, so rewording a message in the parser means changing it here too.
TEST(ExportOptionsTest, EveryUsageErrorWithItsMessage) {
    struct Case {
        // Without the program name, which Parse puts in front.
        std::vector<std::string> args;
        std::string error;
    };
    // Numeric cases sit just outside their ranges: 65536 for --loop, 256 for --brightness, 25.1
    // for --contrast, 0 and 4097 for --thumbnail. Some lines are wrong in two ways and fix which
    // error is told: "--frobnicate a.flc" also lacks an OUTDIR, yet the unknown option is named.
    // Repeating an option is an error even with the same value, and "--brightness 1" and
    // "--brightness=1" count as the same option.
    const Case cases[] = {
        {{"--frobnicate", "a.flc"}, "unknown option --frobnicate"},
        {{"-x", "a.flc"}, "unknown option -x"},
        {{"a.flc", "--frame"}, "--frame needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"--raw"}, "one FILE is needed"},
        {{"--raw", "a.flc", "b.flc"}, "one FILE is needed"},
        {{"a.flc"}, "a FILE and an OUTDIR are needed"},
        {{"--info"}, "at least one FILE is needed"},
        {{"--info", "-", "a.flc", "-"}, "standard input (-) can be read only once"},
        {{"--raw", "--info", "a.flc"},
         "--raw, --info, --frame or --thumbnail, --gif and --apng exclude each other"},
        {{"--thumbnail", "9", "--gif", "a.flc"},
         "--raw, --info, --frame or --thumbnail, --gif and --apng exclude each other"},
        {{"--gif", "--apng", "a.flc"},
         "--raw, --info, --frame or --thumbnail, --gif and --apng exclude each other"},
        {{"--json", "--raw", "a.flc"}, "--json applies to --info only"},
        {{"--loop", "2", "--raw", "a.flc"}, "--loop applies to --gif and --apng only"},
        {{"--gif", "--loop", "65536", "a.flc"},
         "--loop takes a whole number from 0 to 65535, not \"65536\""},
        {{"--gif", "--loop=-1", "a.flc"},
         "--loop takes a whole number from 0 to 65535, not \"-1\""},
        {{"--gif", "--loop", "1", "--loop", "1", "a.flc"}, "--loop is given twice"},
        {{"-o", "x", "-o", "y", "--raw", "a.flc"}, "-o (--output) is given twice"},
        {{"--frame", "1", "--frame", "2", "a.flc"}, "--frame is given twice"},
        {{"--thumbnail", "1", "--thumbnail", "2", "a.flc"}, "--thumbnail is given twice"},
        {{"--brightness", "1", "--brightness=1", "a.flc", "out"}, "--brightness is given twice"},
        {{"--contrast", "1", "--contrast", "1", "a.flc", "out"}, "--contrast is given twice"},
        {{"--brightness", "256", "a.flc", "out"},
         "--brightness takes a whole number from 0 to 255 ($0 to $FF), not \"256\""},
        {{"--brightness=12x", "a.flc", "out"},
         "--brightness takes a whole number from 0 to 255 ($0 to $FF), not \"12x\""},
        {{"--contrast", "25.1", "a.flc", "out"},
         "--contrast takes a number from 0 to 25, not \"25.1\""},
        {{"--contrast=-1", "a.flc", "out"}, "--contrast takes a number from 0 to 25, not \"-1\""},
        {{"--contrast", "5.", "a.flc", "out"},
         "--contrast takes a number from 0 to 25, not \"5.\""},
        {{"--frame", "1x", "a.flc"},
         "--frame takes a whole number (negative: counted from the end), not \"1x\""},
        {{"--thumbnail", "0", "a.flc"}, "--thumbnail takes a size from 1 to 4096, not \"0\""},
        {{"--thumbnail", "4097", "a.flc"}, "--thumbnail takes a size from 1 to 4096, not \"4097\""},
        {{"--raw", "--brightness", "3", "a.flc"},
         "--brightness applies to PNG, GIF and APNG output only"},
        {{"--info", "--contrast", "3", "a.flc"},
         "--contrast applies to PNG, GIF and APNG output only"},
        {{"--raw", "-y", "a.flc"}, "--overwrite applies to PNG, GIF and APNG output only"},
        {{"-o", "x", "a.flc", "out"},
         "-o applies to --raw and --info, to one picture (--frame, --thumbnail) and to --gif and "
         "--apng; PNG pictures go to OUTDIR"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        // Puts the joined command line into a failure's output, since the cases share one
        // EXPECT_EQ.
        SCOPED_TRACE(line);
        EXPECT_EQ(Parse(c.args).error, c.error);
    }
}

TEST(ExportOptionsTest, AWellFormedCommandLineSettlesTheModeAndItsNumbers) {
    {
        // Covers the accepted spellings: a shortened long option (--gi), $ for hexadecimal, short
        // options joined so that -yo takes the next argument as the value of -o, and -- after
        // which a leading dash no longer marks an option.
        const ParsedOptions parsed =
            Parse({"--gi", "--loop=$10", "--brightness", "$FF", "--contrast", "2.46", "-yo",
                   "out.gif", "--", "-movie.flc"});
        // ASSERT rather than EXPECT: after a usage error the checks below would only add noise.
        ASSERT_EQ(parsed.error, "");
        const ExportOptions& o = parsed.options;
        EXPECT_EQ(o.mode, ExportMode::Gif);
        EXPECT_EQ(o.animation.format, AnimationFormat::Gif);
        // $10 is hexadecimal, so 16 and not 10.
        EXPECT_EQ(o.animation.plays, 16u);
        EXPECT_EQ(o.animation.brightness, 255);
        // Contrast is rounded to the nearest tenth: 2.46 is 24.6 tenths, which gives 25; cutting
        // off would give 24.
        EXPECT_EQ(o.animation.contrast, Real48::FromTenths(25));
        EXPECT_TRUE(o.png.overwrite);
        EXPECT_EQ(o.output, "out.gif");
        EXPECT_EQ(o.operands, std::vector<std::string>{"-movie.flc"});
    }
    {
        // The lone "-" appears twice, once as the value of -o and once as the FILE. Only the
        // second is standard input, so the read-once rule is not broken.
        const ParsedOptions parsed = Parse({"--thumbnail", "64", "-o", "-", "--frame=-2", "-"});
        ASSERT_EQ(parsed.error, "");
        const ExportOptions& o = parsed.options;
        // --thumbnail and --frame do not exclude each other; together they ask for one picture.
        EXPECT_EQ(o.mode, ExportMode::Frame);
        // The negative number is kept as given, not turned into a position from the start.
        EXPECT_EQ(o.frame.record, -2);
        EXPECT_EQ(o.frame.thumbnail, 64u);
        EXPECT_FALSE(o.output.has_value());  // "-o -" is standard output
        EXPECT_EQ(o.operands, std::vector<std::string>{"-"});
    }
    {
        const ParsedOptions parsed = Parse({"--apng", "--loop", "65535", "a.flc"});
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.mode, ExportMode::Apng);
        EXPECT_EQ(parsed.options.animation.plays, 65535u);  // the largest count
    }
    {
        // --info takes several files, and one "-" among them is allowed; the error table has the
        // same mode failing with two.
        const ParsedOptions parsed = Parse({"--info", "--json", "a.flc", "-", "b.flc"});
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.mode, ExportMode::Info);
        EXPECT_TRUE(parsed.options.json);
        EXPECT_EQ(parsed.options.operands.size(), 3u);
    }
    // --help and --version win over what else is wrong with the line, but not over a
    // malformed option.
    EXPECT_TRUE(Parse({"--raw", "--info", "--help"}).options.help);
    // The same two modes without --help are a usage error in the table above.
    EXPECT_EQ(Parse({"--raw", "--info", "--help"}).error, "");
    EXPECT_TRUE(Parse({"--version", "a.flc"}).options.version);
    // --help comes first here, so the parser must go on through the remaining options before it
    // lets --help win.
    EXPECT_EQ(Parse({"--help", "--frobnicate"}).error, "unknown option --frobnicate");
}

}  // namespace
}  // namespace zarvin::exporter
