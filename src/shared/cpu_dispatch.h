// SPDX-License-Identifier: MIT
// The choice of the processor-specific kernels: which instruction set the DELTA_FLC
// decoder and the presentation kernels use, made in one place when first asked (at
// start-up, by the program's main) from what the processor has and the environment
// variable ZARVIN_SIMD:
//   portable  plain C++ everywhere (what any x86-64 or other processor runs)
//   avx2      presentation's AVX2 kernel; DELTA_FLC portable (it has no AVX2 kernel)
//   avx512    DELTA_FLC with AVX-512 F/BW/VL masked stores; presentation with AVX-512
//             VBMI where the processor has it, AVX2 otherwise
//   best      the highest path the processor runs (also when the variable is unset)
// A path the processor cannot run falls back to the highest one below it that it can,
// and an unknown value to best; either way the choice carries a warning, which the
// program's main prints. Nothing here writes to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvin {

// The paths in ascending order: each one's kernels need what the one below needs, or
// more.
enum class SimdPath { Portable, Avx2, Avx512 };

// The instruction-set extensions the kernels need, as this processor has them.
struct CpuFeatures {
    bool avx2 = false;
    bool avx512 = false;  // AVX-512 F, BW and VL together
    bool avx512vbmi = false;
};

// The processor running this program (all false where this build has no x86-64
// kernels).
CpuFeatures DetectCpuFeatures();

// The kernels a path selects on a processor.
struct Kernels {
    SimdPath path = SimdPath::Portable;
    bool flcAvx512 = false;    // DELTA_FLC packets through AVX-512 masked stores
    bool presentVbmi = false;  // presentation through AVX-512 VBMI byte permutes
    bool presentAvx2 = false;  // the one-to-one copy's AVX2 pixel-table kernel
};

// The highest path the processor runs.
SimdPath BestPath(const CpuFeatures& cpu);
// Whether the processor runs every kernel of the path.
bool CanRun(SimdPath path, const CpuFeatures& cpu);
// The paths the processor runs, from portable up.
std::vector<SimdPath> RunnablePaths(const CpuFeatures& cpu);
// The kernels of the path, limited to what the processor runs.
Kernels KernelsFor(SimdPath path, const CpuFeatures& cpu);

// The path's name as ZARVIN_SIMD spells it ("portable", "avx2", "avx512").
std::string_view PathName(SimdPath path);

// The outcome of reading a ZARVIN_SIMD value.
struct SimdChoice {
    Kernels kernels;
    std::string warning;  // empty when the value was taken as given
};

// Reads a ZARVIN_SIMD value (nullptr: the variable is unset) for the processor.
SimdChoice ChooseKernels(const char* setting, const CpuFeatures& cpu);

// The kernels of this process: chosen from ZARVIN_SIMD and the processor on the first
// call, the same afterwards (unless a test overrides them, below).
const SimdChoice& ActiveChoice();
inline const Kernels& ActiveKernels() {
    return ActiveChoice().kernels;
}

// What --version prints: "kernels: PATH (DELTA_FLC NAME, presentation NAME)".
std::string KernelsLine(const Kernels& kernels);

// For tests and benchmarks: the process's kernels are those of `path` (limited to the
// processor) while this object lives. Not for use while another thread decodes.
class ScopedSimdPath {
  public:
    explicit ScopedSimdPath(SimdPath path);
    ~ScopedSimdPath();
    ScopedSimdPath(const ScopedSimdPath&) = delete;
    ScopedSimdPath& operator=(const ScopedSimdPath&) = delete;

  private:
    SimdChoice saved_;
};

}  // namespace zarvin
