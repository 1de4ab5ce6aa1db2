// SPDX-License-Identifier: MIT
// BuildDisplayPalette: 768 products of Contrast and a component, rounded half to
// even, plus Brightness. Arguments: brightness, contrast in tenths.
#include <benchmark/benchmark.h>

#include "display/palette.h"

namespace {

// Times building the display palette from one pseudo-random raw palette, with brightness and
// contrast taken from the arguments; the inputs are prepared before the timed loop.
void BM_BuildDisplayPalette(benchmark::State& state) {
    const auto brightness = static_cast<std::uint16_t>(state.range(0));
    const zarvin::Real48 contrast = zarvin::Real48::FromTenths(state.range(1));
    zarvin::RawPalette raw{};
    std::uint32_t seed = 7;
    // The fixed seed gives every run the same entries; the lowest byte is left out because the low
    // bits of such a generator repeat soonest.
    for (zarvin::RgbTriple& entry : raw) {
        seed = seed * 1664525u + 1013904223u;
        entry = {static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(seed >> 16),
                 static_cast<std::uint8_t>(seed >> 24)};
    }
    zarvin::LogicalPalette logical;
    zarvin::ColorTable colorTable{};
    for (auto _ : state) {
        zarvin::BuildDisplayPalette(raw, brightness, contrast, logical, colorTable);
        benchmark::DoNotOptimize(colorTable.data());
        benchmark::ClobberMemory();
    }
    // An inverted rate over 256 entries per iteration: 512 ns per iteration shows as 2 ns.
    state.counters["s_per_entry"] = benchmark::Counter(
        256, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildDisplayPalette)
    ->ArgNames({"brightness", "tenths"})
    ->Args({0, 10})
    ->Args({0, 7})
    ->Args({40, 15})
    ->Args({0, 250});

}  // namespace
