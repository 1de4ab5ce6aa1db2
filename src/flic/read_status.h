// SPDX-License-Identifier: MIT
// The outcome of a read from a movie file: success, or the failure with the text the
// user sees.
#pragma once

#include <cstdint>
#include <string>

namespace zarvin {

enum class ReadError : std::uint8_t {
    None,
    EndOfFile,      // "Read beyond end of file"
    OutOfMemory,    // "Out of memory"
    Io,             // "I/O error %d"
    TooManyChunks,  // a frame beyond the store's limit: the file is rejected
};

struct [[nodiscard]] ReadStatus {
    ReadError error = ReadError::None;
    int code = 0;  // the system's error number for ReadError::Io

    bool Ok() const { return error == ReadError::None; }
    // The failure's text as the user sees it (without the closing full stop).
    std::string Message() const;
};

}  // namespace zarvin
