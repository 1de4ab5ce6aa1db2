// SPDX-License-Identifier: MIT
// libFuzzer target: the standard-input reader, then the exporter over what it accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"
#include "fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zarvin::fuzzing::Verdict(zarvin::fuzzing::RunMovieStream({data, size}));
}
