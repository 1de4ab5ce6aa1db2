// SPDX-License-Identifier: MIT
// Running a built program from a test: its standard output and error into files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarvin::test {

// The whole file, or nothing when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// Runs `argv` (argv[0] the program's path) with its standard output written to
// `outPath` and its standard error to `errPath`, in `env` (the test's own environment
// without one), and waits for it. Its exit status, or -1 when it could not be started
// or a signal ended it.
int RunProcess(std::vector<std::string> argv, const std::string& outPath,
               const std::string& errPath,
               std::optional<std::vector<std::string>> env = std::nullopt);

}  // namespace zarvin::test
