// SPDX-License-Identifier: MIT
#include "flic/movie_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "flic/flic_layout.h"
#include "flic/movie_store.h"

namespace zarvin {

StreamResult ReadMovieStream(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit,
                             const std::function<bool()>& interrupted) {
    bytes.clear();
    // Room grows with what arrives, by doubling, never beyond limit + 1 bytes (the one
    // byte more tells that the stream holds more than the limit).
    constexpr std::size_t kFirstRoom = std::size_t{1} << 16;
    // What one read asks for at most: the room it asks for is cleared first, so a
    // larger request would clear the whole free room for every read that a pipe
    // answers with a few kilobytes.
    constexpr std::size_t kReadBlock = std::size_t{1} << 20;
    const std::size_t most = limit + 1;
    // A file behind the descriptor (standard input redirected from one) tells how much
    // is to come: once the header is accepted, the room for it is taken at once, where
    // growing it by doubling would copy what has arrived over and over. One byte more
    // lets the read that finds the end ask for it.
    std::uint64_t fileBytes = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && info.st_size > at) fileBytes = static_cast<std::uint64_t>(info.st_size - at);
    }
    bool headerChecked = false;
    for (;;) {
        if (bytes.size() == bytes.capacity() || bytes.capacity() == 0) {
            bytes.reserve(std::min(most, std::max(kFirstRoom, bytes.capacity() * 2)));
        }
        // Until the header is in, nothing beyond it is asked for.
        std::size_t want = std::min(kReadBlock, bytes.capacity() - bytes.size());
        if (!headerChecked) want = std::min(want, kFlicHeaderSize - bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        const ssize_t got = ::read(fd, bytes.data() + at, want);
        const int error = errno;
        bytes.resize(at + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0) {
            if (error != EINTR) return {StreamOutcome::Failed, error};
            if (interrupted && interrupted()) return {StreamOutcome::Interrupted, 0};
            continue;
        }
        if (got == 0) return {};
        if (bytes.size() > limit) return {StreamOutcome::TooLarge, 0};
        if (!headerChecked && bytes.size() == kFlicHeaderSize) {
            FlicHeader header;
            std::memcpy(&header, bytes.data(), sizeof header);
            if (CheckMovieHeader(header) != OpenResult::Opened) return {};
            headerChecked = true;
            if (fileBytes > bytes.size()) {
                bytes.reserve(
                    static_cast<std::size_t>(std::min<std::uint64_t>(most, fileBytes + 1)));
            }
        }
    }
}

}  // namespace zarvin
