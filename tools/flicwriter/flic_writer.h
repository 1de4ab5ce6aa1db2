// SPDX-License-Identifier: MIT
// Writes FLIC files from a description, for tests, benchmarks, fuzz seeds and the
// demo movie. Everything the reader looks at can be set, including values a proper
// writer would never produce (wrong counts, sizes and magics), so that malformed
// files can be described as easily as good ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvin::flicwriter {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    std::uint16_t type = 0;
    Bytes data;
    std::optional<std::uint32_t> size;  // written instead of data.size() + 6
};

struct Frame {
    std::vector<Chunk> chunks;
    std::uint16_t magic = 0xF1FA;
    std::optional<std::uint16_t> chunkCount;  // written instead of chunks.size()
    std::optional<std::uint32_t> size;        // written instead of 16 + the chunks' bytes
};

struct Movie {
    std::uint16_t magic = 0xAF12;  // FLC; 0xAF11 for FLI
    std::uint16_t width = 320;
    std::uint16_t height = 200;
    std::int32_t speed = 66;                  // FLC: ms; FLI: 1/70 s
    std::vector<Frame> frames;                // the movie's frames, then the ring frame
    std::optional<std::uint16_t> frameCount;  // written instead of frames.size() - 1
    Bytes prefix;                             // FLC: bytes between header and first frame
    std::optional<std::uint32_t> oframe1;     // written instead of the computed offset
};

// An FLC movie of the given size and frames (the last one being the ring frame).
Movie Flc(std::uint16_t width, std::uint16_t height, std::vector<Frame> frames);

Bytes Write(const Movie& movie);
// Writes the movie to a file; throws std::runtime_error when it cannot.
void WriteFile(const Movie& movie, const std::string& path);

// Little-endian helpers for building chunk data by hand.
void PutU8(Bytes& out, std::uint8_t value);
void PutU16(Bytes& out, std::uint16_t value);
void PutU32(Bytes& out, std::uint32_t value);

// A prefix chunk (type 0xF100) of the given total size, for FLC files.
Bytes PrefixChunk(std::uint32_t size);

}  // namespace zarvin::flicwriter
