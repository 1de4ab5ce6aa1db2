// SPDX-License-Identifier: MIT
// A temporary directory for a test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "flic_writer.h"

namespace zarvin::test {

class TempDir {
  public:
    // Throws std::system_error when the directory cannot be made (a test that cannot
    // write its files fails with that reason, rather than writing them elsewhere).
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes a file in the directory (and the folders its name holds); returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Write(const std::string& name, const flicwriter::Movie& movie) const;

  private:
    std::filesystem::path path_;
};

}  // namespace zarvin::test
