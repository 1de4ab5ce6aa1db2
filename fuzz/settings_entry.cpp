// SPDX-License-Identifier: MIT
// The body of fuzz_settings: the bytes as a settings file, decoded in memory and read
// from a file, then written back and read again; every field the bytes hold whole
// comes back, every other keeps its default.
#include <string>

#include "fuzz_entries.h"
#include "memory_file.h"
#include "settings/settings_file.h"

namespace zarvin::fuzzing {

std::string RunSettings(Input bytes) {
    const StoredSettings decoded = DecodeSettings(bytes.data(), bytes.size());

    // Every field the bytes hold completely comes back in the encoding, the Loop byte
    // as 0 or 1; every other field keeps its default.
    const auto encoded = EncodeSettings(decoded);
    const auto defaults = EncodeSettings(StoredSettings{});
    constexpr std::size_t kFieldEnds[] = {2, 4, 6, 7, 9, 11};
    std::size_t begin = 0;
    for (const std::size_t end : kFieldEnds) {
        for (std::size_t i = begin; i < end; ++i) {
            std::uint8_t want = defaults[i];
            if (end <= bytes.size()) want = i == 6 ? (bytes[i] != 0 ? 1 : 0) : bytes[i];
            if (encoded[i] != want) return "settings byte " + std::to_string(i) + " differs";
        }
        begin = end;
    }

    MemoryFile& file = SharedMemoryFile();
    if (!file.Replace(bytes)) return "cannot prepare the settings file";
    if (ReadSettings(file.Path()) != decoded) return "ReadSettings differs from DecodeSettings";
    if (!WriteSettings(decoded, file.Path())) return "WriteSettings failed";
    if (ReadSettings(file.Path()) != decoded) return "written settings read back differently";
    return {};
}

}  // namespace zarvin::fuzzing
