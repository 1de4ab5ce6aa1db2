// SPDX-License-Identifier: MIT
// Decoding speed per chunk type (time per pixel of the frame; per colour entry for
// the colour chunks), a whole real movie when ../shared/flics/a.fli is at hand, and
// loading a movie from a file into the frame table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "encoders.h"
#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "flic_writer.h"
#include "inputs.h"

namespace {

namespace fw = zarvin::flicwriter;
using zarvin::bench::Picture;
using zarvin::bench::ScenePalette;
using zarvin::bench::ScenePicture;
using zarvin::bench::SharedFlics;

// Reports the time per pixel of the frame ("s_per_pixel", shown with an SI prefix)
// and the chunk data read per second.
void SetPerPixel(benchmark::State& state, std::size_t pixels, std::size_t dataBytes) {
    state.counters["s_per_pixel"] = benchmark::Counter(
        static_cast<double>(pixels),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dataBytes));
}

struct DecodeSetup {
    std::uint16_t width;
    std::uint16_t height;
    Picture previous;
    Picture current;
    zarvin::OwnedFrameBuffer frame;

    explicit DecodeSetup(const benchmark::State& state)
        : width(static_cast<std::uint16_t>(state.range(0))),
          height(static_cast<std::uint16_t>(state.range(1))),
          previous(ScenePicture(width, height, 10)),
          current(ScenePicture(width, height, 11)) {
        frame.Allocate(width, height);
        // The frame holds the previous picture, as it does when a delta arrives.
        const zarvin::FrameBuffer& view = frame.View();
        for (std::size_t y = 0; y < height; ++y)
            std::copy_n(&previous[y * width], width, view.Row(y));
    }
    std::size_t Pixels() const { return static_cast<std::size_t>(width) * height; }
};

template <typename Decode>
void RunDecode(benchmark::State& state, const DecodeSetup& setup, const fw::Chunk& chunk,
               Decode decode) {
    const std::span<const std::uint8_t> data(chunk.data);
    for (auto _ : state) {
        decode(data, setup.frame.View());
        benchmark::ClobberMemory();
    }
    SetPerPixel(state, setup.Pixels(), data.size());
}

void BM_DecodeDeltaFlc(benchmark::State& state) {
    DecodeSetup setup(state);
    const fw::Chunk chunk =
        fw::EncodeDeltaFlc(setup.previous, setup.current, setup.width, setup.height);
    RunDecode(state, setup, chunk, zarvin::DecodeDeltaFlc);
}

// 64 successive deltas of the scene decoded in order, time per frame: unlike one
// chunk decoded again and again, the packets differ from one frame to the next, as
// in a movie, so a branch predictor cannot learn them.
void BM_DecodeDeltaFlcSequence(benchmark::State& state) {
    DecodeSetup setup(state);
    constexpr unsigned kFrames = 64;
    std::vector<fw::Chunk> chunks;
    std::size_t dataBytes = 0;
    Picture previous = ScenePicture(setup.width, setup.height, 0);
    for (unsigned t = 1; t <= kFrames; ++t) {
        // The last delta leads back to picture 0, so that the sequence can repeat.
        const Picture current = ScenePicture(setup.width, setup.height, t % kFrames);
        chunks.push_back(fw::EncodeDeltaFlc(previous, current, setup.width, setup.height));
        dataBytes += chunks.back().data.size();
        previous = current;
    }
    const zarvin::FrameBuffer& view = setup.frame.View();
    for (std::size_t y = 0; y < setup.height; ++y)
        std::copy_n(&previous[y * setup.width], setup.width, view.Row(y));
    for (auto _ : state) {
        for (const fw::Chunk& chunk : chunks) zarvin::DecodeDeltaFlc(chunk.data, view);
        benchmark::ClobberMemory();
    }
    SetPerPixel(state, setup.Pixels() * kFrames, dataBytes);
}

void BM_DecodeDeltaFli(benchmark::State& state) {
    DecodeSetup setup(state);
    const fw::Chunk chunk =
        fw::EncodeDeltaFli(setup.previous, setup.current, setup.width, setup.height);
    RunDecode(state, setup, chunk, zarvin::DecodeDeltaFli);
}

void BM_DecodeByteRun(benchmark::State& state) {
    DecodeSetup setup(state);
    const fw::Chunk chunk = fw::EncodeByteRun(setup.current, setup.width, setup.height);
    RunDecode(state, setup, chunk, zarvin::DecodeByteRun);
}

void BM_DecodeFliCopy(benchmark::State& state) {
    DecodeSetup setup(state);
    const fw::Chunk chunk = fw::EncodeFliCopy(setup.current, setup.width, setup.height);
    RunDecode(state, setup, chunk, zarvin::DecodeFliCopy);
}

void BM_DecodeBlack(benchmark::State& state) {
    DecodeSetup setup(state);
    for (auto _ : state) {
        zarvin::DecodeBlack(setup.frame.View());
        benchmark::ClobberMemory();
    }
    SetPerPixel(state, setup.Pixels(), 0);
}

#define ZARVIN_FRAME_SIZES ->Args({320, 200})->Args({318, 200})->Args({640, 480})
BENCHMARK(BM_DecodeDeltaFlc) ZARVIN_FRAME_SIZES;
BENCHMARK(BM_DecodeDeltaFlcSequence) ZARVIN_FRAME_SIZES;
BENCHMARK(BM_DecodeDeltaFli) ZARVIN_FRAME_SIZES;
BENCHMARK(BM_DecodeByteRun) ZARVIN_FRAME_SIZES;
BENCHMARK(BM_DecodeFliCopy) ZARVIN_FRAME_SIZES;
BENCHMARK(BM_DecodeBlack) ZARVIN_FRAME_SIZES;

// A colour chunk setting all 256 entries (argument 1: COLOR_64); time per entry.
void BM_DecodeColorChunk(benchmark::State& state) {
    const bool sixBit = state.range(0) != 0;
    const zarvin::RawPalette source = ScenePalette();
    const fw::Chunk chunk = sixBit ? fw::EncodeColor64(source) : fw::EncodeColor256(source);
    zarvin::RawPalette palette{};
    for (auto _ : state) {
        zarvin::DecodeColorChunk(chunk.data, palette, sixBit);
        benchmark::DoNotOptimize(palette.data());
        benchmark::ClobberMemory();
    }
    state.counters["s_per_entry"] = benchmark::Counter(
        256, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeColorChunk)->ArgName("color64")->Arg(0)->Arg(1);

// Every record of a real movie, decoded in order as a playback from memory does.
void BM_DecodeRealMovie(benchmark::State& state) {
    const std::string path = (SharedFlics() / "a.fli").string();
    static const auto store = std::make_unique<zarvin::MovieStore>();
    zarvin::MovieFile file;
    if (zarvin::OpenMovieFile(path, store->header, file) != zarvin::OpenResult::Opened ||
        !zarvin::ReadMovie(*store, file).Ok()) {
        state.SkipWithError(("cannot load " + path + " (set ZARVIN_SHARED_FLICS)").c_str());
        return;
    }
    zarvin::OwnedFrameBuffer frame;
    frame.Allocate(store->header.width, store->header.height);
    zarvin::RawPalette palette{};
    zarvin::NoDecodeHooks hooks;
    const std::uint32_t records = store->header.frames + 1u;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < records; ++i)
            zarvin::DecodeFrame(store->frameTable[static_cast<std::uint16_t>(i)], frame.View(),
                                palette, hooks);
        benchmark::ClobberMemory();
    }
    SetPerPixel(state,
                static_cast<std::size_t>(records) * store->header.width * store->header.height, 0);
    state.counters["records"] = records;
    zarvin::FreeMovie(*store);
}
BENCHMARK(BM_DecodeRealMovie)->Unit(benchmark::kMicrosecond);

// Loading a 320 x 200 FLC of `frames` frames (COLOR_256 and BYTE_RUN, then DELTA_FLC)
// from a file into the frame table, which is reserved once as in the player.
void BM_LoadMovie(benchmark::State& state) {
    const auto frames = static_cast<unsigned>(state.range(0));
    fw::Movie movie;
    Picture previous = ScenePicture(320, 200, 0);
    movie.frames.push_back(
        fw::Frame{{fw::EncodeColor256(ScenePalette()), fw::EncodeByteRun(previous, 320, 200)},
                  zarvin::kFrameMagic,
                  std::nullopt});
    for (unsigned t = 1; t <= frames; ++t) {
        Picture current = ScenePicture(320, 200, t == frames ? 0 : t);
        movie.frames.push_back(fw::Frame{
            {fw::EncodeDeltaFlc(previous, current, 320, 200)}, zarvin::kFrameMagic, std::nullopt});
        previous.swap(current);
    }
    const fw::Bytes bytes = fw::Write(movie);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zarvin-bench-" + std::to_string(::getpid()) + ".flc"))
                                 .string();
    fw::WriteFile(movie, path);

    static const auto store = std::make_unique<zarvin::MovieStore>();
    for (auto _ : state) {
        zarvin::MovieFile file;
        if (zarvin::OpenMovieFile(path, store->header, file) != zarvin::OpenResult::Opened ||
            !zarvin::ReadMovie(*store, file).Ok()) {
            state.SkipWithError("cannot load the movie");
            break;
        }
        zarvin::FreeMovie(*store);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadMovie)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
