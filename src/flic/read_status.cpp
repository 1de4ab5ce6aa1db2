// SPDX-License-Identifier: MIT
#include "flic/read_status.h"

#include "flic/movie_store.h"

namespace zarvin {

// Turns a read's outcome into the user's text: success gives an empty string, and only Io draws on
// `code`, so 5 becomes "I/O error 5".
std::string ReadStatus::Message() const {
    switch (error) {
        case ReadError::None:
            return {};
        case ReadError::EndOfFile:
            return "Read beyond end of file";
        case ReadError::OutOfMemory:
            return "Out of memory";
        case ReadError::Io:
            return "I/O error " + std::to_string(code);
        case ReadError::TooManyChunks:
            return "more than " + std::to_string(kMaxChunks) + " chunks in a frame";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

}  // namespace zarvin
