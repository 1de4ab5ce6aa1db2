// SPDX-License-Identifier: MIT
// libFuzzer target: one chunk decoder over a small guarded frame.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"
#include "fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zarvin::fuzzing::Verdict(zarvin::fuzzing::RunDecodeChunk({data, size}));
}
