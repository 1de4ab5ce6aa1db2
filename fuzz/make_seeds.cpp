// SPDX-License-Identifier: MIT
// Writes the fuzzers' seed corpus and the named regression inputs:
//   zarvin-fuzz-seeds <fuzz directory>
// fills <dir>/corpus/<target>/ with small well-formed inputs and
// <dir>/regressions/fuzz_load_decode/ with files built the ways FLIC decoders are
// known to have failed. The files are committed; run this again after changing it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "flic/flic_layout.h"
#include "flic_writer.h"

namespace {

using namespace zarvin;
using namespace zarvin::flicwriter;

namespace fs = std::filesystem;

void Save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::vector<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes U16s(std::initializer_list<std::uint16_t> words) {
    Bytes out;
    for (const std::uint16_t w : words) PutU16(out, w);
    return out;
}

// Two colours set, starting at index 0.
Bytes TwoColours() {
    return Concat({U16s({1}), {0, 2, 10, 20, 30, 40, 50, 60}});
}

// A BYTE_RUN picture of the given size: every line one literal-free run of `value`.
Bytes ByteRunFill(std::uint16_t width, std::uint16_t height, std::uint8_t value) {
    Bytes out;
    for (std::uint16_t y = 0; y < height; ++y) {
        out.push_back(1);
        std::uint16_t left = width;
        while (left > 0) {
            const auto run = static_cast<std::uint8_t>(left > 127 ? 127 : left);
            out.push_back(run);
            out.push_back(value);
            left = static_cast<std::uint16_t>(left - run);
        }
    }
    return out;
}

Movie Fli(std::uint16_t width, std::uint16_t height, std::vector<Frame> frames) {
    Movie movie = Flc(width, height, std::move(frames));
    movie.magic = kFliMagic;
    movie.speed = 5;
    return movie;
}

// A movie whose first frame holds one chunk, with an empty ring frame.
Movie OneChunk(std::uint16_t width, std::uint16_t height, Chunk chunk) {
    return Flc(width, height, {Frame{{std::move(chunk)}}, Frame{}});
}

void WriteLoadDecodeSeeds(const fs::path& dir) {
    const Bytes delta = Concat({U16s({2}),  // two lines
                                U16s({0xFFFF}),
                                U16s({0x8005}),
                                U16s({1}),
                                {1, 2, 7, 8, 9, 10},
                                U16s({1}),
                                {0, 0xFE, 3, 4}});
    Save(dir, "flc_colour_byte_run_delta.flc",
         Write(Flc(10, 4,
                   {Frame{{Chunk{COLOR_256, TwoColours()}, Chunk{BYTE_RUN, ByteRunFill(10, 4, 1)}}},
                    Frame{{Chunk{DELTA_FLC, delta}}},
                    Frame{{Chunk{BLACK, {}}, Chunk{PSTAMP, {1, 2}}}}})));
    const Bytes fliDelta = Concat({U16s({1, 2}), {1, 2, 3, 5, 6, 7}, {1, 0, 0xFD, 9}});
    Save(
        dir, "fli_colour64_copy_delta.fli",
        Write(Fli(6, 3,
                  {Frame{{Chunk{COLOR_64, Concat({U16s({1}), {0, 1, 63, 32, 1}})},
                          Chunk{FLI_COPY, Bytes(18, 1)}}},
                   Frame{{Chunk{DELTA_FLI, fliDelta}}}, Frame{{Chunk{DELTA_FLI, U16s({0, 0})}}}})));
    Movie prefixed = Flc(8, 2, {Frame{{Chunk{BYTE_RUN, ByteRunFill(8, 2, 3)}}}, Frame{}});
    prefixed.prefix = PrefixChunk(16);
    Save(dir, "flc_prefix_chunk.flc", Write(prefixed));
    Save(dir, "flc_unknown_chunk.flc", Write(OneChunk(4, 4, Chunk{27, {1, 2, 3}})));
    Save(dir, "flc_no_frames.flc", Write(Flc(4, 4, {Frame{}})));
    // Ended after the last frame, whose size counts a pad byte that was never written.
    Movie noRing =
        Flc(10, 4,
            {Frame{{Chunk{COLOR_256, TwoColours()}, Chunk{BYTE_RUN, ByteRunFill(10, 4, 1)}}},
             Frame{{Chunk{DELTA_FLC, delta}}}});
    noRing.frameCount = 2;
    noRing.frames.back().size = static_cast<std::uint32_t>(16 + 6 + delta.size() + 1);
    Save(dir, "flc_without_ring_frame.flc", Write(noRing));
}

void WriteDecodeChunkSeeds(const fs::path& dir) {
    // Byte 0 picks the decoder (COLOR_256, COLOR_64, DELTA_FLC, DELTA_FLI, BYTE_RUN,
    // FLI_COPY, BLACK), bytes 1 and 2 are the width and the height.
    Save(dir, "color_256", Concat({{0, 4, 4}, TwoColours()}));
    Save(dir, "color_64_all", Concat({{1, 4, 4}, U16s({1}), {0, 0}, Bytes(768, 63)}));
    Save(dir, "delta_flc",
         Concat({{2, 10, 4},
                 U16s({2, 0xFFFF, 0x8005, 1}),
                 {1, 2, 7, 8, 9, 10},
                 U16s({1}),
                 {0, 0xFE, 3, 4}}));
    Save(dir, "delta_fli", Concat({{3, 6, 3}, U16s({1, 2}), {1, 2, 3, 5, 6, 7}, {1, 0, 0xFD, 9}}));
    Save(dir, "byte_run", Concat({{4, 10, 4}, ByteRunFill(10, 4, 1)}));
    Save(dir, "byte_run_literals", Concat({{4, 5, 1}, {1, 0xFB, 1, 2, 3, 4, 5}}));
    Save(dir, "fli_copy", Concat({{5, 6, 3}, Bytes(18, 2)}));
    Save(dir, "black", {6, 7, 3});
}

void WriteSettingsSeeds(const fs::path& dir) {
    Save(dir, "defaults", {0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    Save(dir, "out_of_range", {0x88, 0x13, 0x2C, 0x01, 0x90, 0x01, 0x02, 0xF8, 0xFF, 0x10, 0x00});
    Save(dir, "short", {0x64, 0x00, 0x05});
    Save(dir, "long", Bytes(20, 0x41));
}

void WriteScriptSeeds(const fs::path& dir) {
    Save(dir, "commands",
         Text("/DELAY\r\n100\r\n/BRIGHTNESS\r\n$FF\r\n/CONTRAST\r\n2.5\r\nMOVIE.FLC\r\n"));
    Save(dir, "ctrl_z", Text("/LOOPON\r\n\x1a/LOOPOFF\r\n"));
    Save(dir, "line_feeds_only", Text("/DELAY\n100\n"));
    Save(dir, "integer", Text(" \t-2147483648"));
    Save(dir, "hex", Text("$7fffFFFF"));
    Save(dir, "real", Text("-.5E+3"));
    Save(dir, "real_large", Text("1.7E38"));
    Save(dir, "empty_lines", Text("\r\r\n\r/WAIT\r\n"));
}

// Ways FLIC decoders have failed elsewhere, one named file each. Every one must load
// or be refused cleanly, and decode without touching memory outside its buffers.
void WriteKnownFailures(const fs::path& dir) {
    const auto save = [&dir](const std::string& name, const Movie& movie) {
        Save(dir, name, Write(movie));
    };
    // DELTA_FLI whose first line lies at or beyond the height.
    save("delta_fli_first_line_at_height.fli",
         Fli(8, 4,
             {Frame{{Chunk{DELTA_FLI, Concat({U16s({4, 1}), {1, 0, 4, 1, 2, 3, 4}})}}}, Frame{}}));
    save("delta_fli_first_line_beyond_height.fli",
         Fli(8, 4,
             {Frame{{Chunk{DELTA_FLI,
                           Concat({U16s({65535, 2}), {1, 0, 0x80, 9}, {1, 0, 4, 1, 2, 3, 4}})}}},
              Frame{}}));
    // DELTA_FLC line skips that reach and pass the height, then packets and last pixels.
    save("delta_flc_skip_to_height.flc",
         OneChunk(8, 4,
                  Chunk{DELTA_FLC,
                        Concat({U16s({1, 0xFFFC, 0x8007, 1}), {0, 4, 1, 2, 3, 4, 5, 6, 7, 8}})}));
    save("delta_flc_skip_beyond_height.flc",
         OneChunk(8, 4,
                  Chunk{DELTA_FLC, Concat({U16s({2, 0xC000, 0xC000, 0xC000, 0xC000, 0x80FF, 1}),
                                           {0, 0x80, 5, 6},
                                           U16s({1}),
                                           {0, 1, 1, 1}})}));
    // Skip and count pairs that run past the row and past the frame.
    save("delta_flc_pairs_past_row.flc",
         OneChunk(10, 3,
                  Chunk{DELTA_FLC, Concat({U16s({3, 2}),
                                           {250, 0x81, 7, 7, 9, 3, 1, 2, 3, 4, 5, 6},
                                           U16s({1}),
                                           {0, 127},
                                           Bytes(254, 5),
                                           U16s({1}),
                                           {6, 0x80, 1, 2}})}));
    save("delta_fli_run_past_frame.fli",
         Fli(6, 2,
             {Frame{{Chunk{
                  DELTA_FLI,
                  Concat({U16s({1, 1}), {3, 4, 0x80, 9, 255, 5, 1, 2, 3, 4, 5, 0, 0x82, 4}})}}},
              Frame{}}));
    save("byte_run_literal_past_row.flc",
         OneChunk(5, 2, Chunk{BYTE_RUN, Concat({{1, 3, 1, 0x80}, Bytes(128, 2), {1, 0x7F, 3}})}));
    // Chunk sizes of 0, below 6, larger than the frame and past the end of the file.
    Movie sizeZero = OneChunk(4, 4, Chunk{BYTE_RUN, Bytes(8, 1), 0});
    save("chunk_size_zero.flc", sizeZero);
    save("chunk_size_five.flc", OneChunk(4, 4, Chunk{BYTE_RUN, Bytes(8, 1), 5}));
    Movie largerThanFrame = Flc(4, 4,
                                {Frame{{Chunk{FLI_COPY, Bytes(16, 1), 40}}},
                                 Frame{{Chunk{FLI_COPY, Bytes(16, 2)}}}, Frame{}});
    save("chunk_size_larger_than_frame.flc", largerThanFrame);
    save("chunk_size_past_end_of_file.flc",
         OneChunk(4, 4, Chunk{FLI_COPY, Bytes(16, 1), 0xFFFFFFF0u}));
    // BYTE_RUN with runs of 0 repeated, and a line of more than 255 runs.
    Bytes zeroRuns{1};
    for (int i = 0; i < 2000; ++i) zeroRuns.insert(zeroRuns.end(), {0, 7});
    save("byte_run_zero_runs.flc", OneChunk(16, 2, Chunk{BYTE_RUN, zeroRuns}));
    Bytes manyRuns{1};
    for (int i = 0; i < 300; ++i)
        manyRuns.insert(manyRuns.end(), {1, static_cast<std::uint8_t>(i)});
    save("byte_run_more_than_255_runs.flc", OneChunk(300, 1, Chunk{BYTE_RUN, manyRuns}));
    // Colour packets whose index plus count passes 256.
    save("color_packet_past_256.flc",
         OneChunk(4, 4,
                  Chunk{COLOR_256,
                        Concat({U16s({2}), {200, 50}, Bytes(150, 9), {10, 0}, Bytes(768, 8)})}));
    save("color_64_skip_then_256.flc",
         OneChunk(4, 4, Chunk{COLOR_64, Concat({U16s({1}), {1, 0}, Bytes(768, 63)})}));
    // Width or height 0, and 65535 x 65535.
    const Chunk everyKind[] = {Chunk{BYTE_RUN, {1, 5, 1, 1, 0x81, 2}}, Chunk{FLI_COPY, Bytes(8, 3)},
                               Chunk{DELTA_FLC, Concat({U16s({1, 1}), {0, 1, 4, 4}})},
                               Chunk{DELTA_FLI, Concat({U16s({0, 1}), {1, 0, 2, 5, 5}})},
                               Chunk{BLACK, {}}};
    const std::vector<Chunk> chunks(std::begin(everyKind), std::end(everyKind));
    save("width_zero.flc", Flc(0, 4, {Frame{chunks}, Frame{}}));
    save("height_zero.flc", Flc(4, 0, {Frame{chunks}, Frame{}}));
    save("size_65535_by_65535.flc", Flc(65535, 65535, {Frame{chunks}, Frame{}}));
    // FLI_COPY shorter than width x height.
    save("fli_copy_short.flc", OneChunk(8, 8, Chunk{FLI_COPY, Bytes(13, 4)}));
    // `frames` promising more than the file holds, and the store's limits.
    Movie promises = Flc(4, 4, {Frame{{Chunk{BLACK, {}}}}, Frame{}});
    promises.frameCount = 4000;
    save("frames_promise_more.flc", promises);
    Movie overLimit = Flc(4, 4, {Frame{}, Frame{}});
    overLimit.frameCount = 4001;
    save("frames_over_limit.flc", overLimit);
    Frame tooMany{{Chunk{BLACK, {}}}};
    tooMany.chunkCount = 101;
    save("chunks_over_limit.flc", Flc(4, 4, {tooMany, Frame{}}));
    Frame fewerThanCounted{{Chunk{BLACK, {}}}};
    fewerThanCounted.chunkCount = 100;
    save("chunks_fewer_than_counted.flc", Flc(4, 4, {fewerThanCounted}));
    Movie nothing = Flc(65535, 65535, std::vector<Frame>(4001));
    save("frames_4000_of_nothing.flc", nothing);
    Movie offPastEnd = Flc(4, 4, {Frame{}, Frame{}});
    offPastEnd.oframe1 = 0xFFFFFF00u;
    save("oframe1_past_end_of_file.flc", offPastEnd);
    Movie noRing = Flc(4, 4, {Frame{{Chunk{BLACK, {}}}}, Frame{{Chunk{BLACK, {}}}}});
    noRing.frameCount = 2;
    save("no_ring_frame.flc", noRing);
    Bytes ringCutShort =
        Write(Flc(4, 4, {Frame{{Chunk{BLACK, {}}}}, Frame{{Chunk{FLI_COPY, Bytes(16, 1)}}}}));
    ringCutShort.resize(ringCutShort.size() - 5);
    Save(dir, "ring_frame_cut_short.flc", ringCutShort);
    Movie ringHugeChunk =
        Flc(4, 4, {Frame{{Chunk{BLACK, {}}}}, Frame{{Chunk{FLI_COPY, Bytes(16, 1)}}}});
    ringHugeChunk.frames[1].chunks[0].size = 0xFFFFFFF0u;
    save("ring_frame_chunk_past_end.flc", ringHugeChunk);
    Movie ringTinyChunk = Flc(4, 4, {Frame{{Chunk{BLACK, {}}}}, Frame{{Chunk{BLACK, {}}}}});
    ringTinyChunk.frames[1].chunks[0].size = 5;
    save("ring_frame_chunk_size_five.flc", ringTinyChunk);
    // A header of a few hundred bytes that asks for 900 million pixels, and one just
    // past the budget.
    save("picture_30000_by_30000.flc", Flc(30000, 30000, {Frame{{Chunk{BLACK, {}}}}, Frame{}}));
    save("picture_4097_by_4096.flc", Flc(4097, 4096, {Frame{{Chunk{BLACK, {}}}}, Frame{}}));
    Bytes shortHeader = Write(Flc(4, 4, {Frame{}}));
    shortHeader.resize(100);
    Save(dir, "header_too_short.flc", shortHeader);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zarvin-fuzz-seeds <fuzz directory>\n");
        return 2;
    }
    const fs::path root = argv[1];
    try {
        WriteLoadDecodeSeeds(root / "corpus" / "fuzz_load_decode");
        WriteDecodeChunkSeeds(root / "corpus" / "fuzz_decode_chunk");
        WriteSettingsSeeds(root / "corpus" / "fuzz_settings");
        WriteScriptSeeds(root / "corpus" / "fuzz_script");
        WriteKnownFailures(root / "regressions" / "fuzz_load_decode");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zarvin-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
