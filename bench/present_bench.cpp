// SPDX-License-Identifier: MIT
// Presentation of the frame buffer against a plain memcpy of the destination
// picture's bytes (the floor for any copy that fills the destination).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "display/present.h"
#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "inputs.h"

namespace {

using zarvin::ColorTable;
using zarvin::FrameBuffer;
using zarvin::Presenter;
using zarvin::SimdPath;

// The last argument of the presentation cases: 0 for the avx512 path (the VBMI kernels
// where the processor has them), 1 for the avx2 path, which machines without AVX-512
// VBMI take (the one-to-one copy with AVX2 where present), 2 for the portable path,
// plain C++ only.
SimdPath PathArgument(const benchmark::State& state, int index) {
    switch (state.range(index)) {
        case 0:
            return SimdPath::Avx512;
        case 1:
            return SimdPath::Avx2;
        default:
            return SimdPath::Portable;
    }
}

// The source picture of a presentation case: noise (every index and every pair of
// indices equally likely) or a picture of the animated scene in scene.h (a movie's
// usual mix of flat areas, texture and a few dozen colours).
enum class Source { Noise, Scene };

struct PresentSetup {
    zarvin::OwnedFrameBuffer source;
    ColorTable table{};
    std::vector<std::uint32_t> destination;

    PresentSetup(std::uint16_t srcWidth, std::uint16_t srcHeight, int dstWidth, int dstHeight,
                 Source kind = Source::Noise) {
        source.Allocate(srcWidth, srcHeight);
        const FrameBuffer& view = source.View();
        const zarvin::bench::Picture scene =
            kind == Source::Scene ? zarvin::bench::ScenePicture(srcWidth, srcHeight, 10)
                                  : zarvin::bench::Picture{};
        std::uint32_t seed = 12345;
        for (std::size_t y = 0; y < view.height; ++y) {
            for (std::size_t x = 0; x < view.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                view.Row(y)[x] = kind == Source::Scene ? scene[y * view.width + x]
                                                       : static_cast<std::uint8_t>(seed >> 24);
            }
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] =
                zarvin::RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                                static_cast<std::uint8_t>(i * 7), 0};
        }
        destination.assign(static_cast<std::size_t>(dstWidth) * static_cast<std::size_t>(dstHeight),
                           0);
    }
};

void SetPixels(benchmark::State& state, std::size_t pixels) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels * 4));
}

// memcpy of the destination picture's bytes, for comparison.
void BM_MemcpyDestination(benchmark::State& state) {
    const auto width = static_cast<std::size_t>(state.range(0));
    const auto height = static_cast<std::size_t>(state.range(1));
    std::vector<std::uint32_t> from(width * height, 0x01020304u), to(width * height, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, width * height);
}
BENCHMARK(BM_MemcpyDestination)->Args({320, 200})->Args({640, 400})->Args({1920, 1080});

void BM_BlitIndexed(benchmark::State& state) {
    const auto width = static_cast<std::uint16_t>(state.range(0));
    const auto height = static_cast<std::uint16_t>(state.range(1));
    PresentSetup setup(width, height, width, height);
    Presenter presenter(PathArgument(state, 2));
    for (auto _ : state) {
        presenter.Blit(setup.source.View(), setup.table, setup.destination.data(), width * 4u);
        benchmark::DoNotOptimize(setup.destination.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, setup.destination.size());
}
BENCHMARK(BM_BlitIndexed)
    ->ArgNames({"", "", "path"})
    ->Args({320, 200, 0})
    ->Args({318, 200, 0})
    ->Args({640, 480, 0})
    ->Args({320, 200, 1})
    ->Args({640, 480, 1})
    ->Args({320, 200, 2});

// Presentation and a memcpy of the destination picture, timed alternately in the same
// loop so that both see the same machine load: counters `blit` and `memcpy` (seconds
// per picture) and `ratio`, the presentation's time over the memcpy's.
class SideBySide {
  public:
    explicit SideBySide(std::vector<std::uint32_t>& destination)
        : destination_(destination), from_(destination.size(), 0x01020304u) {}

    template <typename Present>
    void Time(Present present) {
        const auto t0 = Clock::now();
        present();
        benchmark::DoNotOptimize(destination_.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(destination_.data(), from_.data(), from_.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(destination_.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        blit_ += t1 - t0;
        copy_ += t2 - t1;
    }

    void Report(benchmark::State& state) const {
        const auto perIteration = [&](Clock::duration d) {
            return std::chrono::duration<double>(d).count() /
                   static_cast<double>(state.iterations());
        };
        state.counters["blit"] = perIteration(blit_);
        state.counters["memcpy"] = perIteration(copy_);
        state.counters["ratio"] = perIteration(blit_) / perIteration(copy_);
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint32_t>& destination_;
    std::vector<std::uint32_t> from_;
    Clock::duration blit_{}, copy_{};
};

// One-to-one presentation against memcpy. Arguments: width, height, the path, the
// source picture (0 noise, 1 the scene) and the colour table (0 the same for every
// picture, as while a movie plays; 1 a different one for every picture, as in a fade).
void BM_BlitAgainstMemcpy(benchmark::State& state) {
    const auto width = static_cast<std::uint16_t>(state.range(0));
    const auto height = static_cast<std::uint16_t>(state.range(1));
    PresentSetup setup(width, height, width, height,
                       state.range(3) == 0 ? Source::Noise : Source::Scene);
    const bool fade = state.range(4) != 0;
    Presenter presenter(PathArgument(state, 2));
    SideBySide timing(setup.destination);
    std::uint8_t step = 0;
    for (auto _ : state) {
        if (fade) setup.table[step++].rgbRed ^= 1;
        timing.Time([&] {
            presenter.Blit(setup.source.View(), setup.table, setup.destination.data(), width * 4u);
        });
    }
    timing.Report(state);
}
BENCHMARK(BM_BlitAgainstMemcpy)
    ->ArgNames({"", "", "path", "scene", "fade"})
    ->Args({320, 200, 0, 0, 0})
    ->Args({320, 200, 0, 1, 0})
    ->Args({320, 200, 1, 0, 0})
    ->Args({320, 200, 1, 1, 0})
    ->Args({320, 200, 1, 1, 1})
    ->Args({320, 200, 2, 0, 0})
    ->Args({320, 200, 2, 1, 0})
    ->Args({320, 200, 2, 1, 1})
    ->Args({640, 480, 1, 0, 0})
    ->Args({640, 480, 1, 1, 0})
    ->Args({640, 480, 2, 1, 0});

class PaletteChanges final : public zarvin::DecodeHooks {
  public:
    void ApplyDisplayPalette() override { changed = true; }
    void UnknownChunk(std::uint16_t) override {}
    bool changed = false;
};

// The real movie's records presented one-to-one in order, as playback presents them:
// each record decoded (not timed), the colour table made again after a record that
// sets colours (brightness 0, contrast 1.0), then the presentation and the memcpy
// timed side by side. Argument: the path. Skipped with a message without a.fli.
void BM_PresentRealMovie(benchmark::State& state) {
    const std::string path = (zarvin::bench::SharedFlics() / "a.fli").string();
    const auto store = std::make_unique<zarvin::MovieStore>();
    zarvin::MovieFile file;
    if (zarvin::OpenMovieFile(path, store->header, file) != zarvin::OpenResult::Opened ||
        !zarvin::ReadMovie(*store, file).Ok()) {
        state.SkipWithError(("cannot load " + path + " (set ZARVIN_SHARED_FLICS)").c_str());
        return;
    }
    const std::uint16_t width = store->header.width, height = store->header.height;
    zarvin::OwnedFrameBuffer frame;
    frame.Allocate(width, height);
    zarvin::RawPalette palette{};
    zarvin::LogicalPalette logical;
    ColorTable table{};
    PaletteChanges hooks;
    std::vector<std::uint32_t> destination(static_cast<std::size_t>(width) * height);
    Presenter presenter(PathArgument(state, 0));
    SideBySide timing(destination);
    const std::uint32_t records = store->header.frames + 1u;
    std::uint32_t record = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hooks.changed = false;
        zarvin::DecodeFrame(store->frameTable[static_cast<std::uint16_t>(record)], frame.View(),
                            palette, hooks);
        if (hooks.changed) {
            zarvin::BuildDisplayPalette(palette, 0, zarvin::Real48::FromTenths(10), logical, table);
        }
        record = (record + 1) % records;
        state.ResumeTiming();
        timing.Time([&] { presenter.Blit(frame.View(), table, destination.data(), width * 4u); });
    }
    timing.Report(state);
    zarvin::FreeMovie(*store);
}
BENCHMARK(BM_PresentRealMovie)->ArgName("path")->Arg(0)->Arg(1)->Arg(2);

// Source width and height, destination width and height, then the path.
void BM_StretchBlitIndexed(benchmark::State& state) {
    const auto srcWidth = static_cast<std::uint16_t>(state.range(0));
    const auto srcHeight = static_cast<std::uint16_t>(state.range(1));
    const auto dstWidth = static_cast<int>(state.range(2));
    const auto dstHeight = static_cast<int>(state.range(3));
    PresentSetup setup(srcWidth, srcHeight, dstWidth, dstHeight);
    Presenter presenter(PathArgument(state, 4));
    for (auto _ : state) {
        const auto stride = static_cast<std::size_t>(dstWidth) * 4u;
        presenter.Stretch(setup.source.View(), setup.table, setup.destination.data(), stride,
                          dstWidth, dstHeight);
        benchmark::DoNotOptimize(setup.destination.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, setup.destination.size());
}
BENCHMARK(BM_StretchBlitIndexed)
    ->ArgNames({"", "", "", "", "path"})
    ->Args({640, 480, 1920, 1080, 0})
    ->Args({320, 200, 640, 400, 0})
    ->Args({320, 200, 1920, 1080, 0})
    ->Args({640, 480, 320, 240, 0})
    ->Args({640, 480, 320, 240, 1})
    ->Args({640, 480, 1920, 1080, 1})
    ->Args({320, 200, 640, 400, 1});

}  // namespace
