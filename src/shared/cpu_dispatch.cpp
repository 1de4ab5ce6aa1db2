// SPDX-License-Identifier: MIT
#include "shared/cpu_dispatch.h"

#include <cstdlib>
#include <string>

namespace zarvin {

namespace {

// Ascending order matters: BestPath keeps the last entry that can run.
constexpr SimdPath kAllPaths[] = {SimdPath::Portable, SimdPath::Avx2, SimdPath::Avx512};

// The environment and the processor are examined on the first call only; a later change to
// ZARVIN_SIMD has no effect. The reference is writable so that ScopedSimdPath can replace the
// choice.
SimdChoice& Active() {
    static SimdChoice choice = ChooseKernels(std::getenv("ZARVIN_SIMD"), DetectCpuFeatures());
    return choice;
}

// Not meant for Portable, which CanRun accepts on every processor and so never leads to the
// warning.
const char* Lacks(SimdPath path) {
    return path == SimdPath::Avx512 ? "AVX-512 F/BW/VL" : "AVX2";
}

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The compiler's checks include the operating system's support for the registers.
CpuFeatures DetectCpuFeatures() {
    __builtin_cpu_init();
    CpuFeatures cpu;
    cpu.avx2 = __builtin_cpu_supports("avx2");
    cpu.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                 __builtin_cpu_supports("avx512vl");
    // Tied to the AVX-512 group above, so this flag is never set without it.
    cpu.avx512vbmi = cpu.avx512 && __builtin_cpu_supports("avx512vbmi");
    return cpu;
}
#else  // no x86-64 kernels in this build
CpuFeatures DetectCpuFeatures() {
    return {};
}
#endif

bool CanRun(SimdPath path, const CpuFeatures& cpu) {
    switch (path) {
        case SimdPath::Portable:
            return true;
        case SimdPath::Avx2:
            return cpu.avx2;
        case SimdPath::Avx512:
            // AVX2 is required as well because KernelsFor also sets presentAvx2 on this path,
            // which is what presentation uses when VBMI is absent.
            return cpu.avx2 && cpu.avx512;
    }
    return false;
}

SimdPath BestPath(const CpuFeatures& cpu) {
    SimdPath best = SimdPath::Portable;
    for (SimdPath path : kAllPaths)
        if (CanRun(path, cpu)) best = path;
    return best;
}

std::vector<SimdPath> RunnablePaths(const CpuFeatures& cpu) {
    std::vector<SimdPath> paths;
    for (SimdPath path : kAllPaths)
        if (CanRun(path, cpu)) paths.push_back(path);
    return paths;
}

// An unsupported path is lowered one enumerator at a time until it can run, and Portable ends the
// loop. This needs the enumerators to be consecutive, from least to most demanding. Avx512 on a
// processor with only AVX2 becomes Avx2.
Kernels KernelsFor(SimdPath path, const CpuFeatures& cpu) {
    while (!CanRun(path, cpu)) path = static_cast<SimdPath>(static_cast<int>(path) - 1);
    Kernels kernels;
    kernels.path = path;
    kernels.flcAvx512 = path >= SimdPath::Avx512;
    kernels.presentVbmi = path >= SimdPath::Avx512 && cpu.avx512vbmi;
    kernels.presentAvx2 = path >= SimdPath::Avx2;
    return kernels;
}

std::string_view PathName(SimdPath path) {
    switch (path) {
        case SimdPath::Portable:
            return "portable";
        case SimdPath::Avx2:
            return "avx2";
        case SimdPath::Avx512:
            return "avx512";
    }
    return "?";
}

// Unset, empty and "best" all select the best path without a warning. Names are compared with
// their letter case, so "AVX2" is unknown: it gets the best path and a warning.
SimdChoice ChooseKernels(const char* setting, const CpuFeatures& cpu) {
    const std::string_view value = setting == nullptr ? "best" : setting;
    SimdChoice choice;
    if (value == "best" || value.empty()) {
        choice.kernels = KernelsFor(BestPath(cpu), cpu);
        return choice;
    }
    for (SimdPath path : kAllPaths) {
        if (value != PathName(path)) continue;
        choice.kernels = KernelsFor(path, cpu);
        // KernelsFor had to step down. With only AVX2 present, "avx512" warns that the processor
        // lacks AVX-512 F/BW/VL and names avx2 as the path in use.
        if (choice.kernels.path != path) {
            choice.warning = "ZARVIN_SIMD=" + std::string(value) + ": this processor lacks " +
                             Lacks(path) + "; using " + std::string(PathName(choice.kernels.path));
        }
        return choice;
    }
    choice.kernels = KernelsFor(BestPath(cpu), cpu);
    choice.warning = "ZARVIN_SIMD=" + std::string(value) +
                     ": not portable, avx2, avx512 or best; using " +
                     std::string(PathName(choice.kernels.path));
    return choice;
}

const SimdChoice& ActiveChoice() {
    return Active();
}

std::string KernelsLine(const Kernels& kernels) {
    // VBMI is tested first because presentAvx2 is also set when presentVbmi is. An Avx512 path
    // without VBMI reads "kernels: avx512 (DELTA_FLC avx512, presentation avx2)".
    const char* present = kernels.presentVbmi   ? "avx512vbmi"
                          : kernels.presentAvx2 ? "avx2"
                                                : "portable";
    return "kernels: " + std::string(PathName(kernels.path)) + " (DELTA_FLC " +
           (kernels.flcAvx512 ? "avx512" : "portable") + ", presentation " + present + ")";
}

// Calling Active() for saved_ makes the environment's choice first if none exists yet. The
// requested path may be lowered by KernelsFor, and no warning is recorded for that.
ScopedSimdPath::ScopedSimdPath(SimdPath path) : saved_(Active()) {
    Active() = SimdChoice{KernelsFor(path, DetectCpuFeatures()), {}};
}

ScopedSimdPath::~ScopedSimdPath() {
    // Nested scopes must end in reverse order, or an outer path would be put back too late.
    Active() = saved_;
}

}  // namespace zarvin
