// SPDX-License-Identifier: MIT
#include "shared/cpu_dispatch.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvin {
namespace {

// Checks how a setting and the processor's features lead to a set of kernels. ChooseKernels turns
// the setting's text into a path, with a warning when it cannot be followed; KernelsFor turns a
// path and the features into the kernels to use; KernelsLine describes them. The tests pass
// made-up feature sets, so these results do not depend on the machine. The last test works on the
// process-wide choice, which ScopedSimdPath replaces for the length of a scope.
constexpr CpuFeatures kPlain{};
// The values are in the order avx2, avx512, avx512vbmi.
constexpr CpuFeatures kAvx2{true, false, false};
constexpr CpuFeatures kAvx512{true, true, false};  // F/BW/VL without VBMI
constexpr CpuFeatures kVbmi{true, true, true};

// Unset, empty and "best" all take the best path the processor has. Names are matched by case, so
// "AVX2" is unknown and gets the best path with a warning, while "avx512" on a processor with only
// AVX2 steps down to avx2.
TEST(CpuDispatch, SettingsChooseThePathOrFallBackWithAWarning) {
    struct Case {
        const char* setting;  // nullptr: unset
        CpuFeatures cpu;
        SimdPath path;
        const char* warning;  // a part of it; nullptr: none
    };
    const Case cases[] = {
        {nullptr, kPlain, SimdPath::Portable, nullptr},
        {nullptr, kAvx2, SimdPath::Avx2, nullptr},
        {nullptr, kVbmi, SimdPath::Avx512, nullptr},
        {"", kAvx512, SimdPath::Avx512, nullptr},
        {"best", kAvx2, SimdPath::Avx2, nullptr},
        {"portable", kVbmi, SimdPath::Portable, nullptr},
        {"avx2", kVbmi, SimdPath::Avx2, nullptr},
        {"avx512", kAvx512, SimdPath::Avx512, nullptr},
        {"avx512", kAvx2, SimdPath::Avx2, "ZARVIN_SIMD=avx512: this processor lacks AVX-512"},
        {"avx512", kPlain, SimdPath::Portable, "; using portable"},
        {"avx2", kPlain, SimdPath::Portable, "lacks AVX2; using portable"},
        {"AVX2", kVbmi, SimdPath::Avx512, "ZARVIN_SIMD=AVX2: not portable, avx2, avx512 or best"},
        {"fast", kPlain, SimdPath::Portable, "; using portable"},
    };
    for (const Case& c : cases) {
        // The features are printed as three digits, so kAvx2 reads "on 100".
        SCOPED_TRACE(testing::Message() << (c.setting ? c.setting : "(unset)") << " on "
                                        << c.cpu.avx2 << c.cpu.avx512 << c.cpu.avx512vbmi);
        const SimdChoice choice = ChooseKernels(c.setting, c.cpu);
        EXPECT_EQ(choice.kernels.path, c.path);
        // Tested first because find cannot take a null pointer. A case without a warning demands
        // an empty text, not just the lack of some words.
        if (c.warning == nullptr) {
            EXPECT_EQ(choice.warning, "");
        } else {
            EXPECT_NE(choice.warning.find(c.warning), std::string::npos) << choice.warning;
        }
    }
}

// Each path's kernels, and only what the processor has: VBMI presentation needs the
// avx512 path and the instructions.
TEST(CpuDispatch, KernelsFollowThePathAndTheProcessor) {
    struct Case {
        SimdPath path;
        CpuFeatures cpu;
        // presentAvx2 stays true next to presentVbmi; the line then names the better of the two.
        bool flcAvx512, presentVbmi, presentAvx2;
        const char* line;
    };
    const Case cases[] = {
        {SimdPath::Portable, kVbmi, false, false, false,
         "kernels: portable (DELTA_FLC portable, presentation portable)"},
        {SimdPath::Avx2, kVbmi, false, false, true,
         "kernels: avx2 (DELTA_FLC portable, presentation avx2)"},
        {SimdPath::Avx512, kAvx512, true, false, true,
         "kernels: avx512 (DELTA_FLC avx512, presentation avx2)"},
        {SimdPath::Avx512, kVbmi, true, true, true,
         "kernels: avx512 (DELTA_FLC avx512, presentation avx512vbmi)"},
        {SimdPath::Avx512, kPlain, false, false, false,
         "kernels: portable (DELTA_FLC portable, presentation portable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The path is a request: avx512 on kPlain comes back as portable, with every flag off.
        const Kernels kernels = KernelsFor(c.path, c.cpu);
        EXPECT_EQ(kernels.flcAvx512, c.flcAvx512);
        EXPECT_EQ(kernels.presentVbmi, c.presentVbmi);
        EXPECT_EQ(kernels.presentAvx2, c.presentAvx2);
        EXPECT_EQ(KernelsLine(kernels), c.line);
    }
    // The order is part of the check: portable first, then the faster paths the processor can run.
    EXPECT_EQ(RunnablePaths(kAvx2), (std::vector<SimdPath>{SimdPath::Portable, SimdPath::Avx2}));
}

TEST(CpuDispatch, AScopedPathOverridesTheProcessAndIsUndone) {
    // A copy, compared at the end instead of a fixed path, since what the process starts with can
    // differ between machines.
    const Kernels before = ActiveKernels();
    {
        // The braces end its life before the last checks, and its destructor brings the earlier
        // kernels back.
        ScopedSimdPath portable(SimdPath::Portable);
        EXPECT_EQ(ActiveKernels().path, SimdPath::Portable);
        EXPECT_FALSE(ActiveKernels().flcAvx512);
    }
    EXPECT_EQ(ActiveKernels().path, before.path);
    EXPECT_EQ(ActiveKernels().flcAvx512, before.flcAvx512);
}

}  // namespace
}  // namespace zarvin
