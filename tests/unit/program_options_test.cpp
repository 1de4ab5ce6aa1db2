// SPDX-License-Identifier: MIT
#include "script/program_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_options.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

// Options are taken from the front of the list and removed from it; the first token, /PLAY, ends
// the taking. The second --in-config-dir therefore stays behind as a token and is not reported as
// unknown.
TEST(ProgramOptions, InConfigDirIsAnOptionBeforeTheTokens) {
    std::vector<std::string> arguments{"--batch", "--in-config-dir", "/PLAY", "--in-config-dir"};
    const ProgramOptions options = TakeProgramOptions(arguments);
    EXPECT_TRUE(options.batch);
    EXPECT_TRUE(options.inConfigDir);
    EXPECT_TRUE(options.unknown.empty());
    EXPECT_EQ(arguments, (std::vector<std::string>{"/PLAY", "--in-config-dir"}));
}

// Both programs' --help is read on a terminal of 80 columns: no line wraps there.
TEST(ProgramOptions, UsageTextsFitEightyColumns) {
    const struct {
        const char* program;
        std::string text;
    } cases[] = {{"zarvin", UsageText()}, {"zarvin-export", exporter::Usage()}};
    for (const auto& c : cases) {
        std::size_t start = 0;
        while (start < c.text.size()) {
            // Splits the text at its newlines, which do not count towards the width. For "ab\ncd"
            // the lines are [0, 2) and [3, 5); the last has no newline, so end becomes the size,
            // and start = 6 then ends the loop.
            std::size_t end = c.text.find('\n', start);
            if (end == std::string::npos) end = c.text.size();
            EXPECT_LE(end - start, 80u) << c.program << ": " << c.text.substr(start, end - start);
            start = end + 1;
        }
    }
}

TEST(ProgramOptions, HelpIsAlsoDashHAmongTheOptions) {
    const struct {
        std::vector<std::string> arguments;
        bool help;
        std::vector<std::string> tokens;
    } cases[] = {
        {{"-h"}, true, {}},
        {{"--batch", "-h", "/LOOPON"}, true, {"/LOOPON"}},
        {{"--help"}, true, {}},
        {{"/LOOPON", "-h"}, false, {"/LOOPON", "-h"}},  // a token after the options
        {{"--", "-h"}, false, {"-h"}},
    };
    for (const auto& c : cases) {
        // A copy, because TakeProgramOptions edits the list in place and the failure messages
        // still need the original. A leading "--" is removed too and ends the options, so the -h
        // after it remains a token.
        std::vector<std::string> arguments = c.arguments;
        const ProgramOptions options = TakeProgramOptions(arguments);
        EXPECT_EQ(options.help, c.help) << c.arguments.front();
        EXPECT_EQ(arguments, c.tokens) << c.arguments.front();
        EXPECT_TRUE(options.unknown.empty()) << c.arguments.front();
    }
}

// A null pointer stands for an unset variable. Unset, empty and relative values all fall back to
// .config under the home folder.
TEST(ProgramOptions, ConfigFolderFollowsTheBaseDirectoryRules) {
    const struct {
        const char* xdgConfigHome;
        const char* home;
        std::string folder;
    } cases[] = {
        {"/x/config", "/home/me", "/x/config/zarvin"},
        {nullptr, "/home/me", "/home/me/.config/zarvin"},
        {"", "/home/me", "/home/me/.config/zarvin"},
        {"relative/config", "/home/me", "/home/me/.config/zarvin"},  // must be absolute
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigFolder(c.xdgConfigHome, c.home), c.folder)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
    }
}

TEST(ProgramOptions, EnterFolderCreatesTheMissingFoldersAndEntersThem) {
    test::TempDir temp;
    // The working directory belongs to the whole process, so it is kept here and restored before
    // the temporary folder goes away.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path folder = temp.Path() / "config" / "zarvin";
    EXPECT_EQ(EnterFolder(folder.string()), "");
    // Compares the folders themselves, not their spelling, which may differ where the temporary
    // path runs through a symbolic link.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), folder));
    std::filesystem::current_path(before);

    // A file where a folder should be: the system's words, and no move.
    temp.Write("plain", "x");
    EXPECT_EQ(EnterFolder((temp.Path() / "plain" / "zarvin").string()), "Not a directory");
    EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
}  // namespace zarvin
