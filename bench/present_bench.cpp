// Presentation of the frame buffer against a plain memcpy of the destination
// picture's bytes (the floor for any copy that fills the destination).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/frame_buffer.h"
#include "display/present.h"

namespace {

using zarvin::ColorTable;
using zarvin::FrameBuffer;

struct PresentSetup {
    zarvin::OwnedFrameBuffer source;
    ColorTable table{};
    std::vector<std::uint32_t> destination;

    PresentSetup(std::uint16_t srcWidth, std::uint16_t srcHeight, int dstWidth, int dstHeight) {
        source.Allocate(srcWidth, srcHeight);
        const FrameBuffer& view = source.View();
        std::uint32_t seed = 12345;
        for (std::size_t y = 0; y < view.height; ++y) {
            for (std::size_t x = 0; x < view.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                view.Row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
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

// Argument 2: 1 for the portable path that machines without AVX-512 VBMI take.
void BM_BlitIndexed(benchmark::State& state) {
    const auto width = static_cast<std::uint16_t>(state.range(0));
    const auto height = static_cast<std::uint16_t>(state.range(1));
    PresentSetup setup(width, height, width, height);
    for (auto _ : state) {
        if (state.range(2) != 0) {
            zarvin::BlitIndexedPortable(setup.source.View(), setup.table, setup.destination.data(),
                                        width * 4u);
        } else {
            zarvin::BlitIndexed(setup.source.View(), setup.table, setup.destination.data(),
                                width * 4u);
        }
        benchmark::DoNotOptimize(setup.destination.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, setup.destination.size());
}
BENCHMARK(BM_BlitIndexed)
    ->ArgNames({"", "", "portable"})
    ->Args({320, 200, 0})
    ->Args({318, 200, 0})
    ->Args({640, 480, 0})
    ->Args({320, 200, 1})
    ->Args({640, 480, 1});

// Source width and height, destination width and height; argument 5: 1 for the
// portable path.
void BM_StretchBlitIndexed(benchmark::State& state) {
    const auto srcWidth = static_cast<std::uint16_t>(state.range(0));
    const auto srcHeight = static_cast<std::uint16_t>(state.range(1));
    const auto dstWidth = static_cast<int>(state.range(2));
    const auto dstHeight = static_cast<int>(state.range(3));
    PresentSetup setup(srcWidth, srcHeight, dstWidth, dstHeight);
    for (auto _ : state) {
        const auto stride = static_cast<std::size_t>(dstWidth) * 4u;
        if (state.range(4) != 0) {
            zarvin::StretchBlitIndexedPortable(setup.source.View(), setup.table,
                                               setup.destination.data(), stride, dstWidth,
                                               dstHeight);
        } else {
            zarvin::StretchBlitIndexed(setup.source.View(), setup.table, setup.destination.data(),
                                       stride, dstWidth, dstHeight);
        }
        benchmark::DoNotOptimize(setup.destination.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, setup.destination.size());
}
BENCHMARK(BM_StretchBlitIndexed)
    ->ArgNames({"", "", "", "", "portable"})
    ->Args({640, 480, 1920, 1080, 0})
    ->Args({320, 200, 640, 400, 0})
    ->Args({320, 200, 1920, 1080, 0})
    ->Args({640, 480, 320, 240, 0})
    ->Args({640, 480, 320, 240, 1})
    ->Args({640, 480, 1920, 1080, 1})
    ->Args({320, 200, 640, 400, 1});

}  // namespace
