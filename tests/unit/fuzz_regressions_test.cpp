// SPDX-License-Identifier: MIT
// Replays every seed and every input that ever failed through the fuzz targets' own
// entry functions, so that the ordinary test run (and its sanitizer build) keeps them
// fixed without a fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_entries.h"

namespace zarvin {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzInputs : public testing::TestWithParam<fuzzing::Target> {};

TEST_P(FuzzInputs, EveryCorpusAndRegressionInputPassesItsChecks) {
    const fuzzing::Target& target = GetParam();
    const fs::path root = ZARVIN_FUZZ_INPUTS;
    std::size_t replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = root / kind / target.name;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const std::vector<std::uint8_t> bytes = ReadAll(entry.path());
            EXPECT_EQ(target.run(bytes), "") << entry.path();
            ++replayed;
        }
    }
    // The seed corpus is committed with the targets: an empty one means a wrong path.
    EXPECT_GT(replayed, 0u) << "no inputs under " << root;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, testing::ValuesIn(fuzzing::kTargets),
                         [](const testing::TestParamInfo<fuzzing::Target>& param) {
                             return std::string(param.param.name);
                         });

// The smallest inputs: no bytes at all, and a single byte (too short for any header).
TEST(FuzzEntries, ShortAndEmptyInputsAreHandled) {
    for (const fuzzing::Target& target : fuzzing::kTargets) {
        EXPECT_EQ(target.run({}), "") << target.name;
        const std::vector<std::uint8_t> one{0x12};
        EXPECT_EQ(target.run(one), "") << target.name;
    }
}

}  // namespace
}  // namespace zarvin
