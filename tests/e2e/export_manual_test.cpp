// SPDX-License-Identifier: MIT
// zarvin-export(1) and the usage text as a reader sees them: the synopsis gives
// --thumbnail a form of its own (it does not need --frame), and every example of
// EXAMPLES stands in a paragraph of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ExportManualTest, ThumbnailHasASynopsisOfItsOwnAndExamplesStandApart) {
    const std::vector<std::string> page =
        Lines(test::ReadText(std::filesystem::path(ZARVIN_SOURCE_DIR) / "share/zarvin-export.1"));
    ASSERT_FALSE(page.empty());
    bool thumbnailForm = false;
    std::string section, previous;
    for (const std::string& line : page) {
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
        } else if (section == "SYNOPSIS" && line == ".B zarvin\\-export \\-\\-thumbnail") {
            thumbnailForm = true;
        } else if (section == "EXAMPLES" && !line.empty() && line[0] != '.') {
            // Prose opens a paragraph: after the heading or a paragraph break.
            if (previous == ".RE") ADD_FAILURE() << "runs on after an example: " << line;
        }
        previous = line;
    }
    EXPECT_TRUE(thumbnailForm) << "no synopsis line begins with --thumbnail";

    test::TempDir dir;
    const std::string out = (dir.Path() / "help").string();
    ASSERT_EQ(test::RunProcess({ZARVIN_EXPORT_EXE, "--help"}, out, (dir.Path() / "err").string()),
              0);
    bool usageForm = false;
    for (const std::string& line : Lines(test::ReadText(out)))
        usageForm = usageForm || line.rfind("       zarvin-export --thumbnail SIZE", 0) == 0;
    EXPECT_TRUE(usageForm) << "no usage line begins with --thumbnail";
}

}  // namespace
}  // namespace zarvin
