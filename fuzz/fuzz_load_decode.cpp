// SPDX-License-Identifier: MIT
// libFuzzer target: the loader and the decoder over a FLIC file's bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"
#include "fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zarvin::fuzzing::Verdict(zarvin::fuzzing::RunLoadDecode({data, size}));
}
