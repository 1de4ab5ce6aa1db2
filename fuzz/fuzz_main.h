// SPDX-License-Identifier: MIT
// What every libFuzzer target does with the verdict of its entry function: a broken
// check is a crash, so that the fuzzer keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zarvin::fuzzing {

inline int Verdict(const std::string& fault) {
    if (!fault.empty()) {
        std::fprintf(stderr, "check failed: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace zarvin::fuzzing
