// SPDX-License-Identifier: MIT
// A file that lives in memory and has a path, for the fuzz bodies that hand the code
// under test a file by name.
#pragma once

#include <string>

#include "fuzz_entries.h"

namespace zarvin::fuzzing {

// A file that lives in memory and has a path, so that the code under test opens it
// by name as it opens any file, without touching the disk.
class MemoryFile {
  public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the whole content; false when the file could not be written.
    bool Replace(Input bytes);
    const std::string& Path() const { return path_; }
    // The descriptor itself, for code that reads a stream from where it stands.
    int Fd() const { return fd_; }

  private:
    int fd_;
    std::string path_;
};

// The one file every body of a process writes its input into.
MemoryFile& SharedMemoryFile();

}  // namespace zarvin::fuzzing
