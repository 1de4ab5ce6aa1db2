// SPDX-License-Identifier: MIT
#include "memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace zarvin::fuzzing {

MemoryFile::MemoryFile() : fd_(::memfd_create("zarvin-fuzz", MFD_CLOEXEC)) {
    if (fd_ >= 0) path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool MemoryFile::Replace(Input bytes) {
    // Emptying first keeps the tail of a longer earlier input from surviving a shorter one.
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite takes its own position and leaves the descriptor's offset alone, so Fill seeks
        // afterwards.
        const ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

MemoryFile& SharedMemoryFile() {
    // Built on the first call and shared by later ones, so each Replace discards the previous
    // input.
    static MemoryFile file;
    return file;
}

}  // namespace zarvin::fuzzing
