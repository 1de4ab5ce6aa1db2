// SPDX-License-Identifier: MIT
// The bodies of the fuzz targets, shared by the libFuzzer binaries and by the unit
// test that replays the seed corpus and every input that ever failed.
//
// Each entry takes arbitrary bytes and must return for any of them. Memory faults are
// left to the sanitizers; what the entry checks itself (nothing held after a failed
// load, padding and guard bytes untouched, parsers agreeing with their grammar) comes
// back as a text: empty when every check held, otherwise what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zarvin::fuzzing {

using Input = std::span<const std::uint8_t>;

// The loader and the decoder: the bytes as a FLIC file, loaded whole into the frame
// table and every record decoded, as playback from memory does; then read, decoded
// and released one frame at a time, as playback from file does.
std::string RunLoadDecode(Input bytes);

// One chunk decoder over a small frame: byte 0 picks the chunk type, bytes 1 and 2
// the width and height (0 to 66), the rest is the chunk's data.
std::string RunDecodeChunk(Input bytes);

// The settings file: the bytes decoded in memory and read from a file, then written
// back and read again.
std::string RunSettings(Input bytes);

// The script source and the number grammars: the bytes as one value text, then as a
// script file whose every line is fetched as a token and parsed as a number; then the
// command-line runner over the bytes as a script and as arguments, with a stand-in
// for the windows.
std::string RunScript(Input bytes);

// The standard-input reader over a pipe or a regular file, under a chosen limit; a
// movie it accepts then goes through the exporter's --info and --raw from memory
// (movie_stream_entry.cpp tells how the bytes are taken).
std::string RunMovieStream(Input bytes);

// Frames larger than this are loaded but not decoded, so that a fuzzer spends its
// time on the data rather than on filling giant pictures.
inline constexpr std::size_t kMaxDecodedPixels = 1u << 16;

struct Target {
    std::string_view name;  // the directory under fuzz/corpus and fuzz/regressions
    std::string (*run)(Input);
};

inline constexpr Target kTargets[] = {
    {"fuzz_load_decode", RunLoadDecode},   {"fuzz_decode_chunk", RunDecodeChunk},
    {"fuzz_settings", RunSettings},        {"fuzz_script", RunScript},
    {"fuzz_movie_stream", RunMovieStream},
};

}  // namespace zarvin::fuzzing
