// SPDX-License-Identifier: MIT
// A movie that arrives through a stream (standard input, a pipe): read into memory so
// that the loader can position itself in it, then opened with OpenMovieMemory.
//
// Memory is bounded: the header is checked as soon as its 128 bytes have arrived, and
// a header that is refused (not a FLIC file, beyond the limits) ends the reading at
// once; after that, no more than `limit` bytes are held, and the byte after them ends
// the reading with StreamOutcome::TooLarge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zarvin {

// The most a movie from a stream may hold: 1 GiB. A file is read frame by frame and
// may be any size; a stream is held whole.
inline constexpr std::size_t kMaxStreamBytes = std::size_t{1} << 30;

enum class StreamOutcome : std::uint8_t {
    Read,         // to its end, or as far as a refused header
    TooLarge,     // more than `limit` bytes
    Failed,       // a read failed (see `error`)
    Interrupted,  // `interrupted` said so while a read waited
};

struct StreamResult {
    StreamOutcome outcome = StreamOutcome::Read;
    int error = 0;  // the system's error number of a failed read
};

// Reads the descriptor into `bytes` (emptied first). A read interrupted by a signal is
// tried again unless `interrupted` says to stop.
StreamResult ReadMovieStream(int fd, std::vector<std::uint8_t>& bytes,
                             std::size_t limit = kMaxStreamBytes,
                             const std::function<bool()>& interrupted = {});

}  // namespace zarvin
