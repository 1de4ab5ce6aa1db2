// SPDX-License-Identifier: MIT
#include "flic_writer.h"

#include <fstream>
#include <stdexcept>

#include "flic/flic_layout.h"

namespace zarvin::flicwriter {

void PutU8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}

// The low byte is taken by arithmetic, not by copying memory, so the output is little-endian on
// every host: 0xAF12 becomes 12 AF.
void PutU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
    PutU16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutU16(out, static_cast<std::uint16_t>(value >> 16));
}

// The size field carries the requested value as it stands, but the result never gets shorter than
// its 6-byte header: size 0 gives six bytes whose field says 0.
Bytes PrefixChunk(std::uint32_t size) {
    Bytes out;
    PutU32(out, size);
    PutU16(out, kPrefixChunkType);
    out.resize(size < 6 ? 6 : size, 0);
    return out;
}

namespace {

Bytes WriteFrame(const Frame& frame) {
    Bytes body;
    for (const Chunk& chunk : frame.chunks) {
        // An override changes only the field; the data are still written in full. The 6 counts the
        // size and type fields themselves.
        PutU32(body, chunk.size.value_or(static_cast<std::uint32_t>(chunk.data.size() + 6)));
        PutU16(body, chunk.type);
        body.insert(body.end(), chunk.data.begin(), chunk.data.end());
    }
    Bytes out;
    PutU32(out, frame.size.value_or(static_cast<std::uint32_t>(body.size() + 16)));
    PutU16(out, frame.magic);
    PutU16(out, frame.chunkCount.value_or(static_cast<std::uint16_t>(frame.chunks.size())));
    // Eight bytes are written so far; zeros fill the rest of the 16-byte frame header.
    out.resize(16, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

Movie Flc(std::uint16_t width, std::uint16_t height, std::vector<Frame> frames) {
    Movie movie;
    movie.width = width;
    movie.height = height;
    movie.frames = std::move(frames);
    return movie;
}

Bytes Write(const Movie& movie) {
    Bytes frames;
    std::uint32_t secondFrame = 0;
    for (std::size_t i = 0; i < movie.frames.size(); ++i) {
        // Taken before frame 1 is appended, so this is the length of frame 0. It stays 0 with
        // fewer than two frames.
        if (i == 1) secondFrame = static_cast<std::uint32_t>(frames.size());
        Bytes f = WriteFrame(movie.frames[i]);
        frames.insert(frames.end(), f.begin(), f.end());
    }
    // Any magic other than 0xAF11 gets the FLC layout, deliberately wrong values included.
    const bool flc = movie.magic != 0xAF11;
    // The conditional yields a temporary, which the reference keeps alive until the function
    // returns.
    const Bytes& prefix = flc ? movie.prefix : Bytes{};
    const auto first = static_cast<std::uint32_t>(128 + prefix.size());

    Bytes out;
    PutU32(out, static_cast<std::uint32_t>(128 + prefix.size() + frames.size()));
    PutU16(out, movie.magic);
    // The last frame is the ring frame and is not counted: three frames give 2. The empty case is
    // separate because 0 - 1 would wrap.
    const auto count = movie.frames.empty() ? 0 : movie.frames.size() - 1;
    PutU16(out, movie.frameCount.value_or(static_cast<std::uint16_t>(count)));
    PutU16(out, movie.width);
    PutU16(out, movie.height);
    PutU16(out, 8);            // depth
    PutU16(out, flc ? 3 : 0);  // flags
    PutU32(out, static_cast<std::uint32_t>(movie.speed));
    // The fields above take 20 bytes; padding to 80 puts the two frame offsets at their fixed
    // place.
    out.resize(80, 0);
    if (flc) {
        PutU32(out, movie.oframe1.value_or(first));
        // Built from the real position of the first frame, so an oframe1 override does not shift
        // it.
        PutU32(out, secondFrame ? first + secondFrame : 0);
    } else {
        PutU32(out, movie.oframe1.value_or(0));
        PutU32(out, 0);
    }
    out.resize(128, 0);
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

void WriteFile(const Movie& movie, const std::string& path) {
    const Bytes bytes = Write(movie);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zarvin::flicwriter
